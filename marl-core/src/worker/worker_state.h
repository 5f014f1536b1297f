#pragma once

// What a worker process keeps from one request to the next: the PDFium
// binding and the loaded models, so that only the first request of a kind
// pays for loading them. Exactly one exists per worker process; the request
// loop creates it empty, lends it to the dispatcher for each request on the
// main thread (so it needs no lock) and drops it when the loop ends.
//
// The slots are type-erased so that this header does not depend on the PDF
// and inference code: each handler stores and reads its own type, e.g.
//   state.pdfium.emplace<PdfiumBinding>(std::move(binding));
//   PdfiumBinding* b = state.pdfium.get<PdfiumBinding>();

#include <filesystem>
#include <memory>
#include <typeinfo>
#include <utility>

namespace marl_core::worker {

// Owns at most one object of any type; get<T>() answers nullptr unless the
// slot holds exactly a T.
class ResourceSlot {
 public:
  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }

  template <typename T>
  T* get() const {
    if (!value_ || *type_ != typeid(T)) return nullptr;
    return static_cast<T*>(value_.get());
  }

  template <typename T>
  T& emplace(std::unique_ptr<T> value) {
    reset();
    T* raw = value.get();
    value_ = std::shared_ptr<void>(std::move(value));
    type_ = &typeid(T);
    return *raw;
  }

  template <typename T, typename... Args>
  T& emplace_new(Args&&... args) {
    return emplace(std::make_unique<T>(std::forward<Args>(args)...));
  }

  // Drops the held object (its destructor runs now).
  void reset() {
    value_.reset();
    type_ = nullptr;
  }

 private:
  std::shared_ptr<void> value_;
  const std::type_info* type_ = nullptr;
};

struct WorkerState {
  WorkerState() = default;
  WorkerState(const WorkerState&) = delete;
  WorkerState& operator=(const WorkerState&) = delete;

  // The loaded PDFium library with its functions bound. A failed bind leaves
  // it empty; the next request that needs PDFium tries again.
  ResourceSlot pdfium;

  // The embedding model and the folder it was loaded from; replaced whole
  // when a request names another folder.
  ResourceSlot embedder;
  std::filesystem::path embedder_dir;

  // The cross-encoder and its folder, same rule.
  ResourceSlot reranker;
  std::filesystem::path reranker_dir;

  // The OCR engine (it knows whether it runs on a GPU).
  ResourceSlot ocr_engine;

  // The layout detector for figure detection, loaded on first use.
  ResourceSlot layout_detector;

  // Set when the OCR model files were found missing; never cleared for the
  // life of the process.
  bool ocr_init_failed = false;
};

}  // namespace marl_core::worker
