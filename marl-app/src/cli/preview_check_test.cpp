/*
 * Checks the luminance mean and the highlight test on small bitmaps drawn in memory, so no worker
 * or PDF is needed. One helper paints a black block on white, and the expected means follow from
 * the share of black pixels. Both tests loop over tables of named rows, and the name is attached
 * to any failure in that row.
 */
#include "cli/preview_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace marlpdf::cli {
namespace {

using marl_core::records::NormRect;

// A white W x H bitmap with a black block at columns [bx0, bx1), rows [by0, by1).
std::vector<std::uint8_t> page_with_block(std::uint32_t w, std::uint32_t h, std::uint32_t bx0,
                                          std::uint32_t by0, std::uint32_t bx1, std::uint32_t by1) {
  // Filling with 255 makes the page white and opaque; the loops below clear only the three colour
  // bytes and leave alpha alone.
  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4, 255);
  for (std::uint32_t y = by0; y < by1; ++y)
    for (std::uint32_t x = bx0; x < bx1; ++x)
      for (int c = 0; c < 3; ++c) rgba[(std::size_t{x} + std::size_t{y} * w) * 4 + c] = 0;
  return rgba;
}

// With pure black and white the mean is 255 times the white share: columns 0..1 are half white,
// 127.5, and the whole bitmap is three quarters white, 191.25. The two reversed rectangles expect
// NaN.
TEST(MeanLuminance, Rectangles) {
  // 4 x 2 bitmap, black at column 1 only.
  const auto rgba = page_with_block(4, 2, 1, 0, 2, 2);
  const struct {
    const char* name;
    std::uint32_t l, t, r, b;
    float expected;  // NaN: empty
  } rows[] = {
      {"one white pixel", 0, 0, 0, 0, 255.0f}, {"one black column", 1, 0, 1, 1, 0.0f},
      {"half black", 0, 0, 1, 1, 127.5f},      {"whole bitmap", 0, 0, 3, 1, 191.25f},
      {"right before left", 2, 0, 1, 1, NAN},  {"bottom before top", 0, 1, 0, 0, NAN},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const float v = mean_luminance(rgba, 4, row.l, row.t, row.r, row.b);
    // NaN is unequal to everything, itself included, so it needs its own branch; EXPECT_NEAR could
    // never accept it.
    if (std::isnan(row.expected))
      EXPECT_TRUE(std::isnan(v));
    else
      EXPECT_NEAR(v, row.expected, 0.01f);
  }
}

// The two ink blocks cover 200 + 100 of 10000 pixels, so the page mean is 255 * 0.97 = 247.35.
// Rows that expect no failure put their box on ink; the others each aim at one particular message.
TEST(PreviewHighlights, Cases) {
  const std::uint32_t W = 100, H = 100;
  // Ink at columns 10..29, rows 10..19; ink also at the right edge, columns 90..99, rows 50..59.
  auto rgba = page_with_block(W, H, 10, 10, 30, 20);
  for (std::uint32_t y = 50; y < 60; ++y)
    for (std::uint32_t x = 90; x < 100; ++x)
      for (int c = 0; c < 3; ++c) rgba[(std::size_t{x} + std::size_t{y} * W) * 4 + c] = 0;
  auto longer = rgba;
  // 40001 bytes instead of 40000: a buffer that is too long is refused just like a short one.
  longer.push_back(0);
  // For the zero-width row an empty buffer has exactly the expected size, 0 * 100 * 4 = 0, so only
  // the check for an empty bitmap can catch it.
  const std::vector<std::uint8_t> none;
  const struct {
    const char* name;
    std::uint32_t w, h;
    // A pointer, so the rows share the bitmaps above; those must outlive the table.
    const std::vector<std::uint8_t>* bytes;
    std::vector<NormRect> boxes;
    // A prefix lets a row stop before digits that depend on rounding, as the blank paper row does
    // after "247.". That row's right column is 60, not 59, because 0.6f * 100 lands just above 60
    // and is rounded up.
    std::optional<std::string> failure;  // prefix of the message
  } rows[] = {
      {"box on ink", W, H, &rgba, {{0.1f, 0.1f, 0.3f, 0.2f}}, std::nullopt},
      {"x1 of exactly 1.0 is inside", W, H, &rgba, {{0.9f, 0.5f, 1.0f, 0.6f}}, std::nullopt},
      {"narrow box on ink", W, H, &rgba, {{0.15f, 0.1f, 0.16f, 0.2f}}, std::nullopt},
      {"empty bitmap", 0, H, &none, {{0.1f, 0.1f, 0.3f, 0.2f}}, "Preview bitmap is empty"},
      {"buffer one byte too long",
       W,
       H,
       &longer,
       {{0.1f, 0.1f, 0.3f, 0.2f}},
       "Preview RGBA buffer does not match 100x100"},
      {"no boxes", W, H, &rgba, {}, "Expected highlight boxes for the searched term"},
      {"x0 of 1.0 is outside",
       W,
       H,
       &rgba,
       {{1.0f, 0.1f, 1.0f, 0.2f}},
       "Highlight box NormRect { x0: 1, y0: 0.1, x1: 1, y1: 0.2 } maps outside the 100x100 bitmap "
       "or has no area"},
      {"zero width", W, H, &rgba, {{0.2f, 0.1f, 0.2f, 0.2f}}, "Highlight box NormRect { x0: 0.2"},
      {"zero height", W, H, &rgba, {{0.1f, 0.2f, 0.3f, 0.2f}}, "Highlight box NormRect { x0: 0.1"},
      {"NaN fails", W, H, &rgba, {{NAN, 0.1f, 0.3f, 0.2f}}, "Highlight box NormRect { x0: nan"},
      {"blank paper",
       W,
       H,
       &rgba,
       {{0.1f, 0.1f, 0.3f, 0.2f}, {0.5f, 0.7f, 0.6f, 0.8f}},
       "Highlight box NormRect { x0: 0.5, y0: 0.7, x1: 0.6, y1: 0.8 } covers no ink: pixel rect "
       "50,70..60,79 has "
       "luminance 255.0 vs page 247."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto result = check_preview_highlights(row.w, row.h, *row.bytes, row.boxes);
    if (!row.failure) {
      EXPECT_EQ(result, std::nullopt);
    } else {
      // ASSERT stops the test here when no message came back, before the optional is read.
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(result->substr(0, row.failure->size()), *row.failure);
    }
  }
}

}  // namespace
}  // namespace marlpdf::cli
