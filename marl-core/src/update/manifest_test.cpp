/*
 * Runs parse_latest over two tables of JSON texts, one of texts it must accept and one of texts it
 * must refuse. An accepted text is compared with a whole expected record, a refused one with the
 * exact failure text, position included. The tables feed two parameterized suites whose test
 * bodies hold no case-specific logic, so covering another input means adding a row.
 */
#include "update/manifest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace marl_core::update {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Has the 64 hex digits of a real SHA-256, though the parser does not insist on that form: other
// good cases pass with digests such as "x".
const std::string kSha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Rows are filled by position, so reordering these fields means reordering the values in the
// table.
struct GoodCase {
  std::string name;
  std::string text;
  Latest expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// GoodCase. Without it a failing case would be shown as a dump of the struct's bytes instead of
// its name.
void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.name; }

class UpdateManifestReads : public ::testing::TestWithParam<GoodCase> {};

TEST_P(UpdateManifestReads, GivesTheRecord) {
  auto got = parse_latest(GetParam().text);
  // Stops the test on a failure, since reading *got without a value is undefined behaviour.
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(*got, GetParam().expected);
}

// Builds a record with a single platform entry. The Artifact values in the table stand in the
// order size, digest, version, name, which is also the order of the array form:
// [7,"s",null,"n.zip"] gives Artifact{7, "s", std::nullopt, "n.zip"}.
Latest with_entry(std::string version, Artifact a) {
  Latest l{std::move(version), {}};
  l.files["linux-x64"] = std::move(a);
  return l;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateManifestReads,
    ::testing::Values(
        GoodCase{"version only", R"({"version":"0.6.0"})", Latest{"0.6.0", {}}},
        GoodCase{"white space around", " \n\t{\"version\":\"0.6.0\"}\r\n ", Latest{"0.6.0", {}}},
        GoodCase{"full entry",
                 R"({"files":{"linux-x64":{"name":"a.zip","version":"0.7.0","sha256":")" + kSha +
                     R"(","size":42}},"version":"0.5.1"})",
                 with_entry("0.5.1", Artifact{42, kSha, "0.7.0", "a.zip"})},
        GoodCase{"nulls for optional values",
                 R"({"version":"1","files":{"linux-x64":{"size":0,"sha256":"x","version":null,"name":null}}})",
                 with_entry("1", Artifact{0, "x", std::nullopt, std::nullopt})},
        GoodCase{"unknown keys at every level",
                 R"({"x":[1,{"y":null}],"version":"1","files":{"linux-x64":{"size":1,"sha256":"s","extra":{"deep":[true,false,-1.5e3]}},"other-os":{"size":2,"sha256":"t"}},"z":"\u00e9"})",
                 [] {
                   Latest l = with_entry("1", Artifact{1, "s", {}, {}});
                   // A second platform is kept beside the first: the parser does not filter
                   // entries by platform.
                   l.files["other-os"] = Artifact{2, "t", {}, {}};
                   return l;
                 }()},
        GoodCase{"platform twice keeps the later",
                 R"({"version":"1","files":{"linux-x64":{"size":1,"sha256":"a"},"linux-x64":{"size":2,"sha256":"b"}}})",
                 with_entry("1", Artifact{2, "b", {}, {}})},
        GoodCase{"empty files", R"({"version":"1","files":{}})", Latest{"1", {}}},
        GoodCase{"arrays for records", R"(["1",{"linux-x64":[7,"s"]}])",
                 with_entry("1", Artifact{7, "s", {}, {}})},
        GoodCase{"array of all four values", R"(["1",{"linux-x64":[7,"s",null,"n.zip"]}])",
                 with_entry("1", Artifact{7, "s", std::nullopt, "n.zip"})},
        GoodCase{"array without files", R"(["2"])", Latest{"2", {}}},
        GoodCase{"escapes in strings", R"({"version":"\u0030.\t\"\\\/\ud83d\ude00"})",
                 Latest{"0.\t\"\\/\xF0\x9F\x98\x80", {}}},
        GoodCase{"largest size",
                 R"({"version":"1","files":{"linux-x64":{"size":18446744073709551615,"sha256":"s"}}})",
                 with_entry("1", Artifact{18446744073709551615ull, "s", {}, {}})}));

struct BadCase {
  std::string name;
  std::string text;
  std::string message;  // the whole failure text
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class UpdateManifestRefuses : public ::testing::TestWithParam<BadCase> {};

// Compares the full text, so a change of wording, quoting or column in the parser fails here even
// when the input is still refused.
TEST_P(UpdateManifestRefuses, WithTheReadersTextAndPosition) {
  auto got = parse_latest(GetParam().text);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, GetParam().message);
}

// Columns count from 1 and usually name the last character read. In "negative size" 36 characters
// precede -1, which fills columns 37 and 38, hence 38. A missing field is reported at the brace
// closing its record, a duplicate at the colon after the second key. Empty input gives column 0,
// and a line break starts the count again. A size of 2^64 no longer fits an integer, so it is
// refused as floating point, while -1 is refused as an integer out of range. The control character
// case needs an ordinary literal because a raw one would keep \x01 as four characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateManifestRefuses,
    ::testing::Values(
        BadCase{"entry without sha256", R"({"version":"1","files":{"linux-x64":{"size":1}}})",
                "missing field `sha256` at line 1 column 46"},
        BadCase{"entry without size", R"({"version":"1","files":{"linux-x64":{"sha256":"s"}}})",
                "missing field `size` at line 1 column 50"},
        BadCase{"no version", R"({"files":{}})", "missing field `version` at line 1 column 12"},
        BadCase{"version twice", "{\"version\":\"1\",\n\"version\":\"2\"}",
                "duplicate field `version` at line 2 column 10"},
        BadCase{"size twice", R"({"version":"1","files":{"a":{"size":1,"size":2,"sha256":"s"}}})",
                "duplicate field `size` at line 1 column 45"},
        BadCase{"white space only", "   \n ", "EOF while parsing a value at line 2 column 1"},
        BadCase{"empty", "", "EOF while parsing a value at line 1 column 0"},
        BadCase{"trailing text", R"({"version":"1"} x)", "trailing characters at line 1 column 17"},
        BadCase{"two values", R"({"version":"1"}{})", "trailing characters at line 1 column 16"},
        BadCase{"negative size", R"({"version":"1","files":{"a":{"size":-1,"sha256":"s"}}})",
                "invalid value: integer `-1`, expected u64 at line 1 column 38"},
        BadCase{"fractional size", R"({"version":"1","files":{"a":{"size":1.5,"sha256":"s"}}})",
                "invalid type: floating point `1.5`, expected u64 at line 1 column 39"},
        BadCase{"size past 64 bits",
                R"({"version":"1","files":{"a":{"size":18446744073709551616,"sha256":"s"}}})",
                "invalid type: floating point `18446744073709551616`, expected u64 at line 1 column 56"},
        BadCase{"size as text", R"({"version":"1","files":{"a":{"size":"1","sha256":"s"}}})",
                "invalid type: string \"1\", expected u64 at line 1 column 39"},
        BadCase{"version as number", R"({"version":1})",
                "invalid type: integer `1`, expected a string at line 1 column 12"},
        BadCase{"files as array", R"({"version":"1","files":[]})",
                "invalid type: sequence, expected a map at line 1 column 25"},
        BadCase{"files null", R"({"version":"1","files":null})",
                "invalid type: null, expected a map at line 1 column 27"},
        BadCase{"record as text", R"("1.0")",
                "invalid type: string \"1.0\", expected struct Latest at line 1 column 5"},
        BadCase{"empty array", "[]", "invalid length 0, expected struct Latest with 2 elements at line 1 column 2"},
        BadCase{"short artifact array", R"(["1",{"a":[5]}])",
                "invalid length 1, expected struct Artifact with 4 elements at line 1 column 13"},
        BadCase{"long artifact array", R"(["1",{"a":[5,"s",null,null,1]}])",
                "trailing characters at line 1 column 28"},
        BadCase{"long manifest array", R"(["1",{},3])", "trailing characters at line 1 column 9"},
        BadCase{"lone surrogate", R"({"version":"\udc00"})",
                "lone leading surrogate in hex escape at line 1 column 18"},
        BadCase{"control character", "{\"version\":\"a\x01\"}",
                "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 14"},
        BadCase{"leading zero", R"({"version":"1","x":01})", "invalid number at line 1 column 21"},
        BadCase{"cut off", R"({"version":"1")", "EOF while parsing an object at line 1 column 14"},
        BadCase{"trailing comma", R"({"version":"1",})", "trailing comma at line 1 column 16"},
        BadCase{"bare word", R"({"version":tru})", "expected ident at line 1 column 15"}));

}  // namespace
}  // namespace marl_core::update
