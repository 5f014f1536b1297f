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
#include "text/utf8.h"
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
  // The accent beside its "o" stays a character of its own, touching the
  // "o" as on the page: the two read "o¨", as the stored text has them.
  EXPECT_EQ(texts, (std::vector<std::string>{"Rainer", "Sch\u00f6pf", "gar\u00e7on", "je\u015bli",
                                             "caf\u00e9", "alone", "\u00a8", "and", "o\u00a8",
                                             "beside", "pro\u015bba", "F\u00fcr",
                                             "ausl\u00e4ndische", "\u00fcberpr\u00fcfen"}));
  EXPECT_EQ(
      layout::region_text_lines(*words, all_of(*words)),
      "Rainer Sch\u00f6pf\ngar\u00e7on\nje\u015bli\ncaf\u00e9\nalone \u00a8 and o\u00a8 beside\n"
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
      // Runs of one word that touch make one box, the acute in its letter's.
      {"pro\u015bba", 1},
      {"\u00fcberpr\u00fcfen", 1},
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

// Thousands of accents over no letter on one page: each stays a character
// of its own, and the letters whose accents are drawn apart are still
// composed.
TEST(AccentsApartAmongLoneAccents, EveryLetterIsComposedAndEveryLoneAccentKept) {
  marl_testing::TempDir dir;
  marl_testing::DocSpec desc;
  desc.pages.push_back(marl_testing::lone_accents_page(12000));
  auto doc = testing::open_test_pdf(marl_testing::write_pdf(dir / "lone.pdf", desc));
  auto page = PdfPage::load(doc, 0);
  ASSERT_TRUE(page);
  const std::string text = read_page_text(*page).text;
  // The letters' lines are headings against the small accents.
  std::string_view lines = kLines;
  while (!lines.empty()) {
    const std::size_t end = std::min(lines.find('\n'), lines.size());
    EXPECT_NE(text.find("# " + std::string(lines.substr(0, end)) + "\n"), std::string::npos)
        << lines.substr(0, end) << "\n" << text.substr(0, 300);
    lines.remove_prefix(std::min(end + 1, lines.size()));
  }
  std::size_t lone = 0;
  for (const auto& c : text::decode_chars(text)) lone += c.ch == 0xB4 || c.ch == 0xA8;
  EXPECT_EQ(lone, 12000u + 2u);  // and the two of "alone ¨ and o¨ beside"
}

// Polish as dvips draws it in Helvetica: the ogonek drawn before its "a"
// and placed over the letter's right half, the acute of "ć" and the dot of
// "ż" drawn as runs of their own that PDFium gives some way off (the dot
// after the rest of its line).
class PolishAccents : public ::testing::Test {
 protected:
  void SetUp() override {
    marl_testing::DocSpec desc;
    desc.pages.push_back(marl_testing::polish_tex_page());
    doc_.emplace(testing::open_test_pdf(marl_testing::write_pdf(dir_ / "polish.pdf", desc)));
    page_ = PdfPage::load(*doc_, 0);
    ASSERT_TRUE(page_);
  }
  marl_testing::TempDir dir_;
  std::optional<PdfDocument> doc_;
  std::unique_ptr<PdfPage> page_;
};

const char* const kPolishLines[] = {
    "(Usun\u0105\u0107 nag\u0142\u00f3wek, je\u015bli nie dotyczy",
    "Za\u0142\u0105czniki",
    "Wyra\u017cam zgod\u0119 na przetwarzanie",
};

TEST_F(PolishAccents, TheStoredTextAndPdfiumsTextHoldTheWordsWhole) {
  const std::string stored = read_page_text(*page_).text;
  auto text_page = PdfTextPage::load(*page_);
  ASSERT_TRUE(text_page);
  const std::string composed = plain_lines(composed_page_text(*text_page));
  for (const char* line : kPolishLines) {
    EXPECT_NE(stored.find(line), std::string::npos) << line << "\n" << stored;
    EXPECT_NE(composed.find(line), std::string::npos) << line << "\n" << composed;
  }
  for (const std::string& text : {stored, composed}) {
    for (const char* accent : {"\u02d9", "\u02db", "\u00b4"}) {
      EXPECT_EQ(text.find(accent), std::string::npos) << "an accent left over\n" << text;
    }
  }
}

TEST_F(PolishAccents, WordsAndTermBoxesTakeEachAccentWithItsLetter) {
  auto words = extract_page_words(*page_);
  ASSERT_TRUE(words) << words.error();
  const std::vector<std::string> texts = [&] {
    std::vector<std::string> t;
    for (const auto& w : *words) t.push_back(w.text);
    return t;
  }();
  for (const char* word : {"(Usun\u0105\u0107", "je\u015bli", "Za\u0142\u0105czniki",
                           "Wyra\u017cam", "zgod\u0119"}) {
    EXPECT_NE(std::find(texts.begin(), texts.end(), word), texts.end()) << word;
  }
  for (const auto& w : *words) {
    EXPECT_EQ(w.text.find("\u02d9"), std::string::npos) << w.text;
    EXPECT_EQ(w.text.find("\u00b4"), std::string::npos) << w.text;
  }
  // At any zoom a term's box covers its whole word, and an accent drawn
  // apart has no box of its own.
  const RenderPlacement at{0, 0, 1224, 1584, 0};
  for (const char* term : {"je\u015bli", "Usun\u0105\u0107", "Wyra\u017cam"}) {
    SCOPED_TRACE(term);
    const auto boxes = find_native_boxes(*page_, at, 1224, 1584, {term}, false);
    ASSERT_EQ(boxes.size(), 1u);
    const auto word = std::find_if(words->begin(), words->end(), [&](const records::OcrWordBox& w) {
      return w.text.find(term) != std::string::npos;
    });
    ASSERT_NE(word, words->end());
    const float w = word->rect.x1 - word->rect.x0;
    EXPECT_LE(boxes[0].x0, word->rect.x0 + 0.1f * w + (term[0] == 'U' ? 0.02f : 0.0f));
    EXPECT_GE(boxes[0].x1, word->rect.x1 - 0.05f * w);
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
      // The Polish CV template (texlive-lang-european-doc): the ogonek
      // placed over its letter's right half, the acute of "ć" given after
      // the next word, the dot of "ż" after the rest of its line.
      {"latex/translation-europecv-de/templates/cv_template_pl.pdf", 1, "je\u015bli",
       "(Usun\u0105\u0107 nag\u0142\u00f3wek, je\u015bli nie"},
      {"latex/translation-europecv-de/templates/cv_template_pl.pdf", 2, "Za\u0142\u0105czniki",
       "Za\u0142\u0105czniki"},
      {"latex/translation-europecv-de/templates/cv_template_pl.pdf", 2, "Wyra\u017cam",
       "Wyra\u017cam zgod\u0119 na"},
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
