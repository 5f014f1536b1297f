/*
 * Checks the steps of line reading on small hand-made data, then the whole path through
 * ocr_page_image with a real engine. The step tests feed region_crop_box, the two rotations,
 * keep_best_rotations and ocr_text_filter_step with values that can be worked out by hand, so they
 * need no models. The RealEngine tests share one CPU engine built once for the suite and are
 * skipped when there is none. They read a blank image, scanned pages and typeset layouts, and
 * judge the text by error rate or word recall. The last test changes flags of the shared engine,
 * so it must put them back.
 */
#include "worker/page_ocr.h"

#include <gtest/gtest.h>

#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>

#include "testing/ocr_resources.h"
#include "testing/scan_fixtures.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace marl_core::worker {
namespace {

using ocr_rec::RecognizedText;

TEST(RegionCropBox, ClipsDropsAndMarksTallRegions) {
  struct Case {
    const char* name;
    std::vector<std::array<float, 2>> points;
    bool kept;
    std::uint32_t x0, y0, w, h;
    bool tall;
  };
  // In the NaN case the two complete points, (10, 5) and (50, 25), already span the expected 40 x
  // 20 box.
  const std::vector<Case> cases = {
      {"plain box", {{10, 20}, {110, 20}, {110, 40}, {10, 40}}, true, 10, 20, 100, 20, false},
      {"3 pixels high is dropped",
       {{10, 20}, {110, 20}, {110, 23}, {10, 23}},
       false,
       0,
       0,
       0,
       0,
       false},
      {"4 pixels high is kept",
       {{10, 20}, {110, 20}, {110, 24}, {10, 24}},
       true,
       10,
       20,
       100,
       4,
       false},
      {"20 x 30 is tall", {{0, 0}, {20, 0}, {20, 30}, {0, 30}}, true, 0, 0, 20, 30, true},
      {"20 x 29 is not tall", {{0, 0}, {20, 0}, {20, 29}, {0, 29}}, true, 0, 0, 20, 29, false},
      {"beyond the image is clipped",
       {{-5, -7}, {250, -7}, {250, 120}, {-5, 120}},
       true,
       0,
       0,
       200,
       100,
       false},
      {"fractions widen outwards",
       {{10.5f, 20.2f}, {30.2f, 20.2f}, {30.2f, 40.7f}, {10.5f, 40.7f}},
       true,
       10,
       20,
       21,
       21,
       false},
      {"NaN coordinates are ignored",
       {{NAN, 5}, {10, 5}, {50, NAN}, {50, 25}},
       true,
       10,
       5,
       40,
       20,
       false},
      {"no points", {}, false, 0, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    auto box = region_crop_box(c.points, 200, 100);
    ASSERT_EQ(box.has_value(), c.kept) << c.name;
    // A dropped region has no box to compare; the zeros in those cases are only fillers.
    if (!box) continue;
    EXPECT_EQ(box->x0, c.x0) << c.name;
    EXPECT_EQ(box->y0, c.y0) << c.name;
    EXPECT_EQ(box->w, c.w) << c.name;
    EXPECT_EQ(box->h, c.h) << c.name;
    EXPECT_EQ(box->tall, c.tall) << c.name;
    // The fractions must stay within 0..1 even for the polygon that reaches beyond the image on
    // all four sides.
    for (float v : {box->rect.x0, box->rect.y0, box->rect.x1, box->rect.y1}) {
      EXPECT_GE(v, 0.0f) << c.name;
      EXPECT_LE(v, 1.0f) << c.name;
    }
  }
}

// The rows 0 1 2 / 3 4 5 must become 3 0 / 4 1 / 5 2 clockwise and 2 5 / 1 4 / 0 3
// counter-clockwise. The image is not square, so a turn that forgets to swap width and height
// shows up.
TEST(Rotation, QuarterTurnsMovePixelsAsExpected) {
  // 3 x 2 image, each pixel's R value its index.
  ocr_rec::RgbImage img(3, 2);
  for (int i = 0; i < 6; ++i) img.pixels[i * 3] = static_cast<std::uint8_t>(i);
  // Pixels lie row by row with three bytes each, so in a 2-wide image the R value of (1, 2) is at
  // (2 * 2 + 1) * 3 = 15.
  auto r = [](const ocr_rec::RgbImage& m, std::uint32_t x, std::uint32_t y) {
    return m.pixels[(y * m.width + x) * 3];
  };
  const auto cw = rotate_clockwise(img.view());
  ASSERT_EQ(cw.width, 2u);
  ASSERT_EQ(cw.height, 3u);
  // (x, y) -> (b - 1 - y, x) with b = 2.
  EXPECT_EQ(r(cw, 1, 0), 0);
  EXPECT_EQ(r(cw, 0, 0), 3);
  EXPECT_EQ(r(cw, 1, 2), 2);
  const auto ccw = rotate_counter_clockwise(img.view());
  ASSERT_EQ(ccw.width, 2u);
  ASSERT_EQ(ccw.height, 3u);
  // (x, y) -> (y, a - 1 - x) with a = 3.
  EXPECT_EQ(r(ccw, 0, 2), 0);
  EXPECT_EQ(r(ccw, 0, 0), 2);
  EXPECT_EQ(r(ccw, 1, 0), 5);
}

// With u = 2 and one tall crop (k = 0) at position 1, the readings compared are those at 1, 2 and
// 3. Position 0 is not tall and has to come through unchanged.
TEST(BestRotation, KeepsTheMostConfidentReadingAndShortens) {
  struct Case {
    const char* name;
    std::vector<RecognizedText> results;  // two upright, then cw and ccw of position 1
    std::string want_at_1;
  };
  const std::vector<Case> cases = {
      {"clockwise wins", {{"a", 0.9f}, {"up", 0.5f}, {"cw", 0.8f}, {"ccw", 0.7f}}, "cw"},
      {"counter-clockwise wins", {{"a", 0.9f}, {"up", 0.5f}, {"cw", 0.6f}, {"ccw", 0.7f}}, "ccw"},
      {"ties keep upright", {{"a", 0.9f}, {"up", 0.5f}, {"cw", 0.5f}, {"ccw", 0.5f}}, "up"},
      {"upright wins", {{"a", 0.9f}, {"up", 0.9f}, {"cw", 0.1f}, {"ccw", 0.2f}}, "up"},
  };
  // Taken by value because keep_best_rotations rewrites and shortens the list it is given.
  for (auto c : cases) {
    const std::size_t tall[] = {1};
    keep_best_rotations(c.results, 2, tall);
    ASSERT_EQ(c.results.size(), 2u) << c.name;
    EXPECT_EQ(c.results[0].text, "a") << c.name;
    EXPECT_EQ(c.results[1].text, c.want_at_1) << c.name;
  }
}

// Rectangles and readings are parallel lists, so a kept line must carry the rectangle of its own
// index: " padded " is reading 3 and comes out as the second line with rects[3].
TEST(TextFilter, KeepsConfidentNonBlankTrimmedLinesInOrder) {
  const std::vector<records::NormRect> rects = {{0, 0, 1, 0.1f},    {0, 0.1f, 1, 0.2f},
                                                {0, 0.2f, 1, 0.3f}, {0, 0.3f, 1, 0.4f},
                                                {0, 0.4f, 1, 0.5f}, {0, 0.5f, 1, 0.6f}};
  // The threshold is inclusive: 0.45 stays and 0.449 goes. A blank reading goes however confident
  // it is, and the multi-byte white space around "wide" must be trimmed as well as plain spaces.
  const std::vector<RecognizedText> results = {
      {"exactly at the threshold", 0.45f},
      {"just below", 0.449f},
      {"   ", 0.99f},
      {" padded ", 0.9f},
      {"\xe3\x80\x80wide\xc2\xa0", 0.9f},
      {"", 0.0f},
  };
  std::vector<OcrLine> lines;
  // The position lives here and not in the step, which moves it past each line it returns and past
  // those it skips; the loop ends when no further line qualifies.
  std::size_t next = 0;
  while (auto line = ocr_text_filter_step(rects, results, next)) lines.push_back(*line);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "exactly at the threshold");
  EXPECT_EQ(lines[0].rect, rects[0]);
  EXPECT_EQ(lines[1].text, "padded");
  EXPECT_EQ(lines[1].rect, rects[3]);
  EXPECT_EQ(lines[2].text, "wide");
}

// ---- with the real engine -----------------------------------------------------

class RealEngine : public ::testing::Test {
 protected:
  // Builds the engine once for all tests of the suite. Without a resource directory it returns
  // early and leaves engine_ null, which SetUp turns into skipped tests instead of failures.
  static void SetUpTestSuite() {
    marl_testing::use_ocr_resources();
    if (marl_testing::ocr_resource_dir().empty()) return;
    auto built = create_ocr_engine(marl_testing::ocr_resource_dir() / "models", OcrDevice::Cpu);
    ASSERT_TRUE(built) << built.error();
    engine_ = new OcrEngine(std::move(*built));
  }
  static void TearDownTestSuite() {
    delete engine_;
    engine_ = nullptr;
  }
  void SetUp() override {
    if (!engine_) GTEST_SKIP() << "no OCR resources set up";
  }
  // OpenCV decodes to BGR while the engine takes an RGB view, so the channels are swapped before
  // the copy.
  static ocr_rec::RgbImage load_rgb(const std::filesystem::path& png) {
    cv::Mat bgr = cv::imread(png.string(), cv::IMREAD_COLOR);
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    ocr_rec::RgbImage out(static_cast<std::uint32_t>(rgb.cols),
                          static_cast<std::uint32_t>(rgb.rows));
    // One copy is enough because cvtColor allocated `rgb` itself, so its rows follow each other
    // without padding.
    std::memcpy(out.pixels.data(), rgb.data, out.pixels.size());
    return out;
  }
  static OcrEngine* engine_;
};
OcrEngine* RealEngine::engine_ = nullptr;

// An image without text is a successful reading with an empty list, not an error.
TEST_F(RealEngine, BlankImageGivesNoLines) {
  ocr_rec::RgbImage white(400, 300);
  std::fill(white.pixels.begin(), white.pixels.end(), 255);
  auto lines = ocr_page_image(*engine_, white.view());
  ASSERT_TRUE(lines) << lines.error();
  EXPECT_TRUE(lines->empty());
}

TEST_F(RealEngine, ScannedPagesAreReadWithinThreePercentCharacterErrors) {
  marl_testing::TempDir dir;
  const auto fixture = marl_testing::make_scanned_pdf(dir.path());
  // Pages 2 and 3 (prose); the worker's end-to-end test reads pages 1 and 4
  // (prose and the table) through the whole request.
  for (std::size_t i : {1u, 2u}) {
    const auto image = load_rgb(fixture.pages[i].image);
    auto lines = ocr_page_image(*engine_, image.view());
    ASSERT_TRUE(lines) << lines.error();
    std::string text;
    for (const auto& l : *lines) {
      // Lines are joined by one space in the order returned, so lines read in the wrong order
      // raise the error rate as much as misread letters do.
      if (!text.empty()) text += ' ';
      text += l.text;
      EXPECT_LT(l.rect.x0, l.rect.x1);
      EXPECT_LT(l.rect.y0, l.rect.y1);
    }
    const double cer = marl_testing::character_error_rate(fixture.pages[i].text(), text);
    EXPECT_LE(cer, 0.03) << "page " << i + 1 << "\nexpected: " << fixture.pages[i].text()
                         << "\nread:     " << text;
  }
}

// Share of the expected words (split at white space, compared exactly) that
// the reading holds, counted with repetition.
double word_recall(const std::vector<std::string>& expected, const std::vector<std::string>& read) {
  // Counts how often each word was read, so that a reading can be used up only once.
  std::map<std::string, int> have;
  for (const auto& w : read) ++have[w];
  std::size_t found = 0;
  // Each match takes one reading away: expected "the the" against a single "the" finds 1 of 2, a
  // recall of 0.5. A word never read starts at 0 and does not count.
  for (const auto& w : expected)
    if (have[w]-- > 0) ++found;
  return expected.empty() ? 1.0 : static_cast<double>(found) / static_cast<double>(expected.size());
}

std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so a replacement that contains `from` is not
  // replaced again.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// Pages laid out the way real documents are, typeset in DejaVu, scanned at
// 150 dpi in grey and read with the engine. Every printed word must come back
// as a word of its own with a box of its own: where lines of neighbouring
// columns merge or spaces go missing, words run together and searches for
// them fail.
TEST_F(RealEngine, ReadsRealLayoutsWordByWord) {
  using marl_testing::ScanFace;
  using marl_testing::ScanText;
  const std::string fi = "\xef\xac\x81", fl = "\xef\xac\x82";  // the ligature characters
  const std::string prose =
      "Ladder logic has evolved from electrical wiring diagrams for relay control systems, "
      "and a rung of the diagram reads from the left rail to the right one. Each contact "
      "tests one input; each coil sets one output when the rung conducts.";
  // Wraps the prose to `width` and makes one run per line, each `leading` points below the last.
  // Two calls with the same y, width, size and leading therefore give columns whose lines sit at
  // equal heights.
  auto paragraph = [&](float x, float y, float width, float size, float leading) {
    std::vector<ScanText> runs;
    for (const auto& line : marl_testing::wrap_text(prose, ScanFace::Serif, size, width)) {
      runs.push_back({x, y, size, ScanFace::Serif, line});
      y += leading;
    }
    return runs;
  };
  struct Case {
    const char* name;
    std::vector<ScanText> runs;
    double min_recall;
    // Left at 0 and 0 the gutter check is off for the case.
    float gutter_x0 = 0, gutter_x1 = 0;  // points; no word box may reach across
  };
  std::vector<Case> cases;
  {
    // Two columns of 9-point text with a narrow gutter, lines side by side.
    auto left = paragraph(56, 90, 232, 9, 11);
    // The left column may reach 56 + 232 = 288 and the right one starts at 302, which leaves a
    // gutter of 14 points.
    auto right = paragraph(302, 90, 232, 9, 11);
    left.insert(left.end(), right.begin(), right.end());
    cases.push_back({"two columns", left, 0.97, 288, 302});
  }
  cases.push_back({"small print", paragraph(56, 90, 480, 7, 8.5f), 0.95});
  cases.push_back({"ligatures",
                   {{72, 90, 11, ScanFace::Serif,
                     "The " + fi + "rst " + fi + "le " + fl + "ows into the " + fi + "nal " + fl +
                         "ag " + fi + "eld of the form."}},
                   1.0});
  cases.push_back(
      {"a line of code",
       {{72, 90, 9, ScanFace::Mono, "for (int i = 0; i < count; ++i) total += weights[i];"},
        {72, 102, 9, ScanFace::Mono, "if (file_name.empty()) return std::nullopt;"}},
       0.9});

  for (const auto& c : cases) {
    marl_testing::TempDir dir;
    const auto scan = marl_testing::make_scanned_pages(dir.path(), {c.runs});
    const auto image = load_rgb(scan.pages[0].image);
    auto lines = ocr_page_image(*engine_, image.view());
    ASSERT_TRUE(lines) << c.name << ": " << lines.error();

    std::vector<std::string> read;
    std::string text;
    for (const auto& line : *lines) {
      EXPECT_EQ(split_words(line.text).size(), line.words.size()) << c.name << ": " << line.text;
      // Starts anew for each line: boxes within a line must run from left to right without
      // overlap, but the next line may begin further left.
      float previous_x1 = 0.0f;
      for (const auto& word : line.words) {
        read.push_back(word.text);
        EXPECT_EQ(word.text.find(' '), std::string::npos) << c.name;
        EXPECT_LT(word.rect.x0, word.rect.x1) << c.name << ": " << word.text;
        EXPECT_LT(word.rect.y0, word.rect.y1) << c.name << ": " << word.text;
        EXPECT_GE(word.rect.x0, previous_x1) << c.name << ": boxes overlap at " << word.text;
        previous_x1 = word.rect.x1;
        if (c.gutter_x1 > c.gutter_x0) {
          // Word boxes are fractions of the page while the gutter is in points, so they are scaled
          // by the A4 width first. A word fails when it starts left of 288 and ends right of 302.
          const float page_w = 595.276f;
          EXPECT_FALSE(word.rect.x0 * page_w < c.gutter_x0 && word.rect.x1 * page_w > c.gutter_x1)
              << c.name << ": \"" << word.text << "\" reaches across the gutter";
        }
      }
      text += line.text + "\n";
    }
    std::vector<std::string> expected;
    // The printed ligature characters are spelled out as two letters before comparing, since the
    // reading is expected to hold plain "fi" and "fl".
    for (const auto& line : scan.pages[0].lines)
      for (auto& w : split_words(replace_all(replace_all(line, fi, "fi"), fl, "fl")))
        expected.push_back(w);
    EXPECT_GE(word_recall(expected, read), c.min_recall) << c.name << " read:\n" << text;
  }
}

// An engine flagged as running on the GPU (here: the CPU session with the
// GPU's batching of 16 padded slots) confirms itself on its first good page
// and removes the attempt file then, and only then.
TEST_F(RealEngine, FirstGoodPageOnTheGpuRemovesTheAttemptFileOnce) {
  marl_testing::TempDir home;
  marl_testing::ScopedEnv env;
  // Set before gpu_attempts_path is asked, so that the attempt file of this test belongs in the
  // temporary directory.
  env.set("XDG_DATA_HOME", home.path().string());
  const auto path = gpu_attempts_path();
  ASSERT_TRUE(path);
  write_gpu_attempts(*path, 1);

  ocr_rec::RgbImage image(600, 200);
  std::fill(image.pixels.begin(), image.pixels.end(), 255);
  // The matrix wraps the pixel buffer without copying it, so putText draws straight into `image`.
  // Black on white looks the same in BGR and RGB.
  cv::Mat mat(200, 600, CV_8UC3, image.pixels.data());
  cv::putText(mat, "Harbour walls", {20, 80}, cv::FONT_HERSHEY_SIMPLEX, 1.2, cv::Scalar(0, 0, 0), 2,
              cv::LINE_AA);
  cv::putText(mat, "Tide tables", {20, 160}, cv::FONT_HERSHEY_SIMPLEX, 1.2, cv::Scalar(0, 0, 0), 2,
              cv::LINE_AA);

  engine_->recognizer.on_gpu = true;
  engine_->gpu_confirmed = false;
  auto first = ocr_page_image(*engine_, image.view());
  // Noted now, because the file is written again before the second page.
  const bool removed = !std::filesystem::exists(*path);
  write_gpu_attempts(*path, 1);
  auto second = ocr_page_image(*engine_, image.view());
  // The flags go back before the first ASSERT: a failing ASSERT leaves the test at once, and later
  // tests would get an engine still marked as on the GPU.
  engine_->recognizer.on_gpu = false;
  engine_->gpu_confirmed = false;

  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(removed);
  EXPECT_TRUE(std::filesystem::exists(*path)) << "a confirmed engine leaves the file alone";
  ASSERT_EQ(first->size(), 2u);
  EXPECT_EQ((*first)[0].text, "Harbour walls");
  EXPECT_EQ((*first)[1].text, "Tide tables");
  EXPECT_EQ(*first, *second);
}

}  // namespace
}  // namespace marl_core::worker
