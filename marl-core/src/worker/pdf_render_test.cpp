#include "worker/pdf_render.h"

#include <climits>

#include <gtest/gtest.h>

#include "testing/pdf_fixtures.h"
#include "testing/temp_dir.h"
#include "worker/pdf_test_env.h"

namespace marl_core::worker {
namespace {

struct SizeCase {
  const char* name;
  double width_pts, height_pts, scale;
  int width, height;
};

TEST(ScaledSize, RoundsEachSideAndKeepsItAtLeastOnePixel) {
  const SizeCase cases[] = {
      {"preview at 144 dpi capped at 800 px", 612, 792, preview_scale(612, 792, 144, 800), 618, 800},
      {"Letter at 150 dpi", 612, 792, 150.0 / 72, 1275, 1650},
      {"A4 capped at 2200 px", 595, 842, std::min(300.0 / 72, 2200.0 / 842), 1555, 2200},
      {"halves round away from zero", 1, 1, 2.5, 3, 3},
      {"a tiny page is still one pixel", 0.1, 0.1, 1, 1, 1},
      {"a zero scale is still one pixel", 612, 792, 0, 1, 1},
      {"too large for 32 bits saturates", 1e9, 10, 1e3, INT_MAX, 10000},
  };
  for (const auto& c : cases) {
    const PixelSize s = scaled_size(c.width_pts, c.height_pts, c.scale);
    EXPECT_EQ(s.width, c.width) << c.name;
    EXPECT_EQ(s.height, c.height) << c.name;
  }
}

TEST(PreviewScale, TakesTheSmallerOfDpiAndMaximumSide) {
  EXPECT_DOUBLE_EQ(preview_scale(612, 792, 144, 800), 800.0 / 792);
  EXPECT_DOUBLE_EQ(preview_scale(612, 792, 72, 5000), 1.0);
  EXPECT_DOUBLE_EQ(preview_scale(612, 792, 144, 0), 1.0 / 792);  // maximum side at least 1
  EXPECT_DOUBLE_EQ(preview_scale(0, 0, 144, 100), 2.0);           // page side at least 1
}

TEST(BitmapToRgb, ReadsEveryPixelFormatInRgbOrder) {
  const pdfium::Api& api = testing::pdfium().api();
  struct Case {
    int format;
    bool rgba_order;
    std::vector<std::uint8_t> pixel;
  };
  // ARGB 0xFFFF0000 is red; it is stored as B, G, R, A.
  const Case cases[] = {
      {pdfium::kBitmapBgra, false, {255, 0, 0}},
      {pdfium::kBitmapBgrx, false, {255, 0, 0}},
      {pdfium::kBitmapBgr, false, {255, 0, 0}},
      {pdfium::kBitmapBgra, true, {0, 0, 255}},  // bytes taken as R, G, B, A
  };
  for (const auto& c : cases) {
    auto bitmap = PdfBitmap::create(api, 5, 3, c.format);
    ASSERT_TRUE(bitmap);
    api.FPDFBitmap_FillRect(bitmap->handle(), 0, 0, 5, 3, 0xFFFF0000ul);
    auto rgb = bitmap_to_rgb(*bitmap, c.rgba_order);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->width, 5u);
    EXPECT_EQ(rgb->height, 3u);
    ASSERT_EQ(rgb->pixels.size(), 5u * 3 * 3);
    EXPECT_EQ(std::vector<std::uint8_t>(rgb->pixels.end() - 3, rgb->pixels.end()), c.pixel) << c.format;
  }
  auto gray = PdfBitmap::create(api, 4, 4, pdfium::kBitmapGray);
  ASSERT_TRUE(gray);
  api.FPDFBitmap_FillRect(gray->handle(), 0, 0, 4, 4, 0xFF808080ul);
  auto rgb = bitmap_to_rgb(*gray, false);
  ASSERT_TRUE(rgb);
  EXPECT_EQ(rgb->pixels[0], rgb->pixels[1]);
  EXPECT_EQ(rgb->pixels[1], rgb->pixels[2]);
  EXPECT_FALSE(PdfBitmap::create(api, 0, 10, pdfium::kBitmapBgra));  // no zero-sized bitmap
}

class RenderTest : public ::testing::Test {
 protected:
  PdfDocument open(const marl_testing::PageSpec& page) {
    marl_testing::DocSpec desc;
    desc.pages.push_back(page);
    return testing::open_test_pdf(marl_testing::write_pdf(dir_ / "r.pdf", desc));
  }
  marl_testing::TempDir dir_;
};

TEST_F(RenderTest, RendersOnWhiteAtExactlyTheAskedSize) {
  marl_testing::PageSpec page;
  page.images.push_back({0, 0, 306, 792, 16, 16, 0});  // left half: black and white squares
  auto doc = open(page);
  auto p = PdfPage::load(doc, 0);
  ASSERT_TRUE(p);
  auto r = render_page_rgba(doc, *p, PixelSize{61, 79});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->width, 61u);
  EXPECT_EQ(r->height, 79u);
  ASSERT_EQ(r->rgba.size(), 61u * 79 * 4);
  auto px = [&](int x, int y) { return &r->rgba[(static_cast<std::size_t>(y) * 61 + x) * 4]; };
  const std::uint8_t* right = px(55, 40);
  EXPECT_EQ(right[0], 255);
  EXPECT_EQ(right[3], 255);
  int dark = 0;
  for (int y = 0; y < 79; ++y) {
    for (int x = 0; x < 28; ++x) dark += px(x, y)[0] < 64;
  }
  EXPECT_GT(dark, 200);
}

TEST_F(RenderTest, AnImageTooLargeToSendIsRefused) {
  auto doc = open(marl_testing::text_page({"x"}));
  auto p = PdfPage::load(doc, 0);
  auto r = render_page_rgba(doc, *p, PixelSize{40000, 40000});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("too large"), std::string::npos);
}

struct BoxCase {
  const char* name;
  std::vector<std::string> terms;
  bool match_case;
  std::size_t boxes;
};

TEST_F(RenderTest, NativeBoxesMarkEachDistinctPlaceOfTheTerms) {
  auto doc = open(marl_testing::text_page({"Voltage regulator voltage", "Output voltage range"}));
  auto p = PdfPage::load(doc, 0);
  const BoxCase cases[] = {
      {"any case", {"voltage"}, false, 3},
      {"matching case", {"voltage"}, true, 2},
      {"the same word found by two terms counts once", {"voltage", "Voltage"}, false, 3},
      {"terms are trimmed", {"  range \t"}, false, 1},
      {"blank terms give nothing", {"", "   "}, false, 0},
      {"an absent word gives nothing", {"current"}, false, 0},
      {"a phrase", {"output voltage"}, false, 1},
  };
  const RenderPlacement at{0, 0, 612, 792, 0};
  for (const auto& c : cases) {
    auto boxes = find_native_boxes(*p, at, 612, 792, c.terms, c.match_case);
    EXPECT_EQ(boxes.size(), c.boxes) << c.name;
    for (const auto& b : boxes) {
      EXPECT_LT(b.x0, b.x1);
      EXPECT_LT(b.y0, b.y1);
      EXPECT_NEAR(b.y1, 72.0 / 792, 0.03 + 16.0 / 792) << c.name;
    }
  }
}

// A phrase found across a line break is boxed on both lines; a word
// hyphenated at the line end is found whole and boxed on both lines too.
TEST_F(RenderTest, NativeBoxesFollowATermOverALineEnd) {
  auto doc = open(marl_testing::text_page({"the input voltage", "range and the docu-", "mentation"}));
  auto p = PdfPage::load(doc, 0);
  const BoxCase cases[] = {
      {"a phrase over a line break", {"voltage range"}, false, 2},
      {"a phrase with two spaces", {"voltage  range"}, false, 2},
      {"a hyphenated word", {"documentation"}, false, 2},
      {"a phrase ending in a hyphenated word", {"the documentation"}, false, 2},
      {"the parts alone still match", {"docu"}, false, 1},
  };
  const RenderPlacement at{0, 0, 612, 792, 0};
  for (const auto& c : cases) {
    EXPECT_EQ(find_native_boxes(*p, at, 612, 792, c.terms, c.match_case).size(), c.boxes) << c.name;
  }
}

TEST_F(RenderTest, UnionQuadBoundsMapsPagePointsToPixels) {
  auto doc = open(marl_testing::PageSpec{});
  auto p = PdfPage::load(doc, 0);
  auto r = union_quad_bounds(*p, RenderPlacement{0, 0, 612, 792, 0}, 475, 600, 500, 625);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (PixelRect{475, 167, 500, 192}));
  auto doubled = union_quad_bounds(*p, RenderPlacement{0, 0, 1224, 1584, 0}, 475, 600, 500, 625);
  ASSERT_TRUE(doubled);
  EXPECT_EQ(*doubled, (PixelRect{950, 334, 1000, 384}));
}

}  // namespace
}  // namespace marl_core::worker
