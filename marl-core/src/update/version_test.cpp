/*
 * Tables of version texts for the comparison, the reading into numbers and the form sent in the
 * query. Unreadable texts show up differently in the first two: as `false` in a comparison, as an
 * absent list when parsed.
 */
#include "update/version.h"

#include <gtest/gtest.h>

#include <string>

namespace marl_core::update {
namespace {

struct NewerCase {
  std::string candidate;
  std::string current;
  bool newer;
};

void PrintTo(const NewerCase& c, std::ostream* os) {
  *os << "'" << c.candidate << "' vs '" << c.current << "'";
}

class UpdateIsNewerVersion : public ::testing::TestWithParam<NewerCase> {};

TEST_P(UpdateIsNewerVersion, ComparesNumbersNotTexts) {
  const auto& c = GetParam();
  EXPECT_EQ(is_newer_version(c.candidate, c.current), c.newer)
      << "candidate '" << c.candidate << "' current '" << c.current << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Examples, UpdateIsNewerVersion,
    ::testing::Values(
        NewerCase{"0.5.2", "0.5.1", true}, NewerCase{"0.6", "0.5.1", true},
        NewerCase{"v0.5.2", "0.5.1", true}, NewerCase{"1.0.0-rc.1", "0.5.1", true},
        NewerCase{"0.5.1", "0.5.1", false}, NewerCase{"0.5.1.0", "0.5.1", false},
        NewerCase{"0.5.1-hotfix", "0.5.1", false}, NewerCase{"0.5.1+win", "0.5.1", false},
        NewerCase{"0.5", "0.5.1", false}, NewerCase{"0.4.9", "0.5.1", false},
        NewerCase{" 0.6.0 ", "0.5.1", true}, NewerCase{"\t0.6.0\n", "0.5.1", true},
        NewerCase{"\u00a00.6.0\u3000", "0.5.1", true},
        NewerCase{"V0.6.0", "0.5.1", false}, NewerCase{"0.6..0", "0.5.1", false},
        NewerCase{"0.6.", "0.5.1", false}, NewerCase{"0.6.x", "0.5.1", false},
        NewerCase{"", "0.5.1", false}, NewerCase{"-0.6.0", "0.5.1", false},
        NewerCase{"+0.6.0", "0.5.1", false}, NewerCase{"0.5.10", "0.5.9", true},
        NewerCase{"0.5.01", "0.5.1", false}, NewerCase{"0.5.2", "0.5.01", true},
        NewerCase{"18446744073709551615", "0.5.1", true},
        NewerCase{"18446744073709551616", "0.5.1", false},
        NewerCase{"0.5.18446744073709551616", "0.5.1", false},
        NewerCase{"0.6.0", "garbage", false}, NewerCase{"1.2", "1.2.0", false},
        NewerCase{"1.2.0.1", "1.2", true}));

struct ParseCase {
  std::string text;
  // Absent when any piece is unreadable; no partial list is returned.
  std::optional<std::vector<std::uint64_t>> numbers;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << "'" << c.text << "'"; }

class UpdateParseVersionNumbers : public ::testing::TestWithParam<ParseCase> {};

TEST_P(UpdateParseVersionNumbers, ReadsPiecesAsNumbers) {
  EXPECT_EQ(parse_version_numbers(GetParam().text), GetParam().numbers) << GetParam().text;
}

using Numbers = std::vector<std::uint64_t>;
// "1.-2" is cut at the dash to "1.", whose last piece is empty. In "1. 2" the space is inside the
// text, where trimming does not reach. The literal "\xff" "1" is split because a hex escape would
// otherwise take in the 1 as well.
INSTANTIATE_TEST_SUITE_P(
    Examples, UpdateParseVersionNumbers,
    ::testing::Values(ParseCase{"vv2.0", Numbers{2, 0}}, ParseCase{"1.4.0-beta.2", Numbers{1, 4, 0}},
                      ParseCase{"1.4+build7", Numbers{1, 4}}, ParseCase{"01", Numbers{1}},
                      ParseCase{"18446744073709551615", Numbers{18446744073709551615ull}},
                      ParseCase{"1..2", std::nullopt}, ParseCase{"1.2.", std::nullopt},
                      ParseCase{"", std::nullopt}, ParseCase{"-", std::nullopt},
                      ParseCase{"+1", std::nullopt}, ParseCase{"V1", std::nullopt},
                      ParseCase{"1.-2", std::nullopt}, ParseCase{"1. 2", std::nullopt},
                      ParseCase{"+1.2", std::nullopt}, ParseCase{"\xff" "1", std::nullopt},
                      ParseCase{"1\xc2", std::nullopt}));

TEST(UpdateVersionQueryForm, KeepsOnlyLettersDigitsDashAndDotUpTo24) {
  struct Case {
    std::string in, out;
  };
  for (const auto& c : std::vector<Case>{
           {"0.5.1 (beta)", "0.5.1beta"},
           {"0.5.1", "0.5.1"},
           {"", ""},
           {"&p=x#?", "px"},
           {"1.2.3-rc.4+build", "1.2.3-rc.4build"},
           {"\u00e90.5", "0.5"},
           {"123456789012345678901234567890", "123456789012345678901234"},
       }) {
    EXPECT_EQ(version_query_form(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace marl_core::update
