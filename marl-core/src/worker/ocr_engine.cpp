/*
 * Builds the OCR engine and keeps it in the slot the caller owns. get_ocr_engine looks at the
 * slot, then at the failure flag, then for the model files, and only then starts ONNX Runtime and
 * asks for a device. A failed GPU build is replaced by a CPU build, and an engine reaches the slot
 * only when both its models have loaded.
 */
#include "worker/ocr_engine.h"

#include <fmt/format.h>
#include <algorithm>
#include <thread>

#include "runtime/logging.h"
#include "runtime/onnx_runtime.h"
#include "runtime/resource_dir.h"
#include "paths/path_key.h"

namespace marl_core::worker {

TextDetectorSettings ocr_detector_settings() {
  TextDetectorSettings s;
  s.pixel_threshold = 0.3f;
  s.box_threshold = 0.6f;
  s.unclip_ratio = 1.5f;
  s.max_candidates = 1000;
  return s;
}

// An unknown processor count arrives as 0 and gives one thread; 16 gives 4. Clamping before the
// cast keeps the value within int.
int ocr_thread_count(unsigned logical) { return static_cast<int>(std::clamp(logical, 1u, 4u)); }

unsigned logical_processor_count() { return std::thread::hardware_concurrency(); }

std::filesystem::path ocr_models_dir() { return runtime::find_resource_dir() / "models"; }

std::optional<std::filesystem::path> first_missing_ocr_model(
    const std::filesystem::path& models_dir) {
  for (const char* name : {kOcrDetectionModel, kOcrRecognitionModel, kOcrDictionary}) {
    std::error_code ec;
    // With the error_code overload a failed lookup does not throw; it counts as missing.
    if (!std::filesystem::exists(models_dir / name, ec)) return models_dir / name;
  }
  return std::nullopt;
}

std::optional<std::string> missing_ocr_models(const std::filesystem::path& models_dir) {
  if (!first_missing_ocr_model(models_dir)) return std::nullopt;
  return fmt::format("OCR models not found in {}. Run fetch-runtime first.",
                     marl_core::paths::path_in_message(models_dir));
}

std::expected<OcrEngine, std::string> create_ocr_engine(const std::filesystem::path& models_dir,
                                                        OcrDevice device) {
  const int threads = ocr_thread_count(logical_processor_count());
  const bool gpu = device == OcrDevice::Gpu;
  std::optional<std::uint32_t> adapter;
  if (gpu) {
    adapter = pick_directml_adapter();
    // Returns before a model is loaded, so the fallback costs little.
    if (!adapter) return std::unexpected(std::string("no hardware GPU adapter"));
  }
  // Recognition comes first: when both models are broken, its error is the one reported.
  auto recognizer = ocr_rec::check_recognition_model(
      models_dir / kOcrRecognitionModel, models_dir / kOcrDictionary, threads, gpu, adapter);
  if (!recognizer) return std::unexpected(recognizer.error());

  auto detector = TextDetector::create(models_dir / kOcrDetectionModel,
                                       ocr_rec::ocr_session_settings(threads),
                                       ocr_detector_settings());
  if (!detector)
    return std::unexpected(
        fmt::format("Failed to create detection predictor: {}", detector.error()));
  return OcrEngine{std::move(*recognizer), std::move(*detector), false};
}

std::expected<OcrEngine, std::string> fallback_ocr_engine_to_cpu(
    const std::filesystem::path& models_dir, const std::string& gpu_error) {
  runtime::logger_for("marl_core::worker")
      ->warn("OCR on the GPU unavailable, using the CPU: {}", gpu_error);
  // begin_ocr_device_choice stops trying the GPU at 2. A first guarded attempt has left 1 in the
  // file, which would allow the next worker another try.
  if (auto path = gpu_attempts_path()) write_gpu_attempts(*path, 2);
  return create_ocr_engine(models_dir, OcrDevice::Cpu);
}

std::expected<OcrEngine*, std::string> get_ocr_engine(ResourceSlot& slot, bool& init_failed) {
  if (auto* engine = slot.get<OcrEngine>()) return engine;
  if (init_failed) return std::unexpected(std::string("OCR initialization previously failed"));

  const auto models = ocr_models_dir();
  // Checked before the device choice, so missing files do not use up a counted GPU attempt.
  if (auto missing = missing_ocr_models(models)) {
    init_failed = true;
    return std::unexpected(std::move(*missing));
  }
  runtime::ensure_onnx_runtime_initialised();

  auto engine = [&]() -> std::expected<OcrEngine, std::string> {
    if (begin_ocr_device_choice() == OcrDevice::Cpu)
      return create_ocr_engine(models, OcrDevice::Cpu);
    auto gpu = create_ocr_engine(models, OcrDevice::Gpu);
    if (gpu) return gpu;
    return fallback_ocr_engine_to_cpu(models, gpu.error());
  }();
  // The flag stays unset and the slot empty, so the next call goes through the device choice
  // again.
  if (!engine) return std::unexpected(engine.error());
  // The slot owns the engine; the returned pointer is good only while the slot holds it.
  return &slot.emplace(std::make_unique<OcrEngine>(std::move(*engine)));
}

}  // namespace marl_core::worker
