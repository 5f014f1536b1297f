#include "worker/pdf_words.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "layout/word_text.h"
#include "testing/pdf_fixtures.h"
#include "testing/temp_dir.h"
#include "worker/pdf_test_env.h"

namespace marl_core::worker {
namespace {

using marl_testing::DocSpec;
using marl_testing::PageSpec;
using marl_testing::TextRun;

std::vector<records::OcrWordBox> words_of(const PageSpec& page) {
  marl_testing::TempDir dir;
  DocSpec desc;
  desc.pages.push_back(page);
  auto path = marl_testing::write_pdf(dir / "words.pdf", desc);
  auto doc = testing::open_test_pdf(path);
  auto p = PdfPage::load(doc, 0);
  EXPECT_TRUE(p);
  auto words = extract_page_words(*p);
  EXPECT_TRUE(words.has_value());
  return words.value_or(std::vector<records::OcrWordBox>{});
}

std::vector<std::string> texts(const std::vector<records::OcrWordBox>& words) {
  std::vector<std::string> out;
  for (const auto& w : words) out.push_back(w.text);
  return out;
}

TEST(ExtractPageWords, GivesEachWordWithItsBoxAsFractionsOfThePage) {
  auto words = words_of(marl_testing::text_page({"Hello world", "Second line"}));
  ASSERT_EQ(texts(words), (std::vector<std::string>{"Hello", "world", "Second", "line"}));
  // "Hello" starts at x = 72 pt on a 612 pt wide page; its baseline is at
  // 720 pt from the bottom of a 792 pt page, 72 pt from the top.
  const records::NormRect& hello = words[0].rect;
  EXPECT_NEAR(hello.x0, 72.0 / 612, 0.01);
  EXPECT_NEAR(hello.y1, 72.0 / 792, 0.01);
  EXPECT_LT(hello.y0, hello.y1);
  EXPECT_LT(hello.x1, words[1].rect.x0);
  // The second line lies 16 pt lower.
  EXPECT_NEAR(words[2].rect.y1 - hello.y1, 16.0 / 792, 0.01);
  for (const auto& w : words) {
    EXPECT_LE(w.rect.x0, w.rect.x1);
    EXPECT_LE(w.rect.y0, w.rect.y1);
    EXPECT_GE(w.rect.x0, 0.0f);
    EXPECT_LE(w.rect.x1, 1.0f);
  }
}

struct SplitCase {
  const char* name;
  std::vector<TextRun> runs;
  std::vector<std::string> expected;
};

TEST(ExtractPageWords, SplitsRunsByGapAndBaselineMeasuredAgainstTheLineHeight) {
  // Helvetica "abc" at 12 pt is 19.344 pt wide.
  const double end_abc = 72 + 19.344;
  const SplitCase cases[] = {
      {"touching runs form one word", {{72, 700, 12, "abc"}, {end_abc + 0.5, 700, 12, "def"}}, {"abcdef"}},
      {"a wide gap starts a new word", {{72, 700, 12, "abc"}, {end_abc + 12, 700, 12, "def"}}, {"abc", "def"}},
      {"a raised superscript starts a new word", {{72, 700, 12, "x"}, {72 + 6.0, 707, 7, "2"}}, {"x", "2"}},
      {"white space always ends a word", {{72, 700, 12, "one two  three"}}, {"one", "two", "three"}},
  };
  for (const auto& c : cases) {
    PageSpec page;
    page.texts = c.runs;
    EXPECT_EQ(texts(words_of(page)), c.expected) << c.name;
  }
}

// A generated contents page as LaTeX sets one: entries at two indents, dot
// leaders, page numbers set flush right. The words come from PDFium's tight
// glyph boxes, so the dots (most of the boxes), the digits and the words
// with and without ascenders or descenders all differ in height and centre.
struct ContentsEntry {
  double indent;
  std::string title;
  std::string number;
};
const std::vector<ContentsEntry> kContents = {
    {0, "1 Preface for those upgrading", "2"}, {12, "Key commands for", "5"},
    {12, "Use of the commands", "5"},          {0, "2 How to change language", "7"},
    {12, "Typography", "9"},                   {0, "3 Index", "8"},
};
const std::string kLeader = [] {
  std::string dots;
  for (int i = 0; i < 36; ++i) dots += i ? " ." : ".";
  return dots;
}();

PageSpec contents_page() {
  PageSpec page;
  double y = 700;
  for (const ContentsEntry& e : kContents) {
    page.texts.push_back({72 + e.indent, y, 11, e.title});
    page.texts.push_back({300, y, 11, kLeader});
    // Helvetica digits are 0.556 em wide: flush right at 540 pt.
    page.texts.push_back({540 - 0.556 * 11 * static_cast<double>(e.number.size()), y, 11, e.number});
    y -= 13.6;
  }
  return page;
}

std::string contents_line(const ContentsEntry& e) { return e.title + " " + kLeader + " " + e.number; }

TEST(ExtractPageWords, AContentsPageCopiesLineByLine) {
  const auto words = words_of(contents_page());
  ASSERT_FALSE(words.empty());
  std::vector<std::size_t> all(words.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  std::string whole;
  for (const ContentsEntry& e : kContents) whole += (whole.empty() ? "" : "\n") + contents_line(e);
  EXPECT_EQ(layout::region_text_lines(words, all), whole);

  // A drag from the start of the second entry to the end of the fourth
  // copies those three lines, in order.
  const auto find = [&](std::string_view text, std::size_t from) {
    for (std::size_t i = from; i < words.size(); ++i)
      if (words[i].text == text) return i;
    ADD_FAILURE() << text;
    return std::size_t{0};
  };
  const records::NormRect& key = words[find("Key", 0)].rect;
  const records::NormRect& seven = words[find("7", 0)].rect;
  const auto selected = layout::select_words_between_points(
      words, {key.x0 + 0.001f, (key.y0 + key.y1) / 2}, {seven.x1 - 0.001f, (seven.y0 + seven.y1) / 2});
  EXPECT_EQ(layout::region_text_lines(words, selected),
            contents_line(kContents[1]) + "\n" + contents_line(kContents[2]) + "\n" +
                contents_line(kContents[3]));
}

// A word hyphenated at a line end is one word, without the hyphen, held by
// the box of its first part.
TEST(ExtractPageWords, AWordHyphenatedAtTheLineEndIsOneWord) {
  auto words = words_of(marl_testing::text_page({"the docu-", "mentation is", "a well- made case"}));
  EXPECT_EQ(texts(words),
            (std::vector<std::string>{"the", "documentation", "is", "a", "well-", "made", "case"}));
  ASSERT_GE(words.size(), 3u);
  EXPECT_NEAR(words[1].rect.y1, words[0].rect.y1, 0.005);  // on the first line
}

TEST(ExtractPageWords, StopsAt6000Words) {
  PageSpec page;
  page.height = 1400;
  page.width = 1000;
  int n = 0;
  for (int line = 0; line < 330; ++line) {
    std::string text;
    for (int i = 0; i < 20; ++i) text += "w" + std::to_string(++n) + " ";
    page.texts.push_back(TextRun{10, 1390 - line * 4.0, 3, text});
  }
  auto words = words_of(page);
  ASSERT_EQ(words.size(), kMaxPageWords);
  EXPECT_EQ(words.front().text, "w1");
}

TEST(ExtractPageWords, ARotatedPageGivesBoxesAsDisplayed) {
  PageSpec page = marl_testing::text_page({"Rotated"});
  page.rotate = 90;
  auto words = words_of(page);
  ASSERT_EQ(texts(words), std::vector<std::string>{"Rotated"});
  // Turned a quarter clockwise, the line runs down the right-hand side.
  const records::NormRect& r = words[0].rect;
  EXPECT_GT(r.x0, 0.8f);
  EXPECT_GT(r.y1 - r.y0, r.x1 - r.x0);
}

TEST(ExtractPageWords, AnEmptyPageHasNoWords) { EXPECT_TRUE(words_of(PageSpec{}).empty()); }

}  // namespace
}  // namespace marl_core::worker
