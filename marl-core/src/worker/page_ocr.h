#pragma once

// Reading the text lines of one image (a rendered page or a region of one)
// with the OCR engine: detect the lines, cut each out as an upright
// rectangle, also try tall regions turned a quarter turn either way, read all
// crops, keep the confident readings.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ocr_rec/recognition.h"
#include "records/records.h"
#include "worker/ocr_engine.h"

namespace marl_core::worker {

// Lines read with a lower confidence are dropped.
inline constexpr float kOcrConfidenceThreshold = 0.45f;
// Regions whose rectangle is narrower or lower than this are dropped.
inline constexpr std::uint32_t kOcrMinCropSide = 4;

struct OcrLine {
  records::NormRect rect;  // relative to the input image
  std::string text;        // trimmed, never empty; its words joined by single spaces
  // The line's words with their boxes (relative to the input image), in
  // reading order.
  std::vector<records::OcrWordBox> words;
  friend bool operator==(const OcrLine&, const OcrLine&) = default;
};

// Lines in the detector's order, or an error text ("detection: {}" or the
// recognition's).
std::expected<std::vector<OcrLine>, std::string> ocr_page_image(OcrEngine& engine,
                                                                ocr_rec::RgbView image);

// ---- steps, exposed for tests ------------------------------------------------

struct CropBox {
  std::uint32_t x0 = 0, y0 = 0, w = 0, h = 0;
  records::NormRect rect;
  bool tall = false;
};

// The pixel rectangle of a detected polygon in a W x H image, clipped to the
// image; nothing when it has no usable point or a side under 4 pixels.
std::optional<CropBox> region_crop_box(std::span<const std::array<float, 2>> points,
                                       std::uint32_t width, std::uint32_t height);

ocr_rec::RgbImage cut_crop(ocr_rec::RgbView image, const CropBox& box);
ocr_rec::RgbImage rotate_clockwise(ocr_rec::RgbView crop);
ocr_rec::RgbImage rotate_counter_clockwise(ocr_rec::RgbView crop);

// Which reading of a tall crop was kept.
enum class CropTurn : std::uint8_t { Upright, Clockwise, CounterClockwise };

// For each tall crop k at position p: the best of the readings at p, u + 2k
// and u + 2k + 1 moves to p (earlier one wins a tie); the list is then cut to
// u. Returns the kept turn of each tall crop, in the order given.
std::vector<CropTurn> keep_best_rotations(std::vector<ocr_rec::RecognizedText>& results,
                                          std::size_t upright,
                                          std::span<const std::size_t> tall_positions);

// The words of a kept line read from `crop` (turned as given), with their
// boxes moved into the image: the crop's upright rectangle is `box`.
std::vector<records::OcrWordBox> line_words(ocr_rec::RgbView crop, CropTurn turn,
                                            const CropBox& box, std::uint32_t image_width,
                                            std::uint32_t image_height,
                                            const ocr_rec::RecognizedText& reading);

// The next line at or after `next` (advanced past it) whose reading passes the
// confidence threshold and is not blank.
std::optional<OcrLine> ocr_text_filter_step(std::span<const records::NormRect> rects,
                                            std::span<const ocr_rec::RecognizedText> results,
                                            std::size_t& next);

}  // namespace marl_core::worker
