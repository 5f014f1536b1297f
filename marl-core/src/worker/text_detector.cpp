/*
 * Finds text lines on page images by running a detection network on them. Creation opens the
 * image-side library and the model session; detection then takes the images one at a time. Each is
 * resized, normalised into three colour planes and run through the network as a batch of one, and
 * the resulting probability map goes to regions_from_probability_map. Errors come back as text.
 */
#include "worker/text_detector.h"

#include <algorithm>
#include <cmath>

#include "ocr_rec/stage_trace.h"

namespace marl_core::worker {
namespace {

// Normalisation the detection network was trained with (per channel, in the
// B, G, R order of its input planes).
constexpr float kMean[3] = {0.485f, 0.456f, 0.406f};
constexpr float kStd[3] = {0.229f, 0.224f, 0.225f};

}  // namespace

std::array<std::uint32_t, 2> detector_input_size(std::uint32_t width, std::uint32_t height,
                                                 const TextDetectorSettings& settings) {
  double ratio = 1.0;
  const std::uint32_t longer = std::max(width, height);
  if (longer > settings.limit_side) ratio = static_cast<double>(settings.limit_side) / longer;
  // Each side is rounded on its own, so the aspect ratio can shift a little. For 1240 x 1754 with
  // a limit of 960 the ratio is about 0.547: the width floors to 678 and rounds to 672, the height
  // becomes 960.
  auto side = [&](std::uint32_t v) {
    double s = std::floor(v * ratio);
    s = std::round(s / 32.0) * 32.0;
    // The integer division keeps the cap itself a multiple of 32. A side scaled below 16 has
    // rounded to 0 by now, which the minimum of 32 repairs.
    s = std::min<double>(s, settings.max_side / 32 * 32);
    return static_cast<std::uint32_t>(std::max(s, 32.0));
  };
  return {side(width), side(height)};
}

std::expected<TextDetector, std::string> TextDetector::create(
    const std::filesystem::path& model, const runtime::SessionSettings& session,
    const TextDetectorSettings& settings) {
  // The image side of detection lives in a library of its own, opened here
  // so that a worker learns at once, not at its first page, that it is missing.
  if (auto loaded = load_text_regions(); !loaded) return std::unexpected(loaded.error());
  auto s = runtime::OrtSessionHandle::create_from_file(model, session);
  if (!s) return std::unexpected(s.error().message);
  // detect_one takes entry 0 of both lists unchecked, so a model lacking either is refused here.
  if (s->input_names().empty() || s->output_names().empty())
    return std::unexpected(std::string("detection model has no input or output"));
  return TextDetector(std::move(*s), settings);
}

std::expected<std::vector<std::vector<TextRegion>>, std::string> TextDetector::detect(
    std::span<const ocr_rec::RgbView> images) {
  std::vector<std::vector<TextRegion>> out;
  for (const auto& image : images) {
    auto r = detect_one(image);
    // One failing image fails the whole call and drops the regions found for earlier images.
    if (!r) return std::unexpected(r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

std::expected<std::vector<TextRegion>, std::string> TextDetector::detect_one(
    ocr_rec::RgbView image) {
  // An empty list, not an error, keeps results aligned by index with the images.
  if (image.width == 0 || image.height == 0) return std::vector<TextRegion>{};
  ocr_rec::OcrStageTimer prep(ocr_rec::OcrStage::DetectionPrep);
  const auto [w, h] = detector_input_size(image.width, image.height, settings_);
  const std::vector<std::uint8_t> resized = resize_rgb(image, w, h);
  const std::size_t plane = static_cast<std::size_t>(w) * h;
  std::vector<float> input(3 * plane);
  // Planes in B, G, R order; the source pixels are R, G, B.
  float lut[3][256];
  // A channel byte has only 256 values, so each is normalised once and then looked up per pixel.
  // In the blue plane 255 becomes (1 - 0.485) / 0.229, about 2.25.
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v) lut[c][v] = (static_cast<float>(v) / 255.0f - kMean[c]) / kStd[c];
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* row = resized.data() + static_cast<std::size_t>(y) * w * 3;
    float* b = input.data() + static_cast<std::size_t>(y) * w;
    float* g = b + plane;
    float* r = g + plane;
    for (std::uint32_t x = 0; x < w; ++x) {
      b[x] = lut[0][row[3 * x + 2]];
      g[x] = lut[1][row[3 * x + 1]];
      r[x] = lut[2][row[3 * x]];
    }
  }
  const std::int64_t shape[] = {1, 3, static_cast<std::int64_t>(h), static_cast<std::int64_t>(w)};
  auto tensor = runtime::OrtTensor::wrap_floats(input, shape);
  if (!tensor) return std::unexpected(tensor.error().message);
  prep.stop();
  ocr_rec::OcrStageTimer model(ocr_rec::OcrStage::DetectionModel);
  const runtime::OrtTensor* inputs[] = {&*tensor};
  const std::string in_names[] = {session_.input_names()[0]};
  const std::string out_names[] = {session_.output_names()[0]};
  auto outputs = session_.run(in_names, inputs, out_names);
  if (!outputs) return std::unexpected(outputs.error().message);
  auto dims = (*outputs)[0].shape();
  if (!dims) return std::unexpected(dims.error().message);
  auto map = (*outputs)[0].floats();
  if (!map) return std::unexpected(map.error().message);
  // Dimensions 2 and 3 are used as height and width; a value of zero or less must not reach the
  // unsigned casts below.
  if (dims->size() != 4 || (*dims)[2] <= 0 || (*dims)[3] <= 0)
    return std::unexpected(std::string("unexpected detection output shape"));
  model.stop();
  ocr_rec::OcrStageTimer regions(ocr_rec::OcrStage::DetectionRegions);
  return regions_from_probability_map(*map, static_cast<std::uint32_t>((*dims)[3]),
                                      static_cast<std::uint32_t>((*dims)[2]), image.width,
                                      image.height, settings_);
}

}  // namespace marl_core::worker
