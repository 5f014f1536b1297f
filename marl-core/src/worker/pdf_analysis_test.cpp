#include "worker/pdf_analysis.h"

#include <gtest/gtest.h>

#include "testing/pdf_fixtures.h"
#include "testing/temp_dir.h"
#include "worker/pdf_test_env.h"

namespace marl_core::worker {

using records::ExtractedPage;
using records::NormRect;
using records::PageRegions;
namespace {

using marl_testing::DocSpec;
using marl_testing::ImageBox;
using marl_testing::PageSpec;

// A picture given as fractions of a 600 x 800 point page, top-left origin.
ImageBox picture(double x0, double y0, double x1, double y1, int px_w = 300, int px_h = 200) {
  const double w = 600, h = 800;
  return ImageBox{x0 * w, (1 - y1) * h, (x1 - x0) * w, (y1 - y0) * h, px_w, px_h};
}

PageSpec page_with(std::vector<ImageBox> images) {
  PageSpec p;
  p.width = 600;
  p.height = 800;
  p.images = std::move(images);
  return p;
}

class AnalysisTest : public ::testing::Test {
 protected:
  PdfDocument open(const DocSpec& desc) {
    return testing::open_test_pdf(marl_testing::write_pdf(dir_ / ("a" + std::to_string(n_++) + ".pdf"), desc));
  }
  static std::vector<ExtractedPage> text_pages(std::size_t n) {
    std::vector<ExtractedPage> pages;
    for (std::size_t i = 0; i < n; ++i) {
      pages.push_back({static_cast<std::uint32_t>(i + 1), "Plenty of words on this page to keep it as text.", false});
    }
    return pages;
  }
  marl_testing::TempDir dir_;
  int n_ = 0;
};

TEST_F(AnalysisTest, PageObjectStatsLooksForOnePictureOverHalfThePage) {
  struct Case {
    const char* name;
    std::vector<ImageBox> images;
    bool expected;
  };
  const Case cases[] = {
      {"60% picture", {picture(0, 0, 0.6, 1)}, true},
      {"exactly half", {picture(0, 0, 1, 0.5)}, true},
      {"40% picture", {picture(0, 0, 0.4, 1)}, false},
      {"two 40% pictures are not one large one", {picture(0, 0, 0.4, 1), picture(0.5, 0, 0.9, 1)}, false},
      {"no picture", {}, false},
  };
  for (const auto& c : cases) {
    DocSpec desc;
    desc.pages.push_back(page_with(c.images));
    auto doc = open(desc);
    auto page = PdfPage::load(doc, 0);
    ASSERT_TRUE(page);
    EXPECT_EQ(page_object_stats(*page), c.expected) << c.name;
  }
}

// Bodies of a given number of word characters between a running header and
// footer.
std::string with_chrome(const std::string& body, int page) {
  return "ACME Motor Controller Datasheet\n" + body + "\nPage " + std::to_string(page) + " of 4";
}

TEST_F(AnalysisTest, AnalyzePageTextsJudgesBodiesWithoutTheirRunningLines) {
  const std::string chars18 = "abcdef ghijkl mnopqr";                              // 18
  const std::string chars35 = "abcdefghij klmnopqrst uvwxyzabcd efghi";           // 35
  const std::string chars41 = "abcdefghij klmnopqrst uvwxyzabcd efghijklmn opq";  // 41
  struct Case {
    const char* name;
    std::string body;
    std::vector<ImageBox> images;
    bool given;
    bool expected;
  };
  const Case cases[] = {
      {"18 word characters", chars18, {}, false, true},
      {"35 characters and a 60% picture", chars35, {picture(0, 0, 0.6, 1)}, false, true},
      {"35 characters and a 40% picture", chars35, {picture(0, 0, 0.4, 1)}, false, false},
      {"41 characters and a full-page picture", chars41, {picture(0, 0, 1, 1)}, false, false},
      {"already needing OCR", chars41, {}, true, true},
  };
  for (const auto& c : cases) {
    DocSpec desc;
    desc.pages.push_back(page_with(c.images));
    for (int i = 0; i < 3; ++i) desc.pages.push_back(page_with({}));
    auto doc = open(desc);
    std::vector<ExtractedPage> pages = {{1, with_chrome(c.body, 1), c.given}};
    for (std::uint32_t i = 2; i <= 4; ++i) {
      const std::string body = std::string(i, 'x') + " is a body with more than forty word characters in it";
      pages.push_back({i, with_chrome(body, static_cast<int>(i)), false});
    }
    analyze_page_texts(&doc, pages);
    EXPECT_EQ(pages[0].needs_ocr, c.expected) << c.name;
    EXPECT_FALSE(pages[1].needs_ocr) << c.name;
  }
}

TEST_F(AnalysisTest, AnalyzePageTextsLeavesDocumentsWithoutRunningLinesAlone) {
  // Three pages never have running lines, however much they repeat.
  std::vector<ExtractedPage> pages;
  for (std::uint32_t i = 1; i <= 3; ++i) pages.push_back({i, with_chrome("tiny", static_cast<int>(i)), false});
  analyze_page_texts(nullptr, pages);
  for (const auto& p : pages) EXPECT_FALSE(p.needs_ocr);
}

TEST_F(AnalysisTest, AnalyzePageTextsWithoutDocumentSkipsThePictureTest) {
  std::vector<ExtractedPage> pages;
  const std::string chars35 = "abcdefghij klmnopqrst uvwxyzabcd efghi";
  pages.push_back({1, with_chrome(chars35, 1), false});
  for (std::uint32_t i = 2; i <= 4; ++i) pages.push_back({i, with_chrome(std::string(i, 'y') + " word characters enough for a body of text here", static_cast<int>(i)), false});
  analyze_page_texts(nullptr, pages);
  EXPECT_FALSE(pages[0].needs_ocr);
}

struct RegionCase {
  const char* name;
  std::vector<std::vector<ImageBox>> pages;  // pictures per page
  std::vector<PageRegions> expected;
};

TEST_F(AnalysisTest, FindImageRegionsKeepsLargeUniquePicturesInsideTextPages) {
  const ImageBox logo = picture(0.25, 0.3, 0.75, 0.6);
  const ImageBox figure = picture(0.1, 0.3, 0.9, 0.7);
  const RegionCase cases[] = {
      {"a logo on every page gives nothing", {{logo}, {logo}, {logo}, {logo}}, {}},
      {"a picture on exactly two pages is read on both",
       {{figure}, {figure}, {}, {}},
       {{1, {{0.1f, 0.3f, 0.9f, 0.7f}}}, {2, {{0.1f, 0.3f, 0.9f, 0.7f}}}}},
      {"a picture drawn twice in one place counts once on its page",
       {{figure, figure}, {figure, figure}, {}, {}},
       {{1, {{0.1f, 0.3f, 0.9f, 0.7f}}}, {2, {{0.1f, 0.3f, 0.9f, 0.7f}}}}},
      {"top edge at 88% or lower gives nothing", {{picture(0, 0.88, 1, 1, 600, 200)}}, {}},
      {"bottom edge at 12% or higher gives nothing", {{picture(0, 0, 1, 0.12, 600, 200)}}, {}},
      {"from 10% to 21% of the height", {{picture(0, 0.1, 1, 0.21, 600, 200)}}, {{1, {{0, 0.1f, 1, 0.21f}}}}},
      {"two halves 0.005 apart merge and add their pixels",
       {{picture(0.1, 0.3, 0.5, 0.6, 200, 150), picture(0.505, 0.3, 0.9, 0.6, 200, 150)}},
       {{1, {{0.1f, 0.3f, 0.9f, 0.6f}}}}},
      {"one half alone is too few pixels", {{picture(0.1, 0.3, 0.5, 0.6, 200, 150)}}, {}},
      {"covering 10% of the page", {{picture(0.25, 0.0, 0.75, 0.2)}}, {{1, {{0.25f, 0.0f, 0.75f, 0.2f}}}}},
      {"covering 9% of the page", {{picture(0.25, 0.0, 0.7, 0.2)}}, {}},
  };
  for (const auto& c : cases) {
    DocSpec desc;
    for (const auto& imgs : c.pages) desc.pages.push_back(page_with(imgs));
    auto doc = open(desc);
    auto regions = find_image_regions_for_ocr(doc, text_pages(c.pages.size()));
    ASSERT_EQ(regions.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < regions.size(); ++i) {
      EXPECT_EQ(regions[i].page_num, c.expected[i].page_num) << c.name;
      ASSERT_EQ(regions[i].rects.size(), c.expected[i].rects.size()) << c.name;
      for (std::size_t k = 0; k < regions[i].rects.size(); ++k) {
        const NormRect& got = regions[i].rects[k];
        const NormRect& want = c.expected[i].rects[k];
        EXPECT_NEAR(got.x0, want.x0, 0.003) << c.name;
        EXPECT_NEAR(got.y0, want.y0, 0.003) << c.name;
        EXPECT_NEAR(got.x1, want.x1, 0.003) << c.name;
        EXPECT_NEAR(got.y1, want.y1, 0.003) << c.name;
      }
    }
  }
}

TEST_F(AnalysisTest, FindImageRegionsSkipsPagesThatGoToOcrWhole) {
  DocSpec desc;
  desc.pages.push_back(page_with({picture(0.1, 0.3, 0.9, 0.7)}));
  auto doc = open(desc);
  std::vector<ExtractedPage> pages = {{1, "", true}};
  EXPECT_TRUE(find_image_regions_for_ocr(doc, pages).empty());
}

TEST(RegionDpi, AimsTheLongerSideAt1600PixelsWithinTheLimits) {
  struct Case {
    const char* name;
    NormRect region;
    double min_dpi;
    double expected;
  };
  const Case cases[] = {
      {"a 2% square of A4 needs more than 300 dpi", {0.5f, 0.5f, 0.52f, 0.52f}, 100, 300},
      {"the whole A4 page at the 1600-pixel aim", {0, 0, 1, 1}, 100, 1600.0 / 842 * 72},
      {"the whole A4 page at a higher minimum", {0, 0, 1, 1}, 200, 200},
  };
  for (const auto& c : cases) EXPECT_NEAR(region_dpi(595, 842, c.region, c.min_dpi), c.expected, 1e-6) << c.name;
}

TEST_F(AnalysisTest, RegionCropsRenderThePictureAreaAndSkipThinRegions) {
  DocSpec desc;
  desc.pages.push_back(page_with({ImageBox{0, 400, 300, 400, 16, 16, 0}}));  // top-left quarter
  auto doc = open(desc);
  auto page = PdfPage::load(doc, 0);
  ASSERT_TRUE(page);
  const std::vector<NormRect> regions = {
      {0.0f, 0.0f, 0.5f, 0.5f},       // the picture
      {0.1f, 0.7f, 0.9f, 0.7001f},   // thinner than 8 pixels
      {0.5f, 0.5f, 1.0f, 1.0f},       // an empty quarter
  };
  auto crops = render_pages_step(regions, *page, 100);
  ASSERT_EQ(crops.size(), 2u);
  const RegionCrop& c = crops[0];
  EXPECT_NEAR(c.left, 0, 1e-6);
  EXPECT_NEAR(c.top, 0, 1e-6);
  EXPECT_NEAR(c.width, 0.5, 1e-3);
  EXPECT_NEAR(c.height, 0.5, 1e-3);
  // The region's longer side is 400 pt: rendered at 1600 / 400 * 72 = 288 dpi.
  EXPECT_EQ(c.image.width, 1200u);
  EXPECT_EQ(c.image.height, 1600u);
  std::size_t dark = 0;
  for (std::size_t i = 0; i < c.image.pixels.size(); i += 3) dark += c.image.pixels[i] < 64;
  EXPECT_GT(dark, c.image.pixels.size() / 3 / 4);
  const RegionCrop& empty = crops[1];
  EXPECT_NEAR(empty.left, 0.5, 1e-3);
  for (std::size_t i = 0; i < empty.image.pixels.size(); i += 997) EXPECT_EQ(empty.image.pixels[i], 255);
}

}  // namespace
}  // namespace marl_core::worker
