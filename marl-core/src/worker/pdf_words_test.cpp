#include "worker/pdf_words.h"

#include <gtest/gtest.h>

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
