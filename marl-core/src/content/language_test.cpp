#include "content/language.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace marl_core::content
