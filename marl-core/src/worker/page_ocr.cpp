/*
 * Turns one page image into lines of text with word boxes, all placed as fractions of the page.
 * ocr_page_image drives the steps: the detector finds regions, each is cut out as a crop, narrow
 * upright crops are also turned both ways, and the recognizer reads the whole batch at once. For
 * each tall crop the most confident of its three readings is kept, weak or blank readings are
 * dropped, and the rest are split into words. Regions, boxes, crops and readings are matched by
 * index only, so the steps must keep their order.
 */
#include "worker/page_ocr.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "ocr_rec/stage_trace.h"
#include "runtime/logging.h"
#include "text/unicode.h"
#include "worker/ocr_words.h"

namespace marl_core::worker {
namespace {

using Clock = std::chrono::steady_clock;

// Converting a double outside the target's range is undefined in C++, so the ends are handled
// first. The negated test also sends NaN to 0.
std::uint32_t saturate_u32(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(v);
}

}  // namespace

// Takes the axis-aligned box around the points, rounded outwards to whole pixels and cut to the
// image: x from 10.4 to 50.2 on a page 100 wide gives x0 = 10, x1 = 51 and w = 41. NaN coordinates
// are skipped one by one. If an axis has no usable value, its limits stay at the infinities, the
// far edge falls to 0 and the side becomes 0.
std::optional<CropBox> region_crop_box(std::span<const std::array<float, 2>> points,
                                       std::uint32_t width, std::uint32_t height) {
  if (points.empty()) return std::nullopt;
  float min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
  for (const auto& p : points) {
    if (!std::isnan(p[0])) {
      min_x = std::min(min_x, p[0]);
      max_x = std::max(max_x, p[0]);
    }
    if (!std::isnan(p[1])) {
      min_y = std::min(min_y, p[1]);
      max_y = std::max(max_y, p[1]);
    }
  }
  const std::uint32_t last_x = width == 0 ? 0 : width - 1;
  const std::uint32_t last_y = height == 0 ? 0 : height - 1;
  CropBox box;
  // Capped at the last pixel rather than at the width, so the start column lies inside any image
  // that is not empty; cut_crop subtracts it from the width.
  box.x0 = std::min(last_x, saturate_u32(std::floor(std::max(min_x, 0.0f))));
  const std::uint32_t x1 = std::min(width, saturate_u32(std::ceil(max_x)));
  box.y0 = std::min(last_y, saturate_u32(std::floor(std::max(min_y, 0.0f))));
  const std::uint32_t y1 = std::min(height, saturate_u32(std::ceil(max_y)));
  box.w = x1 > box.x0 ? x1 - box.x0 : 0;
  box.h = y1 > box.y0 ? y1 - box.y0 : 0;
  if (box.w < kOcrMinCropSide || box.h < kOcrMinCropSide) return std::nullopt;
  const float fw = static_cast<float>(width), fh = static_cast<float>(height);
  box.rect = {std::min(static_cast<float>(box.x0) / fw, 1.0f),
              std::min(static_cast<float>(box.y0) / fh, 1.0f),
              std::min(static_cast<float>(x1) / fw, 1.0f),
              std::min(static_cast<float>(y1) / fh, 1.0f)};
  // Tall means the height is at least one and a half times the width: 20 by 30 counts, 21 by 30
  // does not.
  box.tall = !(static_cast<double>(box.w) * 1.5 > static_cast<double>(box.h));
  return box;
}

// The box must start inside the image, because the subtractions are unsigned and would wrap round
// otherwise. A box reaching past the right or bottom edge is shortened.
ocr_rec::RgbImage cut_crop(ocr_rec::RgbView image, const CropBox& box) {
  const std::uint32_t w = std::min(image.width - box.x0, box.w);
  const std::uint32_t h = std::min(image.height - box.y0, box.h);
  ocr_rec::RgbImage out(w, h);
  for (std::uint32_t y = 0; y < h; ++y) {
    std::memcpy(out.pixels.data() + static_cast<std::size_t>(y) * w * 3,
                image.pixels + (static_cast<std::size_t>(box.y0 + y) * image.width + box.x0) * 3,
                static_cast<std::size_t>(w) * 3);
  }
  return out;
}

// Pixel (x, y) goes to column b - 1 - y of row x, so the top row becomes the rightmost column.
// line_words undoes exactly this mapping, so the two must change together.
ocr_rec::RgbImage rotate_clockwise(ocr_rec::RgbView crop) {
  const std::uint32_t a = crop.width, b = crop.height;
  ocr_rec::RgbImage out(b, a);
  for (std::uint32_t y = 0; y < b; ++y)
    for (std::uint32_t x = 0; x < a; ++x)
      std::memcpy(&out.pixels[(static_cast<std::size_t>(x) * b + (b - 1 - y)) * 3],
                  crop.pixels + (static_cast<std::size_t>(y) * a + x) * 3, 3);
  return out;
}

ocr_rec::RgbImage rotate_counter_clockwise(ocr_rec::RgbView crop) {
  const std::uint32_t a = crop.width, b = crop.height;
  ocr_rec::RgbImage out(b, a);
  for (std::uint32_t y = 0; y < b; ++y)
    for (std::uint32_t x = 0; x < a; ++x)
      std::memcpy(&out.pixels[(static_cast<std::size_t>(a - 1 - x) * b + y) * 3],
                  crop.pixels + (static_cast<std::size_t>(y) * a + x) * 3, 3);
  return out;
}

// Expects the upright readings first, then a clockwise and a counter-clockwise reading for each
// tall position, in the same order. The winner is swapped into the upright slot and the extra tail
// is cut off.
std::vector<CropTurn> keep_best_rotations(std::vector<ocr_rec::RecognizedText>& results,
                                          std::size_t upright,
                                          std::span<const std::size_t> tall_positions) {
  std::vector<CropTurn> turns(tall_positions.size(), CropTurn::Upright);
  for (std::size_t k = 0; k < tall_positions.size(); ++k) {
    const std::size_t p = tall_positions[k];
    const std::size_t cw = upright + 2 * k;
    const std::size_t ccw = cw + 1;
    if (ccw >= results.size() || p >= results.size()) break;
    if (results[cw].confidence > results[p].confidence) {
      std::swap(results[cw], results[p]);
      turns[k] = CropTurn::Clockwise;
    }
    // Compared with the winner so far, since the first swap may have replaced the upright reading:
    // 0.5 upright, 0.8 clockwise and 0.9 counter-clockwise ends as counter-clockwise. Ties keep
    // the earlier one.
    if (results[ccw].confidence > results[p].confidence) {
      std::swap(results[ccw], results[p]);
      turns[k] = CropTurn::CounterClockwise;
    }
  }
  if (results.size() > upright) results.resize(upright);
  return turns;
}

// `crop` must be the image the reading was made from, turned or not, while `box` is always the
// upright place on the page.
std::vector<records::OcrWordBox> line_words(ocr_rec::RgbView crop, CropTurn turn,
                                            const CropBox& box, std::uint32_t image_width,
                                            std::uint32_t image_height,
                                            const ocr_rec::RecognizedText& reading) {
  std::vector<records::OcrWordBox> out;
  const float fw = static_cast<float>(image_width), fh = static_cast<float>(image_height);
  // The upright crop's own size (a turned crop has its sides exchanged).
  const float up_w = static_cast<float>(turn == CropTurn::Upright ? crop.width : crop.height);
  const float up_h = static_cast<float>(turn == CropTurn::Upright ? crop.height : crop.width);
  for (auto& word : split_line_words(crop, reading)) {
    // Back into the upright crop: a clockwise turn took row y to column
    // h - 1 - y and column x to row x; a counter-clockwise one took row y to
    // column y and column x to row w - 1 - x.
    float x0 = word.x0, y0 = word.y0, x1 = word.x1, y1 = word.y1;
    // The two ends of the reversed axis change places so that y0 stays below y1. With an upright
    // crop 60 high, a word at columns 5 to 25 of the turned crop covers rows 35 to 55.
    if (turn == CropTurn::Clockwise) {
      x0 = word.y0, x1 = word.y1, y0 = up_h - word.x1, y1 = up_h - word.x0;
    } else if (turn == CropTurn::CounterClockwise) {
      x0 = up_w - word.y1, x1 = up_w - word.y0, y0 = word.x0, y1 = word.x1;
    }
    auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    out.push_back({std::move(word.text),
                   {unit((static_cast<float>(box.x0) + x0) / fw),
                    unit((static_cast<float>(box.y0) + y0) / fh),
                    unit((static_cast<float>(box.x0) + x1) / fw),
                    unit((static_cast<float>(box.y0) + y1) / fh)}});
  }
  return out;
}

// Leaves `next` one past the line it returns, so the caller finds that line's index at next - 1.
// The negated comparison also drops a NaN confidence.
std::optional<OcrLine> ocr_text_filter_step(std::span<const records::NormRect> rects,
                                            std::span<const ocr_rec::RecognizedText> results,
                                            std::size_t& next) {
  const std::size_t n = std::min(rects.size(), results.size());
  while (next < n) {
    const std::size_t i = next++;
    if (!(results[i].confidence >= kOcrConfidenceThreshold)) continue;
    const auto text = text::trim(results[i].text);
    if (text.empty()) continue;
    return OcrLine{rects[i], std::string(text), {}};
  }
  return std::nullopt;
}

std::expected<std::vector<OcrLine>, std::string> ocr_page_image(OcrEngine& engine,
                                                                ocr_rec::RgbView image) {
  static const auto log = runtime::logger_for("marl_core::worker");
  const auto start = Clock::now();
  // The detector only reads the image: it is handed the caller's pixels.
  const ocr_rec::RgbView batch[] = {image};
  auto detected = engine.detector.detect(batch);
  if (!detected) return std::unexpected(fmt::format("detection: {}", detected.error()));
  const double detection_ms =
      std::chrono::duration<double, std::milli>(Clock::now() - start).count();

  ocr_rec::OcrStageTimer cutting(ocr_rec::OcrStage::Crops);
  std::vector<records::NormRect> rects;
  std::vector<CropBox> boxes;
  std::vector<ocr_rec::RgbImage> crops;
  std::vector<std::size_t> tall;
  for (const auto& region : detected->front()) {
    auto box = region_crop_box(region.points, image.width, image.height);
    if (!box) continue;
    rects.push_back(box->rect);
    boxes.push_back(*box);
    // Taken before the push, so the size is the index this crop is about to get.
    if (box->tall) tall.push_back(crops.size());
    crops.push_back(cut_crop(image, *box));
  }
  const std::size_t upright = crops.size();

  // The logged recognition time starts here and so includes making the turned copies.
  const auto recognition_start = Clock::now();
  // Appends two turned copies per tall crop after the upright ones: with 3 upright crops and only
  // crop 1 tall, its copies are 3 and 4.
  for (std::size_t p : tall) {
    const auto view = crops[p].view();
    crops.push_back(rotate_clockwise(view));
    crops.push_back(rotate_counter_clockwise(crops[p].view()));
  }
  // Views are collected only once `crops` has stopped growing, since they point into its images.
  std::vector<ocr_rec::RgbView> views;
  views.reserve(crops.size());
  for (const auto& c : crops) views.push_back(c.view());
  cutting.stop();
  auto results = ocr_rec::recognize_text_crops(engine.recognizer, views);
  if (!results) return std::unexpected(results.error());
  ocr_rec::OcrStageTimer placing(ocr_rec::OcrStage::Lines);
  // Which crop each kept reading came from, for its word boxes.
  std::vector<std::size_t> source(upright);
  std::vector<CropTurn> turn(upright, CropTurn::Upright);
  for (std::size_t i = 0; i < upright; ++i) source[i] = i;
  const auto turns = keep_best_rotations(*results, upright, tall);
  for (std::size_t k = 0; k < turns.size(); ++k) {
    turn[tall[k]] = turns[k];
    if (turns[k] != CropTurn::Upright)
      source[tall[k]] = upright + 2 * k + (turns[k] == CropTurn::Clockwise ? 0 : 1);
  }
  log->debug("OCR read: detection {:.1f}ms, recognition {:.1f}ms, {} crops", detection_ms,
             std::chrono::duration<double, std::milli>(Clock::now() - recognition_start).count(),
             crops.size());

  // Reached only after detection and recognition have both succeeded. The flag limits the removal
  // to once per engine, and a failed removal is ignored.
  if (engine.on_gpu() && !engine.gpu_confirmed) {
    engine.gpu_confirmed = true;
    if (auto path = gpu_attempts_path()) {
      std::error_code ec;
      std::filesystem::remove(*path, ec);
    }
  }

  std::vector<OcrLine> lines;
  std::size_t next = 0;
  while (auto line = ocr_text_filter_step(rects, *results, next)) {
    const std::size_t i = next - 1;
    line->words = line_words(crops[source[i]].view(), turn[i], boxes[i], image.width, image.height,
                             (*results)[i]);
    // A reading can pass the filter and still yield no words, for instance when its first place
    // points beyond the text; the whole line then serves as one word.
    if (line->words.empty()) {
      line->words.push_back({line->text, line->rect});
    } else {
      // Rebuilt from the words so that the text has the same breaks as the boxes: "helloworld"
      // split at a gap becomes "hello world".
      line->text.clear();
      for (const auto& word : line->words) {
        if (!line->text.empty()) line->text += ' ';
        line->text += word.text;
      }
    }
    lines.push_back(std::move(*line));
  }
  return lines;
}

}  // namespace marl_core::worker
