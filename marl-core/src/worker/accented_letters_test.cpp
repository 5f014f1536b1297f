// Letters drawn as a bare letter and a separate accent glyph, on generated
// pages and, where Debian's TeX documentation is installed, on the page the
// fault was seen on: every reader of a page's characters takes the pair as
// the composed letter.

#include "worker/accented_letters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "layout/word_text.h"
#include "testing/pdf_fixtures.h"
#include "testing/temp_dir.h"
#include "testing/texlive_docs.h"
#include "worker/pdf_render.h"
#include "worker/pdf_test_env.h"
#include "worker/pdf_text_extractor.h"
#include "worker/pdf_words.h"

namespace marl_core::worker {
namespace {

constexpr const char* kLines =
    "Rainer Sch\u00f6pf\ngar\u00e7on\nje\u015bli\ncaf\u00e9\nalone \u00a8 and o\u00a8 beside\n"
    "pro\u015bba\nF\u00fcr ausl\u00e4ndische\n\u00fcberpr\u00fcfen";

// PDFium's line breaks are "\r\n", and a line may end in a space it
// generated.
std::string plain_lines(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
  std::string out;
  for (char c : s) {
    if (c == '\n') {
      while (!out.empty() && out.back() == ' ') out.pop_back();
    }
    out.push_back(c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::vector<std::size_t> all_of(const std::vector<records::OcrWordBox>& words) {
  std::vector<std::size_t> all(words.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  return all;
}

class AccentsApart : public ::testing::Test {
 protected:
  void SetUp() override {
    marl_testing::DocSpec desc;
    desc.pages.push_back(marl_testing::accents_apart_page());
    doc_.emplace(testing::open_test_pdf(marl_testing::write_pdf(dir_ / "accents.pdf", desc)));
    page_ = PdfPage::load(*doc_, 0);
    ASSERT_TRUE(page_);
  }
  marl_testing::TempDir dir_;
  std::optional<PdfDocument> doc_;
  std::unique_ptr<PdfPage> page_;
};

// The page's text as stored: by the line reader and by PDFium's own layout
// (the second look at pages that need it).
TEST_F(AccentsApart, ThePageTextHoldsTheComposedLetters) {
  EXPECT_EQ(read_page_text(*page_).text, kLines);
  auto text = PdfTextPage::load(*page_);
  ASSERT_TRUE(text);
  EXPECT_EQ(plain_lines(composed_page_text(*text)), kLines);
}

// Words, and a selection's copy built from them: the letter with its accent
// is one character of its word, boxed with the accent.
TEST_F(AccentsApart, WordsAndTheirCopyHoldTheComposedLetters) {
  auto words = extract_page_words(*page_);
  ASSERT_TRUE(words) << words.error();
  std::vector<std::string> texts;
  for (const auto& w : *words) texts.push_back(w.text);
  // The accent beside its "o" is a word of its own, as it always was.
  EXPECT_EQ(texts, (std::vector<std::string>{"Rainer", "Sch\u00f6pf", "gar\u00e7on", "je\u015bli",
                                             "caf\u00e9", "alone", "\u00a8", "and", "o", "\u00a8",
                                             "beside", "pro\u015bba", "F\u00fcr",
                                             "ausl\u00e4ndische", "\u00fcberpr\u00fcfen"}));
  EXPECT_EQ(
      layout::region_text_lines(*words, all_of(*words)),
      "Rainer Sch\u00f6pf\ngar\u00e7on\nje\u015bli\ncaf\u00e9\nalone \u00a8 and o \u00a8 beside\n"
      "pro\u015bba\nF\u00fcr ausl\u00e4ndische\n\u00fcberpr\u00fcfen");
  // The combining acute reaches 8.6 pt over the baseline at 678 pt, like
  // the "f": the box of "café" takes it in, from the baseline up.
  const records::NormRect& cafe = (*words)[4].rect;
  EXPECT_NEAR(cafe.y0, (792 - 686.6f) / 792, 0.002);
  // A drag over the first line copies it.
  const records::NormRect& rainer = (*words)[0].rect;
  const float mid = (rainer.y0 + rainer.y1) / 2;
  const auto selected = layout::select_words_between_points(*words, {0.05f, mid}, {0.9f, mid});
  EXPECT_EQ(layout::region_text_lines(*words, selected), "Rainer Sch\u00f6pf");
}

// The viewer's term boxes: a word with an accented letter is found and
// boxed once, its box taking in the accent; an accent over no letter is
// still found as it stands.
TEST_F(AccentsApart, TermBoxesFindTheComposedLettersInOneBox) {
  const RenderPlacement at{0, 0, 612, 792, 0};
  const struct {
    const char* term;
    std::size_t boxes;
  } cases[] = {
      {"Sch\u00f6pf", 1},     // the accent in the letter's text object
      {"gar\u00e7on", 1},     // the cedilla after its letter
      {"\u015bli", 1},        // the acute before its letter
      {"\u00e9", 1},          // the combining acute a run after its letter's
      {"Schopf", 0},          // the bare letter is not there
      {"o\u00a8 beside", 1},  // an accent beside its letter stays
      {"pro\u015bba", 2},     // one box a run, the acute in its letter's
      {"\u00fcberpr\u00fcfen", 2},
  };
  for (const auto& c : cases) {
    const auto boxes = find_native_boxes(*page_, at, 612, 792, {c.term}, false);
    EXPECT_EQ(boxes.size(), c.boxes) << c.term;
    if (std::string_view(c.term) == "\u00e9" && boxes.size() == 1) {
      // The "e" alone reaches 6.5 pt over its baseline, the acute 8.6 pt.
      EXPECT_NEAR(boxes[0].y0, (792 - 686.6f) / 792, 0.002) << "the box takes in the accent";
    }
  }
}

// Real pages where Debian's TeX documentation is installed: the title page
// of exscale.pdf (texlive-latex-base-doc) names "Rainer Schöpf", his "ö"
// drawn as "o" and "¨"; in the akletter manual (texlive-latex-extra-doc)
// PDFium gives the "¨" of "für" five characters after its "u", and the
// accents of "überprüfen" and "ausländische" away from their letters with
// spaces of its own around them.
TEST(AccentedLettersRealPage, TexDocumentation) {
  const struct {
    const char* file;
    int page;
    const char* word;
    const char* text;
  } cases[] = {
      {"latex/base/exscale.pdf", 1, "Sch\u00f6pf", "Rainer Sch\u00f6pf"},
      {"latex/akletter/letterdoc.pdf", 1, "f\u00fcr", "f\u00fcr L"},
      // PDFium's spaces on either side of the "¨" given away do not split
      // the words.
      {"latex/akletter/letterdoc.pdf", 11, "\u00fcberpr\u00fcfen.", "nicht \u00fcberpr\u00fcfen."},
      {"latex/akletter/letterdoc.pdf", 12, "ausl\u00e4ndische", "F\u00fcr ausl\u00e4ndische"},
  };
  int read = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto pdf = marl_testing::texlive_doc(c.file);
    if (!pdf) continue;
    ++read;
    auto doc = testing::open_test_pdf(*pdf);
    auto page = PdfPage::load(doc, c.page - 1);
    ASSERT_TRUE(page);
    const std::string text = read_page_text(*page).text;
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
    auto text_page = PdfTextPage::load(*page);
    ASSERT_TRUE(text_page);
    EXPECT_NE(composed_page_text(*text_page).find(c.text), std::string::npos);
    auto words = extract_page_words(*page);
    ASSERT_TRUE(words);
    EXPECT_TRUE(std::any_of(words->begin(), words->end(),
                            [&](const records::OcrWordBox& w) { return w.text == c.word; }));
    const int w = static_cast<int>(page->width());
    const int h = static_cast<int>(page->height());
    const RenderPlacement at{0, 0, w, h, 0};
    EXPECT_FALSE(find_native_boxes(*page, at, w, h, {c.word}, false).empty());
  }
  if (read == 0) GTEST_SKIP() << "the texlive documentation is not installed";
  const auto exscale = marl_testing::texlive_doc("latex/base/exscale.pdf");
  if (!exscale) return;
  auto doc = testing::open_test_pdf(*exscale);
  auto page = PdfPage::load(doc, 0);
  ASSERT_TRUE(page);
  const int w = static_cast<int>(page->width());
  const int h = static_cast<int>(page->height());
  EXPECT_EQ(
      find_native_boxes(*page, RenderPlacement{0, 0, w, h, 0}, w, h, {"Sch\u00f6pf"}, false).size(),
      1u)
      << "one box";
}

}  // namespace
}  // namespace marl_core::worker
