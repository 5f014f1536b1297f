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
  auto doc = open(marl_testing::text_page(
      {"the input voltage", "range and the docu-", "mentation", "of a well-", "Known case"}));
  auto p = PdfPage::load(doc, 0);
  const BoxCase cases[] = {
      {"a capital after the line end: the parts are two words", {"wellKnown"}, false, 0},
      {"each found alone", {"Known"}, false, 1},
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

// Text of another size set close to a word is searched as the stored text
// holds it, a word apart: Helvetica "minus" at 5 pt is 13.335 pt wide.
TEST_F(RenderTest, NativeBoxesFindTextOfAnotherSizeAsAWordApart) {
  marl_testing::PageSpec page;
  page.texts = {{72, 700, 5, "minus"}, {72 + 13.335 + 1, 700, 10.5, "1 pt"}};
  auto doc = open(page);
  auto p = PdfPage::load(doc, 0);
  const BoxCase cases[] = {
      {"the phrase as stored, a box for each size", {"minus 1 pt"}, false, 2},
      {"the words run together", {"minus1"}, false, 0},
      {"the small word alone", {"minus"}, false, 1},
  };
  const RenderPlacement at{0, 0, 612, 792, 0};
  for (const auto& c : cases) {
    EXPECT_EQ(find_native_boxes(*p, at, 612, 792, c.terms, c.match_case).size(), c.boxes) << c.name;
  }
}

// The page is searched as the index reads it: a character beyond U+FFFF is
// one character (its two halves at two indices boxed together), found as
// typed or in the compatibility form the stored text holds (a mathematical
// letter as the plain letter), and a C1 control stands between words like a
// space.
TEST_F(RenderTest, NativeBoxesFindEveryCharacterAFontMapsTo) {
  using marl_testing::glyphs_of;
  marl_testing::PageSpec page;
  page.texts.push_back({.x = 72, .y = 700, .size = 12, .glyphs = glyphs_of("LaTeX2\U0001D700")});
  page.texts.push_back(
      {.x = 72, .y = 680, .size = 12, .glyphs = glyphs_of("avec\u00A0\U0001D44E\u2260")});
  page.texts.push_back({72, 660, 12, "subjects"});
  page.texts.push_back({.x = 130, .y = 660, .size = 12, .glyphs = {"\u0088"}});
  page.texts.push_back({150, 660, 12, "subjects"});
  auto doc = open(page);
  auto p = PdfPage::load(doc, 0);
  const BoxCase cases[] = {
      {"the letter as drawn", {"2\U0001D700"}, false, 1},
      {"the letter alone, at the end of the line", {"\U0001D700"}, false, 1},
      {"the letter as stored", {"latex2\u03B5"}, false, 1},
      {"a letter between others", {"\U0001D44E\u2260"}, false, 1},
      {"its plain form", {"a\u2260"}, false, 1},
      // One box per drawn run: the two words and the mark between them.
      {"words around a C1 control", {"subjects subjects"}, false, 3},
  };
  const RenderPlacement at{0, 0, 612, 792, 0};
  for (const auto& c : cases) {
    const auto boxes = find_native_boxes(*p, at, 612, 792, c.terms, c.match_case);
    EXPECT_EQ(boxes.size(), c.boxes) << c.name;
  }
  // The box of the lone letter covers its glyph, not half of it.
  const auto letter = find_native_boxes(*p, at, 612, 792, {"\U0001D700"}, false);
  const auto pair = find_native_boxes(*p, at, 612, 792, {"2\U0001D700"}, false);
  ASSERT_EQ(letter.size(), 1u);
  ASSERT_EQ(pair.size(), 1u);
  EXPECT_FLOAT_EQ(letter[0].x1, pair[0].x1);
  EXPECT_GT(letter[0].x1 - letter[0].x0, 4.0f / 612);
}

// A phrase of a Japanese font the PDF does not embed: PDFium has no outlines
// for its glyphs and no height for their line, which takes the height of
// the glyphs' cells; the phrase is boxed once, where it stands.
TEST_F(RenderTest, NativeBoxesOfGlyphsWithoutOutlines) {
  const std::string phrase = "\u6570\u5F0F\u3092\u5782\u76F4\u65B9\u5411\u306B\u63C3\u3048\u308B";
  marl_testing::PageSpec page;
  page.texts.push_back({.x = 100, .y = 700, .size = 14, .text = phrase, .japanese = true});
  page.texts.push_back({.x = 72,
                        .y = 680,
                        .size = 10,
                        .text = "\u884C\u5217\u3092\u51FA\u529B\u3059\u308B",
                        .japanese = true});
  auto doc = open(page);
  auto p = PdfPage::load(doc, 0);
  const RenderPlacement at{0, 0, 612, 792, 0};
  const auto boxes = find_native_boxes(*p, at, 612, 792, {phrase}, false);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NEAR(boxes[0].x0, 100 / 612.0, 0.003);
  if (testing::glyph_has_outline(*p, 0)) {
    // A font of this system stands in: the box ends on the last glyph's
    // outline, inside its cell.
    EXPECT_GT(boxes[0].x1, (100 + 10 * 14) / 612.0);
    EXPECT_LT(boxes[0].x1, (100 + 11 * 14) / 612.0 + 0.003);
  } else {
    EXPECT_NEAR(boxes[0].x1, (100 + 11 * 14) / 612.0, 0.003);
  }
  EXPECT_GT(boxes[0].y1 - boxes[0].y0, 10 / 792.0);
  EXPECT_EQ(find_native_boxes(*p, at, 612, 792, {"\u3092"}, false).size(), 2u)
      << "one on each line";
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
