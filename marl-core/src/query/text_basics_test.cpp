/*
 * Tables of inputs and expected results pin down how text is cut into words, folded for
 * comparison, recognised as CJK, freed of highlight markers and mapped to kind tags. The functions
 * under test take plain strings and share no state, so a new rule usually needs just one more row.
 * Query and index splitting are also compared with each other on the same inputs, because a search
 * finds a word only when both sides cut it alike.
 */
#include "query/text_basics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marl_core::query {
namespace {

using Strings = std::vector<std::string>;

// Tokens keep their case and accents; folding is a separate step. A combining accent stays with
// its letter, while a zero-width space, an invalid byte or U+2E80 acts as a cut and yields no
// token. "3.3V" shows that digits and letters split only at the point: "3", then "3V".
TEST(TokenizeQueryText, CutsAtNonWordCharactersAndEachCjkCharacter) {
  const std::vector<std::pair<std::string, Strings>> cases = {
      {"", {}},
      {"   ", {}},
      {"Wi-Fi", {"Wi", "Fi"}},
      {"\u6771\u4EAC\u90FD", {"\u6771", "\u4EAC", "\u90FD"}},
      {"A4\u7528\u7D19", {"A4", "\u7528", "\u7D19"}},
      {"\u7B2C3\u7AE0", {"\u7B2C", "3", "\u7AE0"}},
      {"\u6771\u4EAC tower", {"\u6771", "\u4EAC", "tower"}},
      {"\u6771\u3002\u4EAC", {"\u6771", "\u4EAC"}},
      {"\uD55C\uAD6D\uC5B4", {"\uD55C", "\uAD6D", "\uC5B4"}},
      {"cafe\u0301 au lait", {"cafe\u0301", "au", "lait"}},
      {"Caf\u00E9 CRÈME", {"Caf\u00E9", "CRÈME"}},
      {"\"exact phrase\" -not *star", {"exact", "phrase", "not", "star"}},
      {"zero\u200Bwidth", {"zero", "width"}},
      {"x\xFFy", {"x", "y"}},
      {"3.3V", {"3", "3V"}},
      {"10\u00B5F", {"10\u00B5F"}},
      {"\u2E80\u6771", {"\u6771"}},
  };
  for (const auto& [text, tokens] : cases) EXPECT_EQ(tokenize_query_text(text), tokens) << text;
}

// Spans are half-open byte offsets, not character positions, and a CJK run stays whole here. Three
// CJK characters of three bytes each give {0, 9}; the space is byte 9, so "x" is {10, 11}. The
// markers U+E000 and U+E001 take three bytes each and lie outside the word, hence {3, 7}.
TEST(QueryWordSpans, GivesRunsOfWordCharacters) {
  const std::vector<std::pair<std::string, std::vector<ByteSpan>>> cases = {
      {"", {}},
      {"hello, world", {{0, 5}, {7, 12}}},
      {"\u6771\u4EAC\u90FD x", {{0, 9}, {10, 11}}},
      {"cafe\u0301!", {{0, 6}}},
      {"\xEE\x80\x80word\xEE\x80\x81", {{3, 7}}},
      {"a\xFF"
       "b",
       {{0, 1}, {2, 3}}},
      {"\u00B2\u00BD", {{0, 4}}},
  };
  for (const auto& [text, spans] : cases) EXPECT_EQ(query_word_spans(text), spans) << text;
}

// The index puts a separator wherever a CJK character meets another word
// character; these are the words it then holds, with or without separators.
TEST(IndexWordSpans, CutsWhereTheIndexSegments) {
  // U+2000B needs four UTF-8 bytes where the other CJK characters need three, so that row fails if
  // cuts are made by a fixed byte width.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {}},
      {"hello, world", {"hello", "world"}},
      {"\u6771\u4EAC\u90FD x", {"\u6771", "\u4EAC", "\u90FD", "x"}},
      {"\u6771\u200B\u4EAC\u200B\u90FD x", {"\u6771", "\u4EAC", "\u90FD", "x"}},
      {"A4\u7528\u7D19", {"A4", "\u7528", "\u7D19"}},
      {"\u7B2C3\u7AE0", {"\u7B2C", "3", "\u7AE0"}},
      {"\uD55C\uAD6D\uC5B4", {"\uD55C", "\uAD6D", "\uC5B4"}},
      {"\u6F22\U0002000B\u5B57", {"\u6F22", "\U0002000B", "\u5B57"}},
      {"\u6771\u3002\u4EAC", {"\u6771", "\u4EAC"}},
      {"caf\u00E9 \u00DCber", {"caf\u00E9", "\u00DCber"}},
  };
  for (const auto& [text, words] : cases) {
    std::vector<std::string> got;
    for (const ByteSpan& s : index_word_spans(text))
      got.push_back(text.substr(s.start, s.end - s.start));
    EXPECT_EQ(got, words) << text;
    // Ties the two splitters together: changing the cutting rule of one alone fails here, even if
    // its own table is updated.
    EXPECT_EQ(got, tokenize_query_text(text)) << "the query's tokens of " << text;
  }
}

// Empty text counts as not CJK, although "every character" would hold trivially for it. CJK
// punctuation (U+3001) and fullwidth digits (U+FF11) do not qualify, while the iteration mark
// U+3005 and the zero U+3007 do.
TEST(IsCjkText, RequiresEveryCharacterToBeCjk) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", false},
      {"\u6771\u4EAC", true},
      {"\u6771\u4EACa", false},
      {"\u3072\u3089\u304C\u306A", true},
      {"\uFF76\uFF80", true},
      {"\U00020000", true},
      {"\u3001", false},
      {"\uFF11", false},
      {"\u3005\u3007", true},
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(is_cjk_text(text), want) << text;
    EXPECT_EQ(contains_cjk(text), want) << text;
  }
}

// Only Latin letters lose their diacritics: Cyrillic U+0401 is lowercased to U+0451 and keeps its
// dots. Sharp s is not expanded to "ss", and final sigma becomes plain sigma so that both forms
// compare equal. Folding can lengthen text: one Hangul syllable becomes three jamo.
TEST(FoldQueryText, ComparesWithoutCaseAndLatinDiacritics) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"Hello World 42", "hello world 42"},
      {"CAF\u00C9", "cafe"},
      {"\u00C9COLE", "ecole"},
      {"\u00C5ngstr\u00F6m", "angstrom"},
      {"10\u00B5F", "10\u03BCf"},
      {"\u0401\u041B\u041A\u0410", "\u0451\u043B\u043A\u0430"},
      {"stra\u00DFe", "stra\u00DFe"},
      {"\u017Fun", "sun"},
      {"\u039F\u03A3", "\u03BF\u03C3"},
      {"\u03C2", "\u03C3"},
      {"\uD55C", "\u1112\u1161\u11AB"},
      {"\u0130", "i"},
      {"\u1EA0", "a"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(fold_query_text(text), want) << text;
}

TEST(StripHighlightMarks, RemovesMarkersAndBorrowsWhenThereAreNone) {
  const std::string plain = "no markers here";
  const StrippedText same = strip_highlight_marks(plain);
  EXPECT_FALSE(same.removed());
  // Comparing pointers, not contents, proves that unmarked text is not copied. The result then
  // points into `plain`, so the source string must outlive it.
  EXPECT_EQ(same.view().data(), plain.data());

  // Only the complete sequences of U+E000 and U+E001 are removed; U+E002 and a marker cut off
  // after two bytes stay as they are.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"wo\xEE\x80\x80rd\xEE\x80\x81s", "words"},
      {"\xEE\x80\x80\xEE\x80\x81", ""},
      {"a\xEE\x80\x82"
       "b",
       "a\xEE\x80\x82"
       "b"},
      {"\xEE\x80", "\xEE\x80"},
  };
  for (const auto& [text, want] : cases) {
    // The temporary result lives until the end of this statement, so its view is still valid
    // during the comparison.
    EXPECT_EQ(strip_highlight_marks(text).view(), want);
  }
  EXPECT_TRUE(strip_highlight_marks(cases[0].first).removed());
}

// Whole words are matched, ignoring case, and a plural is accepted only where listed behaviour
// allows it: "tables" maps, "tabless" and "tablet" do not. A tag need not be singular, as "result"
// gives "results", and "reference" has no tag although "references" has one.
TEST(CanonicalKindWord, MapsKindWordsToTheirTags) {
  const std::vector<std::pair<std::string, std::optional<std::string_view>>> cases = {
      {"Tables", "table"},
      {"table", "table"},
      {"methods", "methods"},
      {"Methodology", "methods"},
      {"Dimensional", "drawing"},
      {"dimensions", "drawing"},
      {"packaged", "drawing"},
      {"mechanically", "drawing"},
      {"Footprint", "drawing"},
      {"outline", "drawing"},
      {"drawings", "drawing"},
      {"references", "references"},
      {"Bibliography", "references"},
      {"plots", "chart"},
      {"graph", "chart"},
      {"Curves", "chart"},
      {"image", "image"},
      {"photos", "image"},
      {"picture", "image"},
      {"figures", "figure"},
      {"diagram", "diagram"},
      {"formulas", "equation"},
      {"equation", "equation"},
      {"findings", "results"},
      {"result", "results"},
      {"summary", "abstract"},
      {"abstract", "abstract"},
      {"algorithms", "algorithm"},
      {"statistics", "correlation"},
      {"association", "correlation"},
      {"correlations", "correlation"},
      {"discussion", "discussion"},
      {"conclusions", "conclusion"},
      {"introduction", "introduction"},
      {"background", "introduction"},
      {"reference", std::nullopt},
      {"tablet", std::nullopt},
      {"tabless", std::nullopt},
      {"", std::nullopt},
      {"s", std::nullopt},
      {"bibliographys", std::nullopt},
      {"chartss", std::nullopt},
      {"TABLE", "table"},
  };
  for (const auto& [word, kind] : cases) EXPECT_EQ(canonical_kind_word(word), kind) << word;
}

}  // namespace
}  // namespace marl_core::query
