/*
 * Turns a page image into labelled regions with an ONNX layout model. LayoutDetector::load checks
 * the names the model declares, and detect resizes the image, feeds the inputs in the model's own
 * order and looks for an output with six columns. Its rows go to select_layout_regions, which
 * drops unusable and overlapping boxes and returns the rest by falling score. Failures come back
 * as strings in std::unexpected.
 */
#include "worker/figures_layout.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace marl_core::worker {
namespace {

// The position is the class number in the model's rows, so 1 is "image" and 8 is "table". Moving
// an entry would mislabel regions without any error. is_kept_figure_label compares against these
// spellings.
constexpr std::array<std::string_view, 23> kLabels = {
    "paragraph_title", "image",  "text",        "number",        "abstract",     "content",
    "figure_title",    "formula", "table",      "table_title",   "reference",    "doc_title",
    "footnote",        "header",  "algorithm",  "footer",        "seal",         "chart_title",
    "chart",           "formula_number", "header_image", "footer_image", "aside_text"};

struct Box {
  int cls;
  float score, x0, y0, x1, y1;
};

// Shared area divided by the area of both together. Boxes from (0, 0) to (10, 10) and from (5, 0)
// to (15, 10) share 50 of 150, giving 0.33. Edges must be in order; two boxes without area give 0
// instead of a division by zero.
float overlap_ratio(const Box& a, const Box& b) {
  const float ix = std::max(0.0F, std::min(a.x1, b.x1) - std::max(a.x0, b.x0));
  const float iy = std::max(0.0F, std::min(a.y1, b.y1) - std::max(a.y0, b.y0));
  const float inter = ix * iy;
  const float uni = (a.x1 - a.x0) * (a.y1 - a.y0) + (b.x1 - b.x0) * (b.y1 - b.y0) - inter;
  return uni > 0 ? inter / uni : 0.0F;
}

}  // namespace

std::span<const std::string_view> layout_labels() { return kLabels; }

// A row holds class, score, x0, y0, x1, y1, with the corners in pixels of the given image. Rows
// with a value that is not finite are dropped.
std::vector<LayoutRegion> select_layout_regions(std::span<const float> rows, int image_width, int image_height,
                                                float threshold, std::size_t max_regions) {
  std::vector<Box> boxes;
  const float w = static_cast<float>(std::max(image_width, 0));
  const float h = static_cast<float>(std::max(image_height, 0));
  // An incomplete row at the end is ignored.
  for (std::size_t at = 0; at + 6 <= rows.size(); at += 6) {
    const float cls = rows[at];
    const float score = rows[at + 1];
    // Must come before the cast to int, which is undefined for NaN or values out of range, and
    // before the class is used as an index into kLabels.
    if (!std::isfinite(cls) || cls < 0 || cls >= static_cast<float>(kLabels.size())) continue;
    if (!std::isfinite(score) || score < threshold) continue;
    Box b{static_cast<int>(cls), score, rows[at + 2], rows[at + 3], rows[at + 4], rows[at + 5]};
    if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) || !std::isfinite(b.y1)) continue;
    // Corners are ordered first, then clipped: in an image 100 wide, x from 30 to -20 becomes 0 to
    // 30. A box wholly outside shrinks to no width or height but is not dropped here.
    if (b.x0 > b.x1) std::swap(b.x0, b.x1);
    if (b.y0 > b.y1) std::swap(b.y0, b.y1);
    b.x0 = std::clamp(b.x0, 0.0F, w);
    b.x1 = std::clamp(b.x1, 0.0F, w);
    b.y0 = std::clamp(b.y0, 0.0F, h);
    b.y1 = std::clamp(b.y1, 0.0F, h);
    boxes.push_back(b);
  }
  // The overlap step below keeps whichever box comes first, so the best score must lead. The
  // stable sort leaves equal scores in the model's order.
  std::stable_sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.score > b.score; });
  std::vector<Box> kept;
  for (const auto& b : boxes) {
    // Only boxes of the same class compete, so a chart and a table in one place both stay. The
    // comparison is with kept boxes alone; one already dropped cannot push out another.
    const bool covered = std::any_of(kept.begin(), kept.end(), [&](const Box& k) {
      return k.cls == b.cls && overlap_ratio(k, b) > kLayoutOverlap;
    });
    if (covered) continue;
    kept.push_back(b);
    if (kept.size() == max_regions) break;
  }
  std::vector<LayoutRegion> out;
  for (const auto& b : kept) {
    // The outline runs from the top left corner to the top right, bottom right and bottom left.
    out.push_back(LayoutRegion{std::string(kLabels[static_cast<std::size_t>(b.cls)]), b.score,
                               {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}}});
  }
  return out;
}

// The runtime is initialised before the session is created. An input called "image" and at least
// one output are required here, while an input name that detect cannot fill is only reported when
// detect runs.
std::expected<LayoutDetector, std::string> LayoutDetector::load(const std::filesystem::path& model,
                                                                int intra_op_threads) {
  runtime::ensure_onnx_runtime_initialised();
  runtime::SessionSettings settings;
  settings.intra_op_threads = intra_op_threads;
  settings.inter_op_threads = 1;
  auto session = runtime::OrtSessionHandle::create_from_file(model, settings);
  if (!session) return std::unexpected(session.error().message);
  const auto& in = session->input_names();
  if (std::find(in.begin(), in.end(), "image") == in.end()) {
    return std::unexpected(std::string("layout model has no input named image"));
  }
  if (session->output_names().empty()) return std::unexpected(std::string("layout model declares no output"));
  return LayoutDetector(std::move(*session));
}

std::expected<std::vector<LayoutRegion>, std::string> LayoutDetector::detect(const RgbImage& image) {
  // Also guards the code below: height - 1 and width - 1 would wrap around at 0, and a short pixel
  // buffer would be read past its end.
  if (image.width == 0 || image.height == 0 || image.pixels.size() < std::size_t{image.width} * image.height * 3) {
    return std::unexpected(std::string("empty image"));
  }
  constexpr int n = kLayoutInputSize;
  // Bilinear resize to n x n, to 0..1, planes R, G, B.
  std::vector<float> input(3 * static_cast<std::size_t>(n) * n);
  const double sx = static_cast<double>(image.width) / n;
  const double sy = static_cast<double>(image.height) / n;
  for (int y = 0; y < n; ++y) {
    // Maps pixel centres to pixel centres. With sy = 2, row 0 reads from 0.5, halfway between
    // source rows 0 and 1, and row 3 from 6.5. When enlarging with sy = 0.5, row 0 would fall at
    // -0.25 and is held at 0.
    const double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, static_cast<double>(image.height - 1));
    const auto y0 = static_cast<std::uint32_t>(fy);
    const std::uint32_t y1 = std::min(y0 + 1, image.height - 1);
    const double wy = fy - y0;
    for (int x = 0; x < n; ++x) {
      const double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, static_cast<double>(image.width - 1));
      const auto x0 = static_cast<std::uint32_t>(fx);
      const std::uint32_t x1 = std::min(x0 + 1, image.width - 1);
      const double wx = fx - x0;
      for (int c = 0; c < 3; ++c) {
        auto px = [&](std::uint32_t xx, std::uint32_t yy) {
          return static_cast<double>(image.pixels[(std::size_t{yy} * image.width + xx) * 3 + c]);
        };
        const double v = (px(x0, y0) * (1 - wx) + px(x1, y0) * wx) * (1 - wy) +
                         (px(x0, y1) * (1 - wx) + px(x1, y1) * wx) * wy;
        // The source has its three colours side by side for each pixel; the input wants one whole
        // n x n plane per colour.
        input[(static_cast<std::size_t>(c) * n + y) * n + x] = static_cast<float>(v / 255.0);
      }
    }
  }
  std::vector<float> im_shape = {static_cast<float>(n), static_cast<float>(n)};
  // Height comes first, then width. The two factors differ unless the image is square, as the
  // resize does not keep proportions.
  std::vector<float> scale = {static_cast<float>(n) / static_cast<float>(image.height),
                              static_cast<float>(n) / static_cast<float>(image.width)};
  const std::int64_t image_shape[4] = {1, 3, n, n};
  const std::int64_t pair_shape[2] = {1, 2};
  auto image_t = runtime::OrtTensor::wrap_floats(input, image_shape);
  if (!image_t) return std::unexpected(image_t.error().message);
  auto shape_t = runtime::OrtTensor::wrap_floats(im_shape, pair_shape);
  if (!shape_t) return std::unexpected(shape_t.error().message);
  auto scale_t = runtime::OrtTensor::wrap_floats(scale, pair_shape);
  if (!scale_t) return std::unexpected(scale_t.error().message);
  std::vector<std::string> names;
  std::vector<const runtime::OrtTensor*> inputs;
  // Following the session's own list keeps names and inputs in step. A model that does not ask for
  // im_shape or scale_factor works too.
  for (const auto& name : session_.input_names()) {
    if (name == "image") {
      inputs.push_back(&*image_t);
    } else if (name == "im_shape") {
      inputs.push_back(&*shape_t);
    } else if (name == "scale_factor") {
      inputs.push_back(&*scale_t);
    } else {
      return std::unexpected(fmt::format("layout model input {} is not known", name));
    }
    names.push_back(name);
  }
  auto outputs = session_.run(names, inputs, session_.output_names());
  if (!outputs) return std::unexpected(outputs.error().message);
  std::string shapes;
  for (const auto& t : *outputs) {
    auto dims = t.shape();
    if (!dims) continue;
    // The first output with two dimensions and six columns is taken, whatever its name. The shapes
    // passed over are collected for the error message.
    if (dims->size() == 2 && (*dims)[1] == 6) {
      auto data = t.floats();
      if (!data) return std::unexpected(data.error().message);
      return select_layout_regions(*data, static_cast<int>(image.width), static_cast<int>(image.height));
    }
    shapes += fmt::format("[{}]", fmt::join(*dims, ", "));
  }
  return std::unexpected(fmt::format("unexpected layout output shape {}", shapes));
}

}  // namespace marl_core::worker
