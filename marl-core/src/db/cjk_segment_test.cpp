/*
 * Checks that separators are put in and taken out again by the same rule. One test lists pairs
 * worked out by hand, another compares random byte mixes with a plain one-pass version of the
 * rule, and the rest cover borrowing and stripping.
 */
#include "db/cjk_segment.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/unicode.h"

namespace marl_core::db {
namespace {

const std::string Z = "\xE2\x80\x8B";  // U+200B

TEST(CjkSegmentTest, InsertsSeparatorsBetweenQualifyingPairsOnly) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"a", "a"},
      {"東", "東"},
      {"東京", "東" + Z + "京"},
      {"한국어", "한" + Z + "국" + Z + "어"},
      {"ひらがな", "ひ" + Z + "ら" + Z + "が" + Z + "な"},
      {"A4用紙", "A4" + Z + "用" + Z + "紙"},
      {"第3章", "第" + Z + "3" + Z + "章"},
      {"東京 tower", "東" + Z + "京 tower"},
      {"東。京", "東。京"},
      {"１２", "１２"},
      {"１漢", "１" + Z + "漢"},
      {"\uFF76\uFF80", "\uFF76" + Z + "\uFF80"},
      {"a\U00020000b", "a" + Z + "\U00020000" + Z + "b"},
      {"plain latin text, 123", "plain latin text, 123"},
      {"Ελληνικά кириллица", "Ελληνικά кириллица"},
      {"東" + Z + "京", "東" + Z + "京"},
      {"\u2E80\u2E81", "\u2E80\u2E81"},  // radicals are symbols: CJK but never alphanumeric
      {"bad\xFF東京", "bad\xFF東" + Z + "京"},
  };
  for (const Case& c : cases) {
    const MaybeOwnedText r = segment_cjk_for_fts(c.in);
    EXPECT_EQ(r.view(), c.out) << c.in;
    // Ties changed() to a real difference: a case whose text stays the same must come back
    // borrowed.
    EXPECT_EQ(r.changed(), c.in != c.out) << c.in;
    // Idempotent, and stripping gives the input back.
    EXPECT_FALSE(segment_cjk_for_fts(r.view()).changed()) << c.in;
    // An input that already holds a separator cannot make the round trip, because stripping takes
    // out its own separator too.
    if (c.in.find(Z) == std::string::npos) {
      EXPECT_EQ(strip_cjk_separators(r.view()).view(), c.in);
    }
  }
}

// Mixed texts agree with the rule read character by character: a separator
// between two word characters of which one is CJK.
TEST(CjkSegmentTest, MixedTextsFollowTheRuleCharacterByCharacter) {
  // The rule in its simplest form, with no ASCII skipping and no search for a first pair, so that
  // it shares only the character functions with the tested code.
  auto by_characters = [](std::string_view text) {
    std::string out;
    char32_t prev = 0;
    for (std::size_t i = 0; i < text.size();) {
      std::size_t len = 1;
      const char32_t cp = text::decode_at(text, i, len);
      // The first character has no neighbour before it; prev is still a placeholder there.
      if (i > 0 && text::is_word_char(prev) && text::is_word_char(cp) &&
          (text::is_cjk_char(prev) || text::is_cjk_char(cp)))
        out += Z;
      out.append(text.substr(i, len));
      prev = cp;
      i += len;
    }
    return out;
  };
  // Cut-off sequences and lone continuation bytes stand beside whole characters, so that joins can
  // complete a character or leave a stray byte: E4 B8 followed by 80 is one ideograph, followed by
  // a space it is broken. The 17-byte ASCII piece is long enough for the eight-byte skip.
  const std::vector<std::string> pieces = {
      "eight ascii bytes", "東", "京", "한", "ひ", "\uFF76", "\U00020000", "\u2E80", "a", "Z", "4",
      "１", " ", "。", "\xFF", "\xE6\x97", "\xC3\xA9", "\xE2\x80\x94", "\u3000", "\n", "\x80",
      "\xBF", "\xE4\xB8", "\xF0\xA0\x80", "\xC3"};
  // The fixed seed gives the same inputs on each run, so a failure can be repeated.
  std::mt19937 rng(77);
  for (int i = 0; i < 20000; ++i) {
    std::string in;
    const int n = static_cast<int>(rng() % 12);
    for (int k = 0; k < n; ++k) in += pieces[rng() % pieces.size()];
    EXPECT_EQ(segment_cjk_for_fts(in).view(), by_characters(in)) << in;
  }
}

TEST(CjkSegmentTest, UnchangedTextIsBorrowedNotCopied) {
  const std::string text = "no cjk here";
  const MaybeOwnedText r = segment_cjk_for_fts(text);
  EXPECT_FALSE(r.changed());
  // Equal pointers show that the view is the input itself; equal text alone would also pass for a
  // copy.
  EXPECT_EQ(r.view().data(), text.data());
  const MaybeOwnedText s = strip_cjk_separators(text);
  EXPECT_FALSE(s.changed());
  EXPECT_EQ(s.view().data(), text.data());
}

TEST(CjkSegmentTest, StripRemovesEverySeparatorWhereverItStands) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {Z, ""}, {Z + "a" + Z + Z + "b" + Z, "ab"}, {"x y", "x y"}, {"東" + Z + "京", "東京"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(strip_cjk_separators(in).view(), out);
  EXPECT_TRUE(contains_cjk("abc東"));
  // The separator is not itself a CJK character.
  EXPECT_FALSE(contains_cjk("abc " + Z));
}

}  // namespace
}  // namespace marl_core::db
