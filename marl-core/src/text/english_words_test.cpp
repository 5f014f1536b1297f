#include "text/english_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marl_core::text {
namespace {

TEST(EnglishWordsTest, CountsFunctionWordsAndSignsOfOtherLanguages) {
  struct Case {
    std::string text;
    std::uint32_t english;
    std::uint32_t other;
  };
  const std::vector<Case> cases = {
      {"", 0, 0},
      {"The cat and the dog", 3, 0},
      {"de la casa y el perro", 0, 4},
      {"abcdefghijklm", 0, 0},       // 13 letters: not looked up
      {"Über", 0, 0},                // Latin, in neither list
      {"日本語の文書", 0, 6},          // one vote per ideograph or kana
      {"ελληνικά", 0, 1},            // one vote per non-Latin word
      {"Это русский текст", 0, 3},
      {"THE AND WITH", 3, 0},        // case-folded
      {"não são à às", 0, 4},        // listed by their byte length
      {"of the that which these thes", 5, 0},  // each length of the list, and a near miss
      {"y à às não nicht della dell", 0, 6},
      {"it's the end-of-line", 3, 0},  // it / s / the / end / of / line
      {"abc漢字def", 0, 2},            // the CJK characters vote, the word once
      {"漢字 the ελληνικά and", 2, 3},  // each word counted on its own
      {"the1the", 2, 0},             // digits end a word
      {"ﬁle the", 1, 0},             // ligature letters are Latin
  };
  for (const Case& c : cases) {
    EXPECT_EQ(count_english_words(c.text), (LanguageVotes{c.english, c.other})) << c.text;
  }
}

TEST(EnglishWordsTest, FlagNeedsTenVotesAndATieIsEnglish) {
  const std::vector<std::pair<LanguageVotes, int>> cases = {
      {{0, 0}, -1}, {{5, 4}, -1}, {{9, 0}, -1}, {{5, 5}, 1}, {{10, 0}, 1}, {{4, 6}, 0}, {{0, 10}, 0}};
  for (const auto& [votes, flag] : cases) {
    EXPECT_EQ(language_flag(votes), flag) << votes.english << "/" << votes.other;
  }
}

}  // namespace
}  // namespace marl_core::text
