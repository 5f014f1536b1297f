#pragma once

// The PDFium library of a worker process: loaded once from the resource folder
// by absolute path, every function we call bound by name, the library
// initialised. PDFium is not thread-safe, so everything that uses a binding
// runs on the worker's main thread.

#include <expected>
#include <filesystem>
#include <string>

#include "worker/pdf_api.h"
#include "worker/worker_state.h"

namespace marl_core::worker {

// Owns the loaded library. Made at most once per process: PDFium keeps global
// state, so a second binding in the same process is refused.
class PdfiumBinding {
 public:
  // Loads `library_path` (absolute) with its own symbols kept local and deep
  // binding, so its bundled FreeType and C++ runtime never interpose on ours
  // or the other way round (the sanitizer build binds without deep binding,
  // which AddressSanitizer cannot run). Fails with "Failed to load Pdfium: {}".
  static std::expected<PdfiumBinding, std::string> load(const std::filesystem::path& library_path);

  PdfiumBinding(PdfiumBinding&& other) noexcept;
  PdfiumBinding& operator=(PdfiumBinding&&) = delete;
  PdfiumBinding(const PdfiumBinding&) = delete;
  ~PdfiumBinding();

  const pdfium::Api& api() const { return api_; }

 private:
  PdfiumBinding() = default;
  void* handle_ = nullptr;
  pdfium::Api api_{};
};

// Makes sure `state` holds the binding, loading libpdfium.so from the
// resource folder when the slot is empty. A failure leaves the slot empty, so
// the next request tries again; its text is "Failed to load Pdfium: {}".
std::expected<const PdfiumBinding*, std::string> bind_pdfium(WorkerState& state);

}  // namespace marl_core::worker
