#pragma once

// The document-layout detector of figure detection: pre- and post-processing
// of the PP-DocLayout family's exported ONNX form around ONNX Runtime.
//
// Input: "image" [1, 3, 480, 480] float (RGB, resized without keeping the
// aspect ratio, scaled to 0..1), and when the model declares them
// "im_shape" [1, 2] (the input's height and width) and "scale_factor" [1, 2]
// (input size over image size, height then width), which make the model
// report boxes in the pixels of the image it was given.
// Output: rows of six floats (class id, score, x0, y0, x1, y1).
// Regions scoring below 0.45 are dropped, overlapping regions of one class
// are suppressed (the lower score goes when they overlap by more than half
// of their union) and at most 100 regions are kept, best first.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/onnx_runtime.h"
#include "worker/pdf_render.h"

namespace marl_core::worker {

inline constexpr const char* kLayoutModelFile = "pp-doclayout-s.onnx";
inline constexpr int kLayoutInputSize = 480;
inline constexpr float kLayoutScoreThreshold = 0.45F;
inline constexpr std::size_t kLayoutMaxRegions = 100;
inline constexpr float kLayoutOverlap = 0.5F;

// The class names of PP-DocLayout models, by class id.
std::span<const std::string_view> layout_labels();

struct LayoutRegion {
  std::string label;
  float score = 0;
  std::vector<std::pair<float, float>> outline;  // corners in image pixels
};

// Post-processing of the raw rows (six floats each) for an image of the
// given size: unknown class ids and scores under the threshold dropped,
// boxes clipped to the image, overlap suppression per class, best first, at
// most `max_regions`.
std::vector<LayoutRegion> select_layout_regions(std::span<const float> rows, int image_width, int image_height,
                                                float threshold = kLayoutScoreThreshold,
                                                std::size_t max_regions = kLayoutMaxRegions);

class LayoutDetector {
 public:
  static std::expected<LayoutDetector, std::string> load(const std::filesystem::path& model, int intra_op_threads);
  std::expected<std::vector<LayoutRegion>, std::string> detect(const RgbImage& image);

 private:
  explicit LayoutDetector(runtime::OrtSessionHandle session) : session_(std::move(session)) {}
  runtime::OrtSessionHandle session_;
};

}  // namespace marl_core::worker
