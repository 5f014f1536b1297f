#pragma once

// The image side of text detection, done with OpenCV and Clipper: scaling a
// page image to the network's input, and turning the network's probability
// map into text regions. Built into libmarlpdf_text_regions.so, which a
// worker opens only once it detects text (platform/on_demand_library.h);
// tests and benchmarks link the code directly.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "ocr_rec/rgb_image.h"

namespace marl_core::worker {

struct TextDetectorSettings {
  float pixel_threshold = 0.3f;  // binarisation of the probability map
  float box_threshold = 0.6f;    // mean probability inside a candidate
  float unclip_ratio = 1.5f;     // expansion of each region
  std::size_t max_candidates = 1000;
  std::uint32_t limit_side = 960;  // longer side of the network input at most
  std::uint32_t max_side = 4000;
};

struct TextRegion {
  std::vector<std::array<float, 2>> points;  // image pixels
  float score = 0.0f;
};

// Boxes from a probability map of `map_w` x `map_h` scaled to an image of
// `image_w` x `image_h` (exposed for tests with hand-made maps).
std::vector<TextRegion> regions_from_probability_map(std::span<const float> map,
                                                     std::uint32_t map_w, std::uint32_t map_h,
                                                     std::uint32_t image_w, std::uint32_t image_h,
                                                     const TextDetectorSettings& settings);

// `image` scaled to `width` x `height` (bilinear), as packed R, G, B rows.
std::vector<std::uint8_t> resize_rgb(ocr_rec::RgbView image, std::uint32_t width,
                                     std::uint32_t height);

// Makes sure the functions above can run in this process: opens their
// library when they come from one. Failure: the loader's text
// ("cannot load .../libmarlpdf_text_regions.so: ...").
std::expected<void, std::string> load_text_regions();

}  // namespace marl_core::worker
