/*
 * Turns a text-probability map into scored quadrilaterals in image pixels, and scales images for
 * the network. The map is binarised and its contours become candidate boxes; each is filtered by
 * size and mean probability, grown outwards, boxed again and scaled to the image. All filtering
 * and growing happens in map pixels, and only the final corners are converted. The surviving
 * regions are then put in reading order.
 */
#include "worker/text_regions.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <polyclipping/clipper.hpp>

namespace marl_core::worker {
namespace {

// Smallest short side (in map pixels) of a kept candidate.
constexpr float kMinSide = 3.0f;

// The four corners of the smallest rectangle around `contour`, ordered
// top-left, top-right, bottom-right, bottom-left, and its shorter side.
std::pair<std::array<cv::Point2f, 4>, float> mini_box(const std::vector<cv::Point>& contour) {
  // The corner order of RotatedRect::points depends on the rectangle's angle, so the corners are
  // sorted by x: the first two form the left side, the last two the right, and within each pair
  // the smaller y is the top.
  const cv::RotatedRect rect = cv::minAreaRect(contour);
  cv::Point2f p[4];
  rect.points(p);
  std::sort(p, p + 4, [](const cv::Point2f& a, const cv::Point2f& b) { return a.x < b.x; });
  const auto [tl, bl] = p[0].y <= p[1].y ? std::pair{p[0], p[1]} : std::pair{p[1], p[0]};
  const auto [tr, br] = p[2].y <= p[3].y ? std::pair{p[2], p[3]} : std::pair{p[3], p[2]};
  return {{tl, tr, br, bl}, std::min(rect.size.width, rect.size.height)};
}

// Mean probability inside the box.
float box_score(const cv::Mat& map, const std::array<cv::Point2f, 4>& box) {
  float min_x = box[0].x, max_x = box[0].x, min_y = box[0].y, max_y = box[0].y;
  for (const auto& p : box) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  // Corners of a rotated box can lie outside the map, so the window is clamped before it is used
  // to cut out a part of the map.
  const int x0 = std::clamp(static_cast<int>(std::floor(min_x)), 0, map.cols - 1);
  const int x1 = std::clamp(static_cast<int>(std::ceil(max_x)), 0, map.cols - 1);
  const int y0 = std::clamp(static_cast<int>(std::floor(min_y)), 0, map.rows - 1);
  const int y1 = std::clamp(static_cast<int>(std::ceil(max_y)), 0, map.rows - 1);
  cv::Mat mask = cv::Mat::zeros(y1 - y0 + 1, x1 - x0 + 1, CV_8UC1);
  std::vector<cv::Point> poly;
  // The mask covers only the clamped window, so the corners are shifted to its origin. Pixels of
  // the window outside the tilted box stay 0 and do not count in the mean.
  for (const auto& p : box)
    poly.emplace_back(static_cast<int>(p.x - static_cast<float>(x0)),
                      static_cast<int>(p.y - static_cast<float>(y0)));
  cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{poly}, cv::Scalar(1));
  return static_cast<float>(cv::mean(map(cv::Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1)), mask)[0]);
}

// The box grown outwards by area * ratio / perimeter; empty when the offset
// does not give exactly one polygon.
std::vector<cv::Point> unclip(const std::array<cv::Point2f, 4>& box, float ratio) {
  double area = 0.0, perimeter = 0.0;
  for (int i = 0; i < 4; ++i) {
    const auto& a = box[i];
    const auto& b = box[(i + 1) % 4];
    // Shoelace formula: the sum is twice the signed area, and the sign depends on the winding,
    // hence the fabs below.
    area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    perimeter += std::hypot(static_cast<double>(b.x - a.x), static_cast<double>(b.y - a.y));
  }
  area = std::fabs(area) / 2.0;
  if (perimeter <= 0.0) return {};
  // A 100 x 10 box with ratio 1.5 has area 1000 and perimeter 220, so each edge moves out by about
  // 6.8 map pixels.
  const double distance = area * ratio / perimeter;
  ClipperLib::Path path;
  for (const auto& p : box)
    path.emplace_back(static_cast<ClipperLib::cInt>(p.x), static_cast<ClipperLib::cInt>(p.y));
  ClipperLib::ClipperOffset offset;
  offset.AddPath(path, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
  ClipperLib::Paths grown;
  offset.Execute(grown, distance);
  // The caller drops a result with fewer than 3 points, so returning an empty one discards the
  // candidate.
  if (grown.size() != 1) return {};
  std::vector<cv::Point> out;
  for (const auto& p : grown[0]) out.emplace_back(static_cast<int>(p.X), static_cast<int>(p.Y));
  return out;
}

// Reading order: by top edge, then left to right among boxes whose tops lie
// within half a line of each other.
void sort_reading_order(std::vector<TextRegion>& regions) {
  auto top = [](const TextRegion& r) {
    float y = r.points[0][1];
    for (const auto& p : r.points) y = std::min(y, p[1]);
    return y;
  };
  auto bottom = [](const TextRegion& r) {
    float y = r.points[0][1];
    for (const auto& p : r.points) y = std::max(y, p[1]);
    return y;
  };
  auto left = [](const TextRegion& r) {
    float x = r.points[0][0];
    for (const auto& p : r.points) x = std::min(x, p[0]);
    return x;
  };
  std::stable_sort(regions.begin(), regions.end(),
                   [&](const TextRegion& a, const TextRegion& b) { return top(a) < top(b); });
  // Gather runs of boxes on the same line, then order each run left to right.
  std::size_t start = 0;
  // Sorting happens in two passes because a single comparison that treated nearby tops as equal
  // would not be transitive, which std::stable_sort requires. Each run is measured against its
  // first box, not the previous one, so a slope cannot chain several lines together. With a first
  // box from y 20 to 40, a top at 29 joins the run and one at 30 starts the next.
  while (start < regions.size()) {
    std::size_t end = start + 1;
    const float line_top = top(regions[start]);
    const float half = std::max(1.0f, (bottom(regions[start]) - line_top) / 2.0f);
    while (end < regions.size() && top(regions[end]) - line_top < half) ++end;
    std::stable_sort(regions.begin() + static_cast<std::ptrdiff_t>(start),
                     regions.begin() + static_cast<std::ptrdiff_t>(end),
                     [&](const TextRegion& a, const TextRegion& b) { return left(a) < left(b); });
    start = end;
  }
}

}  // namespace

std::vector<TextRegion> regions_from_probability_map(std::span<const float> map,
                                                     std::uint32_t map_w, std::uint32_t map_h,
                                                     std::uint32_t image_w, std::uint32_t image_h,
                                                     const TextDetectorSettings& settings) {
  std::vector<TextRegion> regions;
  // A map shorter than its stated size would be read past its end by the matrix below.
  if (map_w == 0 || map_h == 0 || map.size() < static_cast<std::size_t>(map_w) * map_h)
    return regions;
  // The matrix borrows the caller's floats without copying them; the const_cast holds only as long
  // as prob is just read.
  const cv::Mat prob(static_cast<int>(map_h), static_cast<int>(map_w), CV_32FC1,
                     const_cast<float*>(map.data()));
  cv::Mat bitmap;
  cv::threshold(prob, bitmap, settings.pixel_threshold, 255.0, cv::THRESH_BINARY);
  // findContours needs an 8-bit image here, while the threshold result is still float.
  bitmap.convertTo(bitmap, CV_8UC1);
  std::vector<std::vector<cv::Point>> contours;
  // RETR_LIST also returns the borders of holes, so these pass through the same filters as outer
  // outlines.
  cv::findContours(bitmap, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
  // The limit counts contours before any filtering, so specks use it up too.
  const std::size_t n = std::min(contours.size(), settings.max_candidates);
  // The axes have separate factors because the input sides were rounded separately: a 672 x 960
  // map of a 1240 x 1754 image gives about 1.845 and 1.827.
  const float sx = static_cast<float>(image_w) / static_cast<float>(map_w);
  const float sy = static_cast<float>(image_h) / static_cast<float>(map_h);
  for (std::size_t i = 0; i < n; ++i) {
    if (contours[i].size() < 2) continue;
    auto [box, side] = mini_box(contours[i]);
    if (side < kMinSide) continue;
    // Scored before growing, since the grown box takes in background that would lower the mean.
    // With the default settings a blob at 0.5 passes the pixel threshold of 0.3 but is dropped
    // here for being below 0.6.
    const float score = box_score(prob, box);
    if (score < settings.box_threshold) continue;
    const auto grown = unclip(box, settings.unclip_ratio);
    if (grown.size() < 3) continue;
    if (mini_box(grown).second < kMinSide + 2) continue;
    // No margin beyond the unclipped box: a taller crop takes in parts of
    // the neighbouring lines and shrinks the letters in the model's input,
    // and both cost letters.
    const auto final_box = mini_box(grown).first;
    TextRegion region;
    region.score = score;
    // Points keep mini_box's order, clockwise from top-left. The clamp allows image_w and image_h
    // themselves, one past the last pixel index.
    for (const auto& p : final_box) {
      region.points.push_back(
          {std::clamp(std::round(p.x * sx), 0.0f, static_cast<float>(image_w)),
           std::clamp(std::round(p.y * sy), 0.0f, static_cast<float>(image_h))});
    }
    regions.push_back(std::move(region));
  }
  sort_reading_order(regions);
  return regions;
}

std::vector<std::uint8_t> resize_rgb(ocr_rec::RgbView image, std::uint32_t width,
                                     std::uint32_t height) {
  // The buffer starts zeroed, so an empty source gives a black image of the requested size.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 3);
  if (image.width == 0 || image.height == 0 || width == 0 || height == 0) return out;
  const cv::Mat src(static_cast<int>(image.height), static_cast<int>(image.width), CV_8UC3,
                    const_cast<std::uint8_t*>(image.pixels));
  // dst writes straight into out: cv::resize keeps a destination that already has the right size
  // and type, so both must match the request or the result would land in another buffer.
  cv::Mat dst(static_cast<int>(height), static_cast<int>(width), CV_8UC3, out.data());
  cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_LINEAR);
  return out;
}

// Here the functions are linked in directly, so there is nothing to open.
// text_regions_on_demand.cpp defines the same three functions, so a binary links one of the two
// files, not both.
std::expected<void, std::string> load_text_regions() { return {}; }

}  // namespace marl_core::worker
