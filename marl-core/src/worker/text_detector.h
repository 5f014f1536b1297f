#pragma once

// Text-line detection on page images with a differentiable-binarisation
// model: the image is scaled so its longer side is at most the side limit
// (both sides multiples of 32), the network gives a text-probability map,
// and each connected region of the binarised map becomes a quadrilateral,
// scored against the map, expanded by the unclip ratio and scaled back to
// image pixels. Regions come in reading order: top to bottom, and left to
// right within a line.

#include <array>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "ocr_rec/rgb_image.h"
#include "runtime/onnx_runtime.h"
#include "worker/text_regions.h"

namespace marl_core::worker {

class TextDetector {
 public:
  static std::expected<TextDetector, std::string> create(const std::filesystem::path& model,
                                                         const runtime::SessionSettings& session,
                                                         const TextDetectorSettings& settings);

  // The regions of each image, in reading order.
  std::expected<std::vector<std::vector<TextRegion>>, std::string> detect(
      std::span<const ocr_rec::RgbView> images);

  const TextDetectorSettings& settings() const { return settings_; }

 private:
  TextDetector(runtime::OrtSessionHandle session, TextDetectorSettings settings)
      : session_(std::move(session)), settings_(settings) {}
  std::expected<std::vector<TextRegion>, std::string> detect_one(ocr_rec::RgbView image);

  runtime::OrtSessionHandle session_;
  TextDetectorSettings settings_;
};

// Network input size for an image (exposed for tests): sides scaled so the
// longer is at most `limit_side`, then rounded to multiples of 32 (at least 32).
std::array<std::uint32_t, 2> detector_input_size(std::uint32_t width, std::uint32_t height,
                                                 const TextDetectorSettings& settings);

}  // namespace marl_core::worker
