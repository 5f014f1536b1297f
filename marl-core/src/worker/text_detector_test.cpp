#include "worker/text_detector.h"

#include <gtest/gtest.h>

namespace marl_core::worker {
namespace {

TEST(DetectorInput, LongerSideLimitedAndSidesMultiplesOf32) {
  const TextDetectorSettings s;
  struct Case {
    std::uint32_t w, h;
    std::uint32_t want_w, want_h;
  };
  const Case cases[] = {
      {1240, 1754, 672, 960},  // A4 at 150 dpi
      {960, 480, 960, 480},    // at the limit: unchanged
      {100, 50, 96, 64},       // small images are not enlarged, only rounded
      {10, 10, 32, 32},        // at least 32
      {4000, 100, 960, 32},
  };
  for (const auto& c : cases) {
    const auto [w, h] = detector_input_size(c.w, c.h, s);
    EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h;
  }
}

struct Blob {
  std::uint32_t x0, y0, x1, y1;
  float p;
};

std::vector<float> map_with(std::uint32_t w, std::uint32_t h, const std::vector<Blob>& blobs) {
  std::vector<float> map(static_cast<std::size_t>(w) * h, 0.02f);
  for (const auto& b : blobs)
    for (std::uint32_t y = b.y0; y < b.y1; ++y)
      for (std::uint32_t x = b.x0; x < b.x1; ++x) map[static_cast<std::size_t>(y) * w + x] = b.p;
  return map;
}

std::array<float, 4> bounds(const TextRegion& r) {
  std::array<float, 4> b = {r.points[0][0], r.points[0][1], r.points[0][0], r.points[0][1]};
  for (const auto& p : r.points) {
    b[0] = std::min(b[0], p[0]);
    b[1] = std::min(b[1], p[1]);
    b[2] = std::max(b[2], p[0]);
    b[3] = std::max(b[3], p[1]);
  }
  return b;
}

TEST(ProbabilityMap, RegionsAreScoredGrownScaledAndInReadingOrder) {
  const TextDetectorSettings s;
  // Map of 200 x 100 for an image of 400 x 200. Lines: one at the bottom, two
  // side by side at the top (right one listed first), a faint one, a speck.
  const auto map = map_with(200, 100,
                            {
                                {20, 70, 180, 80, 0.9f},   // bottom line
                                {110, 10, 180, 20, 0.9f},  // top right
                                {20, 11, 90, 21, 0.9f},    // top left
                                {20, 40, 180, 50, 0.5f},   // faint: mean below 0.6
                                {100, 90, 102, 92, 0.9f},  // speck: too small
                            });
  const auto regions = regions_from_probability_map(map, 200, 100, 400, 200, s);
  ASSERT_EQ(regions.size(), 3u);
  const auto top_left = bounds(regions[0]);
  const auto top_right = bounds(regions[1]);
  const auto bottom = bounds(regions[2]);
  EXPECT_LT(top_left[0], top_right[0]);
  EXPECT_LT(top_right[3], bottom[1]);
  // Scaled by 2 and grown beyond the blob (40..360 x 140..160 in the image).
  EXPECT_LT(bottom[0], 40.0f);
  EXPECT_GT(bottom[2], 360.0f);
  EXPECT_LT(bottom[1], 140.0f);
  EXPECT_GT(bottom[3], 160.0f);
  for (const auto& r : regions) {
    EXPECT_EQ(r.points.size(), 4u);
    EXPECT_GE(r.score, 0.6f);
    for (const auto& p : r.points) {
      EXPECT_GE(p[0], 0.0f);
      EXPECT_LE(p[0], 400.0f);
      EXPECT_GE(p[1], 0.0f);
      EXPECT_LE(p[1], 200.0f);
    }
  }
}

TEST(ProbabilityMap, EdgeCases) {
  TextDetectorSettings s;
  EXPECT_TRUE(regions_from_probability_map({}, 0, 0, 10, 10, s).empty());
  const auto empty = map_with(50, 50, {});
  EXPECT_TRUE(regions_from_probability_map(empty, 50, 50, 50, 50, s).empty());
  // A line touching the border stays inside the image.
  const auto edge = map_with(50, 50, {{0, 0, 50, 8, 0.95f}});
  const auto regions = regions_from_probability_map(edge, 50, 50, 50, 50, s);
  ASSERT_EQ(regions.size(), 1u);
  for (const auto& p : regions[0].points) {
    EXPECT_GE(p[1], 0.0f);
    EXPECT_LE(p[0], 50.0f);
  }
  // The candidate limit caps how many contours are looked at.
  s.max_candidates = 1;
  const auto two = map_with(50, 50, {{5, 5, 45, 12, 0.9f}, {5, 30, 45, 37, 0.9f}});
  EXPECT_EQ(regions_from_probability_map(two, 50, 50, 50, 50, s).size(), 1u);
}

}  // namespace
}  // namespace marl_core::worker
