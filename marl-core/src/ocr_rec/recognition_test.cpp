/*
 * Tests line recognition in two layers: first the pure pieces (class table, sample normalisation,
 * CTC decoding, batch sizing, ordering, resampling) on small hand-made inputs, then whole readings
 * through the ONNX runtime. The second layer draws its own text crops with OpenCV, so the expected
 * strings and rough letter positions are known beforehand. Those tests share a fixture that skips
 * them when the OCR resources are not set up. Batching cannot be seen in the results, so it is
 * checked through the debug log, which a scoped capture collects.
 */
#include "ocr_rec/recognition.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <fstream>
#include <iterator>
#include <opencv2/imgproc.hpp>

#include "ocr_rec/proto_patch.h"
#include "runtime/logging.h"
#include "testing/ocr_resources.h"
#include "testing/temp_dir.h"

namespace marl_core::ocr_rec {
namespace {

// A failed parse is recorded as a test failure and gives an empty list, so the caller's comparison
// still runs instead of dereferencing an `expected` that holds no value.
std::vector<std::string> charset_of(std::string_view text) {
  auto r = parse_charset(text);
  EXPECT_TRUE(r);
  return r ? *r : std::vector<std::string>{};
}

TEST(Charset, ParsesDictionaryLines) {
  // Built by count: a "\0" literal converted to a string would end at its first byte and come out
  // empty, not as the one-byte blank entry.
  const std::string blank(1, '\0');
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> want;
  };
  // The position in the table is the class number, so a line that adds no entry moves the later
  // ones up: in "a\n\nb" the "b" is class 2, not 3. Blank and space are there even when the
  // dictionary is empty.
  const std::vector<Case> cases = {
      {"crlf lines", "a\r\nb\r\n", {blank, "a", "b", " "}},
      {"empty line in the middle", "a\n\nb", {blank, "a", "b", " "}},
      {"only the first character of a line", "ab\nc\n", {blank, "a", "c", " "}},
      {"multi-byte characters",
       "\xc3\xa9\n\xe4\xb8\xad\xe6\x96\x87\n",
       {blank, "\xc3\xa9", "\xe4\xb8\xad", " "}},
      {"empty dictionary", "", {blank, " "}},
      {"lone carriage return line", "\r\nx\n", {blank, "x", " "}},
  };
  for (const auto& c : cases) EXPECT_EQ(charset_of(c.text), c.want) << c.name;
}

TEST(Charset, NLinesGiveNPlusTwoEntriesAndBadUtf8Fails) {
  std::string text;
  // The characters run from '!' to 'z' and start again after 90 lines, so ten of them occur twice.
  // Duplicates must keep their own entries: 100 lines plus the blank and the space make 102.
  for (int i = 0; i < 100; ++i) text += static_cast<char>('!' + (i % 90)) + std::string("\n");
  EXPECT_EQ(charset_of(text).size(), 102u);
  EXPECT_FALSE(parse_charset("a\n\xff\n").has_value());
  EXPECT_FALSE(parse_charset("a\n\xed\xa0\x80\n").has_value());  // a surrogate
}

TEST(PixelLut, MapsBytesToMinusOneToOne) {
  const auto lut = make_pixel_lut();
  struct Case {
    int b;
    float want;
  };
  // No byte maps to exactly zero: 127 and 128 land 1/255 below and above it. The comparison allows
  // a few units in the last place, which covers single-precision rounding.
  const Case cases[] = {{0, -1.0f}, {255, 1.0f}, {128, 0.003921628f}, {127, -0.0039215684f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(lut[c.b], c.want) << c.b;
}

TEST(CtcDecode, FollowsTheBlankAndRepeatRules) {
  std::vector<std::string> charset = {std::string(1, '\0'), "a", "b", "c", "d", "e", "f", "g", " "};
  struct Case {
    const char* name;
    std::vector<std::int64_t> index;
    std::vector<float> value;
    std::string text;
    float confidence;
  };
  // Only the first step of a run counts towards the confidence. In the first case class 5 scores
  // 0.8, its repeat at 0.1 is dropped, and after the blank it is emitted again with 0.6, so the
  // mean is (0.8 + 0.6 + 0.4) / 3. The table has nine entries, which makes index 9 the first one
  // out of range: it emits nothing but ends the run, so the next 1 gives a second "a" and the mean
  // is (0.5 + 1.0) / 2.
  const std::vector<Case> cases = {
      {"blank separates repeats",
       {0, 5, 5, 0, 5, 7},
       {0.9f, 0.8f, 0.1f, 0.9f, 0.6f, 0.4f},
       "eeg",
       (0.8f + 0.6f + 0.4f) / 3},
      {"only blanks", {0, 0, 0}, {0.9f, 0.9f, 0.9f}, "", 0.0f},
      {"out of range index skipped but still previous",
       {1, 9, 1, 1},
       {0.5f, 0.5f, 1.0f, 0.2f},
       "aa",
       0.75f},
      {"negative index skipped the same way", {2, -1, 2}, {1.0f, 1.0f, 0.0f}, "bb", 0.5f},
      {"last entry is a space", {1, 8, 2}, {1.0f, 1.0f, 1.0f}, "a b", 1.0f},
      {"empty row", {}, {}, "", 0.0f},
  };
  for (const auto& c : cases) {
    auto r = ctc_decode_row(c.index, c.value, charset);
    EXPECT_EQ(r.text, c.text) << c.name;
    EXPECT_FLOAT_EQ(r.confidence, c.confidence) << c.name;
  }
}

TEST(CtcDecode, PlacesSpanEachCharactersRunInCropColumns) {
  const std::vector<std::string> charset = {std::string(1, '\0'), "a", "b", " "};
  // Steps: blank, a, a, blank, a, b, b, space, b; two crop columns per step.
  const std::vector<std::int64_t> index = {0, 1, 1, 0, 1, 2, 2, 3, 2};
  const std::vector<float> value(index.size(), 1.0f);
  const auto r = ctc_decode_row(index, value, charset, 2.0f);
  EXPECT_EQ(r.text, "aab b");
  // The first "a" is voted for by steps 1 and 2, so it covers steps [1, 3) and, at two columns a
  // step, columns 2 to 6. The blank at step 3 belongs to no character, which leaves the gap from 6
  // to 8. The space gets a place like any other character.
  const std::vector<CharPlace> want = {{0, 1, 2.0f, 6.0f},
                                       {1, 1, 8.0f, 10.0f},
                                       {2, 1, 10.0f, 14.0f},
                                       {3, 1, 14.0f, 16.0f},
                                       {4, 1, 16.0f, 18.0f}};
  EXPECT_EQ(r.places, want);
  // Without a step width the places are time steps.
  EXPECT_EQ(ctc_decode_row(index, value, charset).places[1], (CharPlace{1, 1, 4.0f, 5.0f}));
  // A character of several bytes takes its bytes in the text.
  const std::vector<std::string> wide = {std::string(1, '\0'), "\xe4\xb8\xad", "x"};
  const std::vector<std::int64_t> mixed = {1, 2};
  const auto m = ctc_decode_row(mixed, std::vector<float>(2, 1.0f), wide);
  // Offsets count bytes while columns count steps: the "x" starts at byte 3, after a three-byte
  // character, but at step 1.
  EXPECT_EQ(m.places, (std::vector<CharPlace>{{0, 3, 0.0f, 1.0f}, {3, 1, 1.0f, 2.0f}}));
}

TEST(Batching, WidthFollowsTheWidestCropAndTheDevice) {
  struct Case {
    std::uint32_t w, h;
    std::uint32_t cpu, gpu;
  };
  // The CPU takes the scaled width as it is between the limits of 320 and 3200, while the GPU
  // rounds it up to a coarser step (321 to 384, 1000 to 1024). The 0x0 crop has ratio 0 / max(0,
  // 1) = 0 and so gets the minimum width.
  const Case cases[] = {
      {100, 48, 320, 320}, {1000, 48, 1000, 1024}, {5000, 48, 3200, 3200},
      {321, 48, 321, 384}, {0, 0, 320, 320},
  };
  for (const auto& c : cases) {
    const float ratio[] = {crop_aspect_ratio(c.w, c.h)};
    EXPECT_EQ(batch_width(ratio, false), c.cpu) << c.w << "x" << c.h;
    EXPECT_EQ(batch_width(ratio, true), c.gpu) << c.w << "x" << c.h;
  }
  // 321 / 48 is exactly representable as a float, so scaling it back to 48 rows gives 321 again
  // with no rounding error to push the width up by one.
  EXPECT_FLOAT_EQ(crop_aspect_ratio(321, 48), 6.6875f);
  EXPECT_EQ(crop_target_width(321, 48, 321), 321u);
  EXPECT_EQ(crop_target_width(100, 48, 320), 100u);
  // Doubling 24 rows to 48 doubles the 50 columns too. A crop narrower than its batch keeps its
  // proportions, and only one that exceeds the batch width, as in the next check, is squeezed.
  EXPECT_EQ(crop_target_width(50, 24, 320), 100u);
  EXPECT_EQ(crop_target_width(5000, 48, 3200), 3200u);
}

TEST(Batching, OrderIsByAspectRatioAndStable) {
  // The ratios are 2, 10, 5 and 2; crops 0 and 3 tie and must keep their input order. Null pixels
  // are enough because the order depends on the sizes alone.
  std::vector<RgbView> crops = {
      {nullptr, 20, 10}, {nullptr, 100, 10}, {nullptr, 50, 10}, {nullptr, 40, 20}};
  EXPECT_EQ(recognition_order(crops), (std::vector<std::size_t>{0, 3, 2, 1}));
}

TEST(Resample, KeepsFlatColoursAndShrinksEdgesSmoothly) {
  RgbImage flat(30, 10);
  for (std::size_t i = 0; i < flat.pixels.size(); i += 3) {
    flat.pixels[i] = 200;
    flat.pixels[i + 1] = 100;
    flat.pixels[i + 2] = 7;
  }
  // Enlarges both ways, then shrinks the width while enlarging the height, then keeps the size.
  // Filter weights that did not add up to one would shift the flat values, and mixed-up channels
  // would show because the three differ.
  for (auto [w, h] : {std::pair{144u, 48u}, std::pair{10u, 48u}, std::pair{30u, 10u}}) {
    auto out = resample_linear(flat.view(), w, h);
    ASSERT_EQ(out.pixels.size(), std::size_t{w} * h * 3);
    for (std::size_t i = 0; i < out.pixels.size(); i += 3) {
      ASSERT_EQ(out.pixels[i], 200);
      ASSERT_EQ(out.pixels[i + 1], 100);
      ASSERT_EQ(out.pixels[i + 2], 7);
    }
  }
  // Left half black, right half white, shrunk by two: the middle sample mixes.
  RgbImage edge(4, 1);
  // The image starts zeroed, so the black half needs no writes.
  for (int x = 2; x < 4; ++x)
    for (int c = 0; c < 3; ++c) edge.pixels[x * 3 + c] = 255;
  auto out = resample_linear(edge.view(), 2, 1);
  // Averaging pixel pairs would give exactly 0 and 255. The strict bounds require each output
  // sample to take in some of the pixels across the edge as well.
  EXPECT_LT(out.pixels[0], out.pixels[3]);
  EXPECT_GT(out.pixels[0], 0);
  EXPECT_LT(out.pixels[3], 255);
  // An empty crop gives zero bytes of the asked size.
  EXPECT_EQ(resample_linear(RgbView{nullptr, 0, 0}, 0, 48).pixels.size(), 0u);
}

// ---- with the runtime --------------------------------------------------------

class LogCapture {
 public:
  // Adds a sink to the shared logger for the lifetime of this object. The sink keeps the last 64
  // messages, so older ones drop out. The sink list is changed without a lock: nothing else may
  // log through this logger during construction or destruction.
  LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)) {
    log_ = runtime::logger_for("marl_core::ocr_rec");
    log_->sinks().push_back(sink_);
    old_level_ = log_->level();
    log_->set_level(spdlog::level::debug);
  }
  ~LogCapture() {
    // Removes the last sink, which is this object's own only if captures end in reverse order of
    // their creation and nobody else has added one since.
    log_->sinks().pop_back();
    log_->set_level(old_level_);
  }
  std::vector<std::string> lines() { return sink_->last_formatted(); }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  std::shared_ptr<spdlog::logger> log_;
  spdlog::level::level_enum old_level_;
};

// Looks for a part of a line, because the formatted lines also carry the logger's prefix, such as
// time and level.
bool logged(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// Draws black text on white with a margin of 8 pixels on each side. `base` is the room below the
// baseline for letters like "g" and "p", which the text height leaves out; `putText` takes the
// baseline as its origin. All three channels are equal, so OpenCV's BGR order makes no difference.
RgbImage text_crop(const std::string& text, double scale = 1.0) {
  int base = 0;
  const auto size = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, scale, 2, &base);
  cv::Mat img(size.height + base + 16, size.width + 16, CV_8UC3, cv::Scalar(255, 255, 255));
  cv::putText(img, text, {8, size.height + 8}, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(0, 0, 0),
              2, cv::LINE_AA);
  RgbImage out(static_cast<std::uint32_t>(img.cols), static_cast<std::uint32_t>(img.rows));
  // One copy is enough because a freshly allocated Mat has no gaps between its rows, just like
  // RgbImage.
  std::memcpy(out.pixels.data(), img.data, out.pixels.size());
  return out;
}

class RealRecognizer : public ::testing::Test {
 protected:
  // A skip raised here keeps the test body from running, so the tests can rely on `dir_` being
  // set.
  void SetUp() override {
    marl_testing::use_ocr_resources();
    dir_ = marl_testing::ocr_resource_dir();
    if (dir_.empty()) GTEST_SKIP() << "no OCR resources set up";
  }
  std::filesystem::path dir_;
};

TEST_F(RealRecognizer, ReadsLinesInInputOrderWithBatchesOfFour) {
  auto model =
      check_recognition_model(dir_ / "models" / "pp-ocrv6_small_rec.onnx",
                              dir_ / "models" / "ppocrv6_dict.txt", 2, false, std::nullopt);
  ASSERT_TRUE(model) << model.error();
  // 6623 dictionary characters plus the blank and the trailing space.
  EXPECT_EQ(model->charset.size(), 6625u);
  EXPECT_EQ(model->charset.back(), " ");
  EXPECT_FALSE(model->input_name.empty());

  // The lengths are mixed on purpose of the check: crops are read by aspect ratio, so results left
  // in reading order would not match these texts by index.
  const std::vector<std::string> texts = {"Hello world", "OCR", "The quick brown fox jumps",
                                          "Page 12", "over the lazy dog"};
  std::vector<RgbImage> images;
  for (const auto& t : texts) images.push_back(text_crop(t));
  // The views only borrow the pixels, so `images` must stay alive until the call returns.
  std::vector<RgbView> views;
  for (const auto& i : images) views.push_back(i.view());
  LogCapture capture;
  auto result = recognize_text_crops(*model, views);
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(result->size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // A trailing space may be read after the last word; page OCR trims it.
    std::string text = (*result)[i].text;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    EXPECT_EQ(text, texts[i]);
    EXPECT_GT((*result)[i].confidence, 0.8f);
  }
  EXPECT_TRUE(logged(capture.lines(), "recognition: 2 batches"))
      << "five crops on the CPU: batches of 4 and 1";

  auto empty = recognize_text_crops(*model, {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_TRUE(logged(capture.lines(), "recognition: 0 batches"));
}

// Word breaks are found from where the model read each character, so the
// places must follow the letters across the crop, in the crop's own columns
// whatever it was resampled to.
TEST_F(RealRecognizer, PlacesFollowTheLettersAcrossTheCrop) {
  auto model =
      check_recognition_model(dir_ / "models" / "pp-ocrv6_small_rec.onnx",
                              dir_ / "models" / "ppocrv6_dict.txt", 2, false, std::nullopt);
  ASSERT_TRUE(model) << model.error();
  // Shrunk, kept and enlarged on their way to the model's 48 rows.
  const std::vector<RgbImage> images = {text_crop("Harbour walls", 1.6), text_crop("Harbour walls"),
                                        text_crop("Harbour walls", 0.6)};
  std::vector<RgbView> views;
  for (const auto& i : images) views.push_back(i.view());
  auto result = recognize_text_crops(*model, views);
  ASSERT_TRUE(result) << result.error();
  for (std::size_t i = 0; i < images.size(); ++i) {
    const auto& r = (*result)[i];
    const float w = static_cast<float>(images[i].width);
    // A prefix test, since a trailing space may follow. The text has 13 characters: "H" is place
    // 0, the space place 7 and the last "s" place 12.
    ASSERT_EQ(r.text.rfind("Harbour walls", 0), 0u) << r.text;
    ASSERT_GE(r.places.size(), 13u);
    // Each place must start at or after the end of the one before, so places may leave gaps but
    // never overlap.
    float previous = 0.0f;
    for (const auto& p : r.places) {
      EXPECT_LT(p.x0, p.x1);
      EXPECT_GE(p.x0, previous);
      EXPECT_LE(p.x1, w);
      previous = p.x1;
    }
    // "H" on the left, the space between the words, "s" on the right.
    EXPECT_LT(r.places[0].x1, 0.2f * w) << i;
    EXPECT_EQ(r.text.substr(r.places[7].offset, 1), " ");
    // With equally wide characters the middle of the eighth of 13 would lie at 7.5 / 13 = 0.58 of
    // the width; the tolerance covers real letter widths and margins.
    EXPECT_NEAR((r.places[7].x0 + r.places[7].x1) / 2.0f, 0.58f * w, 0.1f * w) << i;
    EXPECT_GT(r.places[12].x0, 0.8f * w) << i;
  }
}

TEST_F(RealRecognizer, BuildFailuresGiveTheirTexts) {
  marl_testing::TempDir tmp;
  const auto dict = dir_ / "models" / "ppocrv6_dict.txt";
  const auto unsupported = marl_testing::make_onnx_test_model("opset18", tmp.path());
  { std::ofstream(tmp / "garbage.onnx") << "not a model at all"; }
  struct Case {
    const char* name;
    std::filesystem::path model;
    std::filesystem::path dict;
    std::string want_part;
  };
  // Each case breaks one input only, so the error can be traced to it: the missing dictionary is
  // paired with the real model.
  const std::vector<Case> cases = {
      {"unsupported structure", unsupported, dict, "unsupported recognition model"},
      {"not protobuf", tmp / "garbage.onnx", dict, "unsupported recognition model"},
      {"missing model", tmp / "missing.onnx", dict, "No such file"},
      {"missing dictionary", dir_ / "models" / "pp-ocrv6_small_rec.onnx", tmp / "missing.txt",
       "No such file"},
  };
  for (const auto& c : cases) {
    auto r = check_recognition_model(c.model, c.dict, 1, false, std::nullopt);
    ASSERT_FALSE(r) << c.name;
    EXPECT_NE(r.error().find(c.want_part), std::string::npos) << c.name << ": " << r.error();
  }
}

TEST_F(RealRecognizer, OutputsOfTheWrongShapeFailTheCall) {
  marl_testing::TempDir tmp;
  struct Case {
    const char* kind;
    std::size_t crops;
    std::string message;
  };
  // The reader expects [batch, time steps]. The first model gives three dimensions, the second a
  // single row for two crops.
  const Case cases[] = {
      {"rank4", 1, "unexpected recognition output shape [1, 3, 320]"},
      {"first_row_only", 2, "recognition output [1, 144] is shorter than its batch"},
  };
  for (const auto& c : cases) {
    const auto path = marl_testing::make_onnx_test_model(c.kind, tmp.path());
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    auto patched = patch_recognition_graph(bytes);
    ASSERT_TRUE(patched) << c.kind;
    auto session =
        runtime::OrtSessionHandle::create_from_bytes(std::as_bytes(std::span(*patched)), {});
    ASSERT_TRUE(session) << session.error().message;
    // Put together by hand, because the session comes from patched bytes in memory. The input name
    // has to match the test graph's.
    RecognitionModel model{
        std::move(*session), "x", {std::string(1, '\0'), "a", " "}, make_pixel_lut(), false};
    std::vector<RgbImage> images(c.crops, RgbImage(100, 48));
    std::vector<RgbView> views;
    for (const auto& i : images) views.push_back(i.view());
    auto r = recognize_text_crops(model, views);
    ASSERT_FALSE(r) << c.kind;
    EXPECT_EQ(r.error(), c.message);
  }
}

}  // namespace
}  // namespace marl_core::ocr_rec
