// Figure detection: the layout detector's pre- and post-processing on a
// generated model of the PP-DocLayout export form, and the Figures request
// end to end in a real "marlpdf --worker" child on PDFs the test writes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/embed_models.h"
#include "testing/ocr_resources.h"
#include "testing/pdf_fixtures.h"
#include "testing/scan_fixtures.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "worker/figures.h"
#include "worker/figures_layout.h"
#include "worker/protocol.h"
#include "worker/worker_process.h"

namespace marl_core::worker {

using records::FigureBox;
using records::FigurePageRequest;
using records::NormRect;
using records::OcrWordBox;
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Factor cases come out as 612x792 scaled to a longest side of 800: 792 becomes 800 and 612 * 800
// / 792 = 618.2 becomes 618. The 100x100 page stops at 4/3 of its size, 133, instead of being
// blown up to the side limit. The OCR limits scale the same 612x792 page by 2.0833, giving
// 1275x1650.
TEST(FigureRenderSize, FollowsTheLongestSideAndTheScaleCap) {
  struct Case {
    double w, h, side, scale;
    int want_w, want_h;
  };
  // The last two rows hold the lower bound: a 0.5 point page scales to 0.67 and still gets one
  // pixel per side, and a NaN width also ends as 1 while the height is scaled as usual (600 * 4 /
  // 3 = 800). A size of 0 or a NaN turned into an integer would leave the renderer without a
  // usable bitmap size.
  const Case cases[] = {
      {612, 792, kDetectMaxSide, kDetectMaxScale, 618, 800},
      {100, 100, kDetectMaxSide, kDetectMaxScale, 133, 133},
      {612, 792, kOcrMaxSide, kOcrMaxScale, 1275, 1650},
      {0.5, 0.5, kDetectMaxSide, kDetectMaxScale, 1, 1},
      {std::nan(""), 600, kDetectMaxSide, kDetectMaxScale, 1, 800},
  };
  for (const auto& c : cases) {
    const auto s = figure_render_size(c.w, c.h, c.side, c.scale);
    EXPECT_EQ(s.width, c.want_w) << c.w << "x" << c.h;
    EXPECT_EQ(s.height, c.want_h) << c.w << "x" << c.h;
  }
}

// Rows are written flat, six floats per region: class id, score, x0, y0, x1, y1. As used here,
// class 1 is "image", 8 is "table" and 18 is "chart".
TEST(LayoutRegions, ScoreCutLabelsOverlapAndLimit) {
  struct Case {
    const char* name;
    std::vector<float> rows;
    std::vector<std::string> labels;  // in the order returned
  };
  // Suppression compares the intersection with the union inside one class. In
  // same_class_overlap_suppressed the second box covers 95 * 95 = 9025 of a union of 10000, about
  // 0.9, so the lower score goes. In small_overlap_kept the boxes share 40 * 100 = 4000 of a union
  // of 16000, 0.25, so both stay. A score of exactly 0.45 passes the cut, and a NaN in either the
  // score or a coordinate drops the row.
  const std::vector<Case> cases = {
      {"score_cut", {8, 0.45F, 0, 0, 10, 10, 18, 0.4499F, 20, 20, 30, 30}, {"table"}},
      {"unknown_class", {23, 0.9F, 0, 0, 10, 10, -1, 0.9F, 0, 0, 10, 10, 1, 0.9F, 0, 0, 5, 5}, {"image"}},
      {"best_first", {8, 0.5F, 0, 0, 10, 10, 18, 0.9F, 50, 50, 60, 60}, {"chart", "table"}},
      {"same_class_overlap_suppressed", {8, 0.9F, 0, 0, 100, 100, 8, 0.8F, 5, 5, 100, 100}, {"table"}},
      {"other_class_overlap_kept", {8, 0.9F, 0, 0, 100, 100, 18, 0.8F, 5, 5, 100, 100}, {"table", "chart"}},
      {"small_overlap_kept", {8, 0.9F, 0, 0, 100, 100, 8, 0.8F, 60, 0, 160, 100}, {"table", "table"}},
      {"nan_dropped", {8, std::nanf(""), 0, 0, 1, 1, 8, 0.9F, std::nanf(""), 0, 1, 1}, {}},
  };
  for (const auto& c : cases) {
    const auto regions = select_layout_regions(c.rows, 200, 200);
    std::vector<std::string> got;
    for (const auto& r : regions) got.push_back(r.label);
    EXPECT_EQ(got, c.labels) << c.name;
  }
  // At most 100 regions; boxes clipped to the image and their corners ordered.
  std::vector<float> many;
  // Scores rise with i, so the best row comes last in the input. The x corners are given in the
  // wrong order (x + 10 before x), and y runs from -5 to 3000 on an image 800 high.
  for (int i = 0; i < 150; ++i) {
    const float x = static_cast<float>(i) * 20;
    many.insert(many.end(), {1, 0.5F + static_cast<float>(i) * 0.001F, x + 10, -5, x, 3000});
  }
  const auto regions = select_layout_regions(many, 1000, 800);
  // Rows 149 down to 50 survive the limit. From i = 50 on, x is at least 1000, the image width, so
  // these boxes are clipped to zero width. That such boxes neither disappear nor suppress one
  // another is part of what the count of 100 checks.
  ASSERT_EQ(regions.size(), 100U);
  EXPECT_FLOAT_EQ(regions[0].score, 0.5F + 149 * 0.001F);
  // The last region kept is i = 50: x runs from 1000 to 1010, both clipped to 1000, and y is
  // clipped to 0..800. Corners go top left, top right, bottom right, bottom left.
  EXPECT_THAT(regions.back().outline,
              ElementsAre(std::pair{1000.0F, 0.0F}, std::pair{1000.0F, 0.0F}, std::pair{1000.0F, 800.0F},
                          std::pair{1000.0F, 800.0F}));
  // With 23 names the valid class ids are 0 to 22, which is why id 23 counts as unknown in the
  // table above.
  EXPECT_EQ(layout_labels().size(), 23U);
}

// Three bytes per pixel, rows without padding. Widening w to size_t first keeps the product from
// wrapping in 32 bits.
RgbImage flat_image(std::uint32_t w, std::uint32_t h, std::uint8_t value) {
  return RgbImage{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 3, value)};
}

// Runs load and detect against a real ONNX Runtime with a small generated model. The image is
// 960x240 on purpose of the check: its two sides need different factors to get back from the
// 480x480 input, so swapped or shared factors would show in the table's corners.
TEST(LayoutDetector, FeedsTheImageAndMapsBoxesBackToItsPixels) {
  marl_testing::use_ocr_resources();
  if (marl_testing::ocr_resource_dir().empty()) GTEST_SKIP() << "no ONNX Runtime set up";
  marl_testing::TempDir dir;
  marl_testing::write_layout_test_model(dir.path() / "layout.onnx");
  auto detector = LayoutDetector::load(dir.path() / "layout.onnx", 1);
  ASSERT_TRUE(detector.has_value()) << detector.error();

  struct Case {
    std::uint8_t value;
    std::vector<std::string> labels;
  };
  // White reads as 1.0 (kept), black as 0 (cut); the text row is reported
  // too (the worker drops it by label).
  for (const auto& c : {Case{255, {"image", "text", "table", "chart"}}, Case{0, {"text", "table", "chart"}}}) {
    auto regions = detector->detect(flat_image(960, 240, c.value));
    ASSERT_TRUE(regions.has_value()) << regions.error();
    std::vector<std::string> got;
    for (const auto& r : *regions) got.push_back(r.label);
    EXPECT_EQ(got, c.labels) << int(c.value);
    for (const auto& r : *regions) {
      if (r.label != "table") continue;
      // (48, 48)-(240, 240) in input pixels; the image is twice as wide and
      // half as tall as the input.
      EXPECT_THAT(r.outline, ElementsAre(std::pair{96.0F, 24.0F}, std::pair{480.0F, 24.0F},
                                         std::pair{480.0F, 120.0F}, std::pair{96.0F, 120.0F}));
      EXPECT_FLOAT_EQ(r.score, 0.9F);
    }
  }
}

// ---------------------------------------------------- the Figures request --

const fs::path kWorkerExe = MARL_BINARY_DIR "/marlpdf";

// Gives a test its own home and resource folder and a worker child that starts with the first
// call(). A test can therefore still add the layout model after SetUp and before the child exists.
// GTEST_SKIP leaves SetUp at once and the test body is not run.
class FiguresRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = marl_testing::ocr_resource_dir();
    if (source_.empty() || !fs::exists(source_ / "libpdfium.so")) GTEST_SKIP() << "no native resources set up";
    if (!fs::exists(kWorkerExe)) GTEST_SKIP() << "marlpdf is not built";
    resources_ = home_.path() / "resources";
    fs::create_directories(resources_ / "models");
    // Links instead of copies: the private folder shows the set-up libraries and models, and a
    // test can add files next to them without changing the source folder.
    for (const char* lib : {"libpdfium.so", "libonnxruntime.so.1"}) fs::create_symlink(source_ / lib, resources_ / lib);
    for (const auto& e : fs::directory_iterator(source_ / "models")) {
      fs::create_symlink(e.path(), resources_ / "models" / e.path().filename());
    }
    // These have to be set before the first call(), as the worker is spawned there. Data and
    // configuration then land below home_, including the GPU attempt count, which is consulted
    // because the override is unset.
    env_.set("XDG_DATA_HOME", (home_.path() / "data").string());
    env_.set("XDG_CONFIG_HOME", (home_.path() / "config").string());
    env_.set("HOME", home_.path().string());
    env_.set("MARLPDF_RESOURCE_DIR", resources_.string());
    env_.unset("MARLPDF_OCR_GPU");
  }

  // Sends one request to the worker, starting it on first use and keeping it for later calls.
  // Failures are recorded with EXPECT, since ASSERT cannot be used in a function that returns a
  // value; the caller then gets a default-constructed response and fails on the reply kind it
  // expects.
  WorkerResponse call(const WorkerRequest& req) {
    if (!worker_) {
      auto w = spawn_worker_process(kWorkerExe);
      EXPECT_TRUE(w);
      if (!w) return WorkerResponse{};
      worker_ = std::move(*w);
    }
    auto reply = call_worker(*worker_, encode_worker_request(req), std::chrono::seconds(60));
    // error() may be called only when there is no value, hence the condition inside the message.
    EXPECT_TRUE(reply) << (reply ? "" : reply.error());
    return reply ? std::move(*reply) : WorkerResponse{};
  }

  // Writes the generated model under the file name the worker looks for. Call it before the first
  // call().
  void install_model() { marl_testing::write_layout_test_model(resources_ / "models" / kLayoutModelFile); }

  fs::path source_, resources_;
  marl_testing::TempDir home_;
  marl_testing::ScopedEnv env_;
  // Declared last, so it is destroyed first, while the environment and the temporary folder still
  // exist.
  std::unique_ptr<WorkerProcess> worker_;
};

// install_model is not called here. The last true marks the error as transient, which tells
// callers to treat it as something to retry later and not as a verdict on the PDF.
TEST_F(FiguresRequest, WithoutTheModelTheReplyIsATransientError) {
  const auto pdf = marl_testing::write_pdf(home_.path() / "a.pdf", {{marl_testing::image_page()}, {}, {}, false});
  const auto reply = call(request::Figures{pdf, {FigurePageRequest{1, true, true, {}}}});
  EXPECT_EQ(std::get<response::Error>(reply), (response::Error{"layout model missing", false, true}));
}

// One document holds a page per case, and pairs of cases sit on both sides of a limit: 39 against
// 40 vector paths, and an image of 100 * 96 = 9600 against 100 * 97 = 9700 square units. The
// multiline flag alone sends a page of plain text to the detector.
TEST_F(FiguresRequest, PreCheckDecidesWhichPagesGoToTheDetector) {
  install_model();
  auto image_of = [](double w, double h) {
    marl_testing::PageSpec p;
    p.images.push_back(marl_testing::ImageBox{100, 100, w, h});
    return p;
  };
  auto paths = [](int n) {
    marl_testing::PageSpec p;
    p.vector_paths = n;
    return p;
  };
  struct Case {
    const char* name;
    marl_testing::PageSpec page;
    bool multiline;
    bool detected;
  };
  const std::vector<Case> cases = {
      {"text_only", marl_testing::text_page({"Only words here."}), false, false},
      {"text_only_multiline_context", marl_testing::text_page({"Only words here."}), true, true},
      {"39_paths", paths(39), false, false},
      {"40_paths", paths(40), false, true},
      {"image_100x97", image_of(100, 97), false, true},
      {"image_100x96", image_of(100, 96), false, false},
  };
  marl_testing::DocSpec doc;
  for (const auto& c : cases) doc.pages.push_back(c.page);
  const auto pdf = marl_testing::write_pdf(home_.path() / "pages.pdf", doc);
  std::vector<FigurePageRequest> pages;
  // Page numbers start at 1. This entry and the one after the loop (page 7 of 6) set the flag that
  // would send a real page to the detector, so only their numbers can be the reason they are
  // missing from the reply.
  pages.push_back(FigurePageRequest{0, true, true, {}});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    pages.push_back(FigurePageRequest{static_cast<std::uint32_t>(i + 1), cases[i].multiline, false, {}});
  }
  pages.push_back(FigurePageRequest{static_cast<std::uint32_t>(cases.size() + 1), true, true, {}});
  const auto reply = call(request::Figures{pdf, pages});
  const auto* figures = std::get_if<response::Figures>(&reply);
  // The pointer refers into reply, so reply has to outlive its use. It is null when the worker
  // answered with another kind, such as Error.
  ASSERT_NE(figures, nullptr);
  // Page 0 and the page past the end have no entry.
  ASSERT_EQ(figures->pages.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& entry = figures->pages[i];
    EXPECT_EQ(entry.page_num, i + 1);
    std::vector<std::string> labels;
    for (const auto& b : entry.boxes) labels.push_back(b.label);
    if (cases[i].detected) {
      // Kept labels only: the text row goes; the image row depends on the
      // page's brightness (a white page is kept).
      EXPECT_THAT(labels, ::testing::IsSupersetOf({"table", "chart"})) << cases[i].name;
      EXPECT_THAT(labels, ::testing::Not(::testing::Contains("text"))) << cases[i].name;
    } else {
      EXPECT_TRUE(labels.empty()) << cases[i].name;
    }
  }
}

// The request brings the words itself, and both flags are false. The 40 vector paths are what gets
// the page past the pre-check.
TEST_F(FiguresRequest, RegionTextComesFromTheWordsInside) {
  install_model();
  marl_testing::PageSpec page;
  page.vector_paths = 40;
  const auto pdf = marl_testing::write_pdf(home_.path() / "words.pdf", {{page}, {}, {}, false});
  // The table lies at (0.1, 0.1)-(0.5, 0.5) of the page (48..240 of 480).
  std::vector<OcrWordBox> words = {
      {"Revenue", NormRect{0.15F, 0.15F, 0.25F, 0.18F}},
      {"2024", NormRect{0.30F, 0.15F, 0.40F, 0.18F}},
      {std::string(2000, 'x'), NormRect{0.15F, 0.22F, 0.25F, 0.25F}},
      {"outside", NormRect{0.80F, 0.80F, 0.90F, 0.85F}},
  };
  const auto reply = call(request::Figures{pdf, {FigurePageRequest{1, false, false, words}}});
  const auto* figures = std::get_if<response::Figures>(&reply);
  ASSERT_NE(figures, nullptr);
  ASSERT_EQ(figures->pages.size(), 1U);
  const FigureBox* table = nullptr;
  for (const auto& b : figures->pages[0].boxes) {
    if (b.label == "table") table = &b;
  }
  ASSERT_NE(table, nullptr);
  // The tolerance leaves room for the rounding to whole pixels when the page is rendered.
  EXPECT_NEAR(table->rect.x0, 0.1, 0.01);
  EXPECT_NEAR(table->rect.y0, 0.1, 0.01);
  EXPECT_NEAR(table->rect.x1, 0.5, 0.01);
  EXPECT_NEAR(table->rect.y1, 0.5, 0.01);
  EXPECT_FLOAT_EQ(table->score, 0.9F);
  // Cut at 1500 characters before the word the cut falls in: no piece of
  // the long word is left to be searched.
  EXPECT_EQ(table->text, "Revenue 2024");
}

// An image with almost no words on a page with a text layer is read by OCR;
// two columns of text inside it read one after the other, as a page's OCR
// text does. (The test model reports an image over the whole of a white
// page.)
TEST_F(FiguresRequest, ColumnsInsideAnImageReadOneAfterTheOther) {
  install_model();
  const auto scan = marl_testing::make_two_column_scan(home_.path());
  // The word list is empty, so the text of the image region cannot come from the request.
  const auto reply =
      call(request::Figures{scan.scanned_pdf, {FigurePageRequest{1, true, true, {}}}});
  const auto* figures = std::get_if<response::Figures>(&reply);
  ASSERT_NE(figures, nullptr);
  ASSERT_EQ(figures->pages.size(), 1U);
  const FigureBox* image = nullptr;
  for (const auto& b : figures->pages[0].boxes) {
    if (b.label == "image") image = &b;
  }
  ASSERT_NE(image, nullptr);
  const std::string expected = scan.pages[0].text();
  // Reading straight across both columns would mix their lines and push the error rate far above 3
  // percent, while a few misread characters still pass.
  EXPECT_LE(marl_testing::character_error_rate(expected, image->text), 0.03)
      << "expected: " << expected << "\nread:     " << image->text;
}

}  // namespace
}  // namespace marl_core::worker
