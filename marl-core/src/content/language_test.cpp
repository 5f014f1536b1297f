#include "content/language.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace marl_core::content {
namespace {

TEST(LanguageSampleTest, AppendsWithinTheCapAndCutsAtCharacterBoundaries) {
  std::string sample;
  EXPECT_TRUE(append_language_sample(sample, "abc"));
  EXPECT_EQ(sample, "abc ");
  sample.assign(19998, 'x');
  EXPECT_TRUE(append_language_sample(sample, "\xC3\xA9\xC3\xA9"));  // room for one 2-byte é
  EXPECT_EQ(sample.size(), 20001u);
  EXPECT_EQ(sample.substr(19998), "\xC3\xA9 ");
  EXPECT_FALSE(append_language_sample(sample, "more"));
  sample.assign(19999, 'x');
  EXPECT_TRUE(append_language_sample(sample, "\xE6\x9D\xB1"));  // no room for 3 bytes
  EXPECT_EQ(sample.size(), 20000u);
}

TEST(LanguageSampleTest, StopsWhenFullAndVotesOverWhatItHolds) {
  LanguageSample sample;
  EXPECT_FALSE(sample.full());
  EXPECT_EQ(sample.flag(), -1);  // too little text
  std::string english = "the and with this from were have will your which";
  english.resize(19998, ' ');
  sample.add(english);
  EXPECT_FALSE(sample.full());  // 19999 bytes with the space
  EXPECT_EQ(sample.flag(), 1);
  sample.add("de");
  EXPECT_TRUE(sample.full());
  // Twenty CJK votes on a third page would turn the vote; it is never read.
  const std::vector<cards::DocumentPage> pages = {
      {1, english}, {2, "de"}, {3, "\u65E5\u672C\u8A9E\u65E5\u672C\u8A9E\u65E5\u672C\u8A9E\u65E5"
                                  "\u672C\u8A9E\u65E5\u672C\u8A9E\u65E5\u672C\u8A9E\u65E5\u672C"}};
  EXPECT_EQ(language_flag_of(pages), 1);
  EXPECT_EQ(language_flag_of(std::span(pages).subspan(2)), 0);
}

}  // namespace
}  // namespace marl_core::content
