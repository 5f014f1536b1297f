/*
 * Checks the path helpers on hand-made byte strings: keys keep case and raw bytes, the prefix test
 * stops at folder borders, and the UTF-16 form gives back the same bytes. The last two tests cover
 * text for people, where direction controls are isolated in messages but written as printf escapes
 * in shell words.
 */
#include "paths/path_key.h"

#include <gtest/gtest.h>

#include "testing/direction_isolates.h"

namespace marl_core::paths {
namespace {

TEST(PathKey, CaseAndBytesAreKept) {
  EXPECT_NE(make_path_key("/a/Report.pdf").key, make_path_key("/a/report.pdf").key);
  const std::string raw = "/docs/caf\xE9.pdf";  // Latin-1 byte, not UTF-8
  const PathRecord rec = make_path_key(raw);
  EXPECT_EQ(rec.key, raw);
  EXPECT_EQ(rec.path.native(), raw);
}

TEST(PathKey, PrefixRule) {
  struct Case {
    const char* key;
    const char* root;
    bool want;
  };
  // An empty root contains nothing, although appending "/" to it would make it a prefix of "/a".
  const Case cases[] = {
      {"/a", "/a", true},
      {"/a/x.pdf", "/a", true},
      {"/ab/x.pdf", "/a", false},
      {"/a/x.pdf", "/a/", true},
      {"/x.pdf", "/", true},
      {"/a", "/a/b", false},
      {"/a/b/c/d.pdf", "/a/b", true},
      {"/a", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_key_has_prefix(c.key, c.root), c.want) << c.key << " under " << c.root;
  }
}

TEST(PathKey, Utf16RoundTripIsByteExact) {
  // The malformed samples (stray bytes, an overlong form, an encoded surrogate, a cut sequence)
  // must survive byte by byte: 0xFF, for instance, travels as U+DCFF.
  const std::string samples[] = {
      "/plain/a.pdf",
      "/unicode/\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.pdf",
      "/emoji/\xF0\x9F\x93\x84.pdf",
      "/bad/\xFF\xFE.pdf",
      "/overlong/\xC0\xAF.pdf",
      "/surrogate-utf8/\xED\xA0\x80.pdf",
      "/truncated/\xE6\x97",
  };
  for (const std::string& s : samples) {
    const auto units = path_to_utf16(s);
    EXPECT_EQ(path_from_utf16(units).native(), s);
  }
  EXPECT_EQ(path_display_text("/bad/\xFF.pdf"), "/bad/\xEF\xBF\xBD.pdf");
}

TEST(PathKey, APathInAMessageIsItsDisplayTextWithItsDirectionControlsIsolated) {
  using marl_testing::kFsi, marl_testing::kPdi, marl_testing::kPop;
  // The pop follows the override directly, so the override affects no letter after it, and the
  // isolates enclose the whole path.
  const marl_testing::ShownTextCase rows[] = {
      {"a plain path", "/home/u/report.pdf", "/home/u/report.pdf"},
      {"bytes that are not text", "/bad/\xFF.pdf", "/bad/\xEF\xBF\xBD.pdf"},
      {"an override in a folder", "/home/u/\u202Ecod/a.pdf",
       kFsi + "/home/u/\u202E" + kPop + "cod/a.pdf" + kPdi},
      {"an override and a byte that is not text", "/d/x\u202Egnp\xFF.pdf",
       kFsi + "/d/x\u202E" + kPop + "gnp\xEF\xBF\xBD.pdf" + kPdi},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(path_in_message(row.in), row.out);
    EXPECT_EQ(name_in_message(row.in), row.out);
  }
  // The added outer quotes stay outside the isolates.
  EXPECT_EQ(quoted_path_in_message("/d/say \"hi\"\\\u202Ex"),
            "\"" + kFsi + "/d/say \\\"hi\\\"\\\\\u202E" + kPop + "x" + kPdi + "\"");
}

TEST(PathKey, AShellWordHoldsNoCharacterThatReordersTheMessage) {
  EXPECT_EQ(shell_word_in_message(std::string_view("/home/u/.config")), "/home/u/.config");
  EXPECT_EQ(shell_word_in_message(std::string_view("")), "''");
  EXPECT_EQ(shell_word_in_message(std::string_view("/d/it's")), "'/d/it'\\''s'");
  // U+202E is E2 80 AE in UTF-8, hence octal 342 200 256; the lone byte FF is 377.
  EXPECT_EQ(shell_word_in_message(std::string_view("/d/x\u202Ey\xFF")),
            "'/d/x'\"$(printf '\\342\\200\\256')\"'y'\"$(printf '\\377')\"");
}

}  // namespace
}  // namespace marl_core::paths
