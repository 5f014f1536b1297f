#pragma once

// The OCR engine of a worker process: the text detector and the recognition
// model with its dictionary, built once on the first request that needs them
// and kept for the life of the process.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "ocr_rec/recognition.h"
#include "worker/ocr_device.h"
#include "worker/text_detector.h"
#include "worker/worker_state.h"

namespace marl_core::worker {

// Model files inside the resource folder's "models".
inline constexpr const char* kOcrDetectionModel = "pp-ocrv6_small_det.onnx";
inline constexpr const char* kOcrRecognitionModel = "pp-ocrv6_small_rec.onnx";
inline constexpr const char* kOcrDictionary = "ppocrv6_dict.txt";

struct OcrEngine {
  ocr_rec::RecognitionModel recognizer;
  TextDetector detector;
  // Set after the first page read successfully on a GPU engine.
  bool gpu_confirmed = false;

  bool on_gpu() const { return recognizer.on_gpu; }
};

// The detection settings the engine passes to its detector.
TextDetectorSettings ocr_detector_settings();

// Intra-op threads of both sessions for a machine reporting `logical`
// processors: clamped to 1..4.
int ocr_thread_count(unsigned logical);

// Logical processors of the machine (0 when unknown).
unsigned logical_processor_count();

// The resource folder's "models".
std::filesystem::path ocr_models_dir();

// The first of the detection model, the recognition model and the
// dictionary that is not in `models_dir`; none when all three are there.
std::optional<std::filesystem::path> first_missing_ocr_model(
    const std::filesystem::path& models_dir);

// Why OCR cannot run from `models_dir`: "OCR models not found in {}. Run
// fetch-runtime first." when the detection model, the recognition model or
// the dictionary is missing; nothing when all three are there.
std::optional<std::string> missing_ocr_models(const std::filesystem::path& models_dir);

// Builds an engine for `device` from the files in `models_dir`. Errors: "no
// hardware GPU adapter", the recognition half's texts, "Failed to create
// detection predictor: {}".
std::expected<OcrEngine, std::string> create_ocr_engine(const std::filesystem::path& models_dir,
                                                        OcrDevice device);

// After a failed GPU build: logs it, records the count 2 so later workers
// start on the CPU, and builds for the CPU (only the CPU error is returned).
std::expected<OcrEngine, std::string> fallback_ocr_engine_to_cpu(
    const std::filesystem::path& models_dir, const std::string& gpu_error);

// Fills `slot` with an engine unless it holds one. Missing model files set
// `init_failed` ("OCR models not found in {}. Run fetch-runtime first."), and
// while it is set every call fails with "OCR initialization previously
// failed". Other build errors leave both untouched so a later call retries.
std::expected<OcrEngine*, std::string> get_ocr_engine(ResourceSlot& slot, bool& init_failed);

inline std::expected<OcrEngine*, std::string> get_ocr_engine(WorkerState& state) {
  return get_ocr_engine(state.ocr_engine, state.ocr_init_failed);
}

}  // namespace marl_core::worker
