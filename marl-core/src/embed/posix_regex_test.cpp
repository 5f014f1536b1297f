// The tokenizer links Oniguruma, whose library also exports the POSIX names
// regcomp, regexec and regfree for an emulation of its own. Other libraries
// in the process (Mesa's GL driver matches its settings to the program name
// with them) must still get the C library's, and compile and match with the
// same one.

#include <gtest/gtest.h>
#include <regex.h>

namespace marl_core::embed {
namespace {

TEST(PosixRegex, CompileAndMatchAreTheCLibrarys) {
  regex_t re{};
  ASSERT_EQ(regcomp(&re, "^(mar)(l.*)$", REG_EXTENDED), 0);
  // Oniguruma's emulation has its own layout and leaves this field alone.
  EXPECT_EQ(re.re_nsub, 2u);
  regmatch_t match[3];
  ASSERT_EQ(regexec(&re, "marlpdf", 3, match, 0), 0);
  EXPECT_EQ(match[1].rm_so, 0);
  EXPECT_EQ(match[1].rm_eo, 3);
  EXPECT_EQ(match[2].rm_so, 3);
  EXPECT_EQ(match[2].rm_eo, 7);
  regfree(&re);
}

}  // namespace
}  // namespace marl_core::embed
