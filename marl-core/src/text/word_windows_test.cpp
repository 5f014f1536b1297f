/*
 * Checks split_word_spans on texts too short for a window, at the word counts where a further
 * window begins, and on texts with CJK characters and separators beyond ASCII. For the word
 * counts, the expected byte ranges are found by searching the generated text for its numbered
 * words.
 */
#include "text/word_windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marl_core::text {
namespace {

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

// "w0 w1 ... w(n-1)": word i starts at offset_of(i).
std::string words(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) s += ' ';
    s += "w" + std::to_string(i);
  }
  return s;
}

std::pair<std::size_t, std::size_t> word_span(const std::string& text, std::size_t index) {
  const std::string w = "w" + std::to_string(index);
  // The spaces around the name keep w1 from matching inside w10. The last word has no space after
  // it, so find gives npos, npos + 1 wraps to 0, and the next line searches from the end instead.
  std::size_t pos = index == 0 ? 0 : text.find(" " + w + " ") + 1;
  if (pos == 0 && index != 0) pos = text.rfind(" " + w) + 1;
  return {pos, pos + w.size()};
}

TEST(WordWindowsTest, ShortTextsGiveNoWindow) {
  for (std::string t : {"", "   \n\t ", "two words", "\xE2\x80\x8B\xE2\x80\x8B"}) {
    EXPECT_TRUE(split_word_spans(t).empty()) << t;
  }
  EXPECT_EQ(split_word_spans("alpha beta gamma"), (Spans{{0, 16}}));
  EXPECT_EQ(split_word_spans("  alpha beta gamma  "), (Spans{{2, 18}}));
}

TEST(WordWindowsTest, WindowsHold160WordsAndStartEvery128) {
  struct Case {
    std::size_t n;
    std::vector<std::pair<std::size_t, std::size_t>> windows;  // first and last word
  };
  // 160 and 288 words fill their windows exactly; one word more opens a further window. With 1000
  // words the eighth window starts at word 896 and holds the 104 words left.
  const std::vector<Case> cases = {
      {3, {{0, 2}}},
      {160, {{0, 159}}},
      {161, {{0, 159}, {128, 160}}},
      {288, {{0, 159}, {128, 287}}},
      {289, {{0, 159}, {128, 287}, {256, 288}}},
      {1000, {{0, 159}, {128, 287}, {256, 415}, {384, 543}, {512, 671}, {640, 799}, {768, 927}, {896, 999}}},
  };
  for (const Case& c : cases) {
    const std::string text = words(c.n);
    Spans expected;
    for (auto [first, last] : c.windows) {
      expected.emplace_back(word_span(text, first).first, word_span(text, last).second);
    }
    EXPECT_EQ(split_word_spans(text), expected) << c.n << " words";
  }
}

TEST(WordWindowsTest, EveryCjkCharacterIsAWordAndZeroWidthSpaceSeparates) {
  // abc漢字def: abc, 漢, 字, def
  const std::string mixed = "abc漢字def";
  // Four words with no separator between them make one window over all 12 bytes.
  EXPECT_EQ(split_word_spans(mixed), (Spans{{0, mixed.size()}}));
  EXPECT_TRUE(split_word_spans("ab漢").empty());  // ab, 漢
  EXPECT_FALSE(split_word_spans("ab漢字").empty());
  EXPECT_TRUE(split_word_spans("漢字").empty());  // two words
  const std::string z = "\xE2\x80\x8B";
  const std::string seg = "東" + z + "京" + z + "都";
  EXPECT_EQ(split_word_spans(seg), (Spans{{0, seg.size()}}));
  std::string many;
  // A separator goes before each character but the first. Both take three bytes, so the text has
  // 161 * 3 + 160 * 3 = 963 bytes.
  for (int i = 0; i < 161; ++i) many += (i ? z : std::string()) + "漢";
  const Spans s = split_word_spans(many);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].first, 0u);
  EXPECT_EQ(s[0].second, 160 * 3 + 159 * 3);  // 160 characters and the separators between
  EXPECT_EQ(s[1].second, many.size());
  // Unicode white space (NO-BREAK SPACE, IDEOGRAPHIC SPACE) separates words too.
  EXPECT_EQ(split_word_spans("a\u00A0b\u3000c"), (Spans{{0, std::string("a\u00A0b\u3000c").size()}}));
  EXPECT_TRUE(split_word_spans("a\u00A0b").empty());
}

}  // namespace
}  // namespace marl_core::text
