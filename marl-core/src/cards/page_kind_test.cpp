/*
 * Checks the page classifier, the statistics test, the tag builder and the drawing-view collector
 * against tables of small page texts. Each table row holds an input and its expected result, and
 * the loop below the table streams the row's name, body or tags so that a failure shows which row
 * broke. Many rows come in pairs lying on either side of a limit, so moving a limit in the code
 * under test turns one of the pair red. The statistics cues are also compared with a slow
 * reference on random texts, which guards the odd cases a table would miss.
 */
#include "cards/page_kind.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "text/unicode.h"

namespace marl_core::cards {
namespace {

// Every copy ends in a newline, so the result has exactly n lines and the cases can set a share of
// lines: 10 reference lines beside 10 prose lines make 50%, beside 20 they make 33%. An n of zero
// gives an empty string.
std::string repeat_lines(const std::string& line, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += line + "\n";
  return out;
}

TEST(ClassifyPageKind, AppliesRulesInOrder) {
  const std::string ref = "[1] A. Author et al., Title, 2019.";
  const std::string prose = "Ordinary prose line without anything special";
  struct Case {
    const char* name;
    std::string body;
    PageKind kind;
  };
  // Neighbouring rows pin the limits. Three leader lines make contents and two do not; half the
  // lines as references is enough and a third is not. Two views and six MAX make a drawing, while
  // eight MAX without a view or plus-minus sign stay text. The same two views and six MAX followed
  // by three table rows give a table, so the drawing rule has to give way to them although it
  // comes earlier. Alignment rows do not count as table rows, and cells of 30 characters are too
  // long for a table.
  const std::vector<Case> cases = {
      {"page number only", "Page 3", PageKind::NearlyEmpty},
      {"empty", "", PageKind::NearlyEmpty},
      {"three leader lines",
       "Introduction ........ 3\nScope ....... 4\nTerms \xE2\x80\xA6\xE2\x80\xA6 5\n",
       PageKind::Contents},
      {"two leader lines", "Introduction ........ 3\nScope ....... 4\nsome more words here",
       PageKind::Text},
      {"leader with bar and digits", "Alpha ....12|  \nBeta ....|2\nGamma ....\n", PageKind::Contents},
      {"TeX's spaced leader dots",
       "1 Introduction . . . . . . 3\n2 Scope . . . . . 14\nTerms used . . . . . . . . 25\n",
       PageKind::Contents},
      {"spaced leaders with the page number in a cell",
       "| Introduction . . . . . | 74 |\n| New commands . . . . . | 76 |\n| Code . . . . . | 77 |\n"
       "| Other | 78 |",
       PageKind::Contents},
      {"two spaced dots are no leader", "a . . 3\nb . . 4\nc . . 5\nprose words here and more",
       PageKind::Text},
      {"references at 50%", repeat_lines(ref, 10) + repeat_lines(prose, 10), PageKind::References},
      {"references at 33%", repeat_lines(ref, 10) + repeat_lines(prose, 20), PageKind::Text},
      {"numbered references", repeat_lines("12. Smith J, Journal, 2001", 6), PageKind::References},
      {"five-digit run passed over, bracket not at start",
       repeat_lines("Lot 12345 shipped 2015 [3]", 8), PageKind::Text},
      {"indented references", repeat_lines("\t  [2] B. Author, Journal, 2003  ", 6) + "\n \n",
       PageKind::References},
      {"indented table rows", "  | Pin | Name |\n\t|---|:-:|\n   | 1 | VCC |\n | 2 | GND |  ",
       PageKind::Table},
      {"year outside range", repeat_lines("[1] A. Author et al., 1899", 8), PageKind::Text},
      {"drawing", "TOP VIEW\nSIDE VIEW\nMAX MAX MAX\nMAX MAX MAX\nsome text", PageKind::Drawing},
      {"limits without views", "MAX MAX MAX MAX MAX MAX MAX MAX value", PageKind::Text},
      {"plus-minus counts", "\xC2\xB1 0.1 \xC2\xB1 0.2 MIN MIN MIN MIN MIN MIN", PageKind::Drawing},
      {"drawing with table rows", "TOP VIEW SIDE VIEW MAX MAX MAX MAX MAX MAX\n|a|b|\n|c|d|\n|e|f|",
       PageKind::Table},
      {"short-cell table", "| Pin | Name |\n|---|:-:|\n| 1 | VCC |\n| 2 | GND |", PageKind::Table},
      {"long-cell table",
       repeat_lines("| " + std::string(30, 'a') + " | " + std::string(30, 'b') + " |", 4),
       PageKind::Text},
      {"alignment rows only", "header words here\n|---|---|\n|:-:|---|\n|---|", PageKind::Text},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_page_kind(c.body), c.kind) << c.name;
}

// Each view and limit word alone makes a drawing with two plus-minus signs;
// with a letter after it or in lower case it does not count.
TEST(ClassifyPageKind, EachDrawingWordCounts) {
  // The two signs alone are too few for a drawing. With six words they make eight marks, the same
  // number as in the plus-minus row of the table above, so each word has to count every time it
  // occurs.
  const std::string signs = "\xC2\xB1 0.1 \xC2\xB1 0.2 ";
  for (const char* word :
       {"FRONTVIEW", "\xC3\x89VIEW", "VIEW", "SCALE", "DETAIL", "SECTION", "MAX", "MIN", "REF", "TYP"}) {
    std::string page = signs;
    // Alternates a space with a full stop and newline after the word, so both kinds of word end
    // are covered.
    for (int i = 0; i < 6; ++i) page += std::string(word) + (i % 2 == 0 ? " " : ".\n");
    EXPECT_EQ(classify_page_kind(page), PageKind::Drawing) << word;
    std::string lowered = signs;
    for (int i = 0; i < 6; ++i) lowered += text::to_lower(word) + " ";
    EXPECT_EQ(classify_page_kind(lowered), PageKind::Text) << word;
    std::string longer = signs;
    // The added S makes words such as VIEWS, which must not match. A letter before the word is
    // allowed, as FRONTVIEW shows, even one beyond ASCII.
    for (int i = 0; i < 6; ++i) longer += std::string(word) + "S ";
    EXPECT_EQ(classify_page_kind(longer), PageKind::Text) << word;
  }
}

TEST(HasStatisticsCues, NeedsTwoDistinctCues) {
  // Repeating one cue is not enough: three times "p<" is still one distinct cue. The accepted rows
  // pair two different ones, for example "correlat" inside Correlation with "associated with".
  const std::vector<std::pair<std::string, bool>> cases = {
      {"P < 0.05 and odds ratio 2", true},
      {"p<0.01 p<0.02 p<0.03", false},
      {"Regression with R\xC2\xB2 of 0.9", true},
      {"Correlation was ASSOCIATED WITH age", true},
      {"nothing here", false},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(has_statistics_cues(body), expected) << body;
}

// The cues are those of the lower-cased text, whatever its cases, the
// characters beyond ASCII that lower-case to ASCII letters and stray bytes.
TEST(HasStatisticsCues, ReadsTheLowerCasedText) {
  // This list must hold the same cues as has_statistics_cues, or the random comparison below
  // fails. The spaced and unspaced forms are separate entries, so a body with both "p <" and "p<"
  // reaches two.
  static constexpr std::string_view kCues[] = {
      "p <",        "p<",           "p =",          "p=",
      "p-value",    "95% ci",       "confidence interval",
      "odds ratio", "hazard ratio", "relative risk", "regression",
      "correlat",   "associated with", "r =",       "r\xC2\xB2"};
  // The plain reference: lower-case the whole body, then count each cue at most once however often
  // it occurs.
  auto by_lower_case = [](std::string_view body) {
    const std::string lowered = text::to_lower(body);
    std::size_t found = 0;
    for (std::string_view cue : kCues) found += text::contains(lowered, cue) ? 1 : 0;
    return found >= 2;
  };
  const std::vector<std::string> pieces = {
      "P <", "p<", "P =", "p=", "P-VALUE", "95% C", "I", "\xC4\xB0", "CONFIDENCE INTERVAL",
      "Odds Ratio", "hazard ratio", "Relative Ris", "K", "\xE2\x84\xAA", "REGRESSION",
      "Correlat", "associated With", "R =", "r", "\xC2\xB2", "\xC2", "\xB2", "\xFF",
      " ", "\n", "\xC3\xA9", "x", "9"};
  // A fixed seed gives the same 4000 bodies on every run, so a failure can be repeated. Each body
  // has 0 to 11 pieces, the empty body included.
  std::mt19937 rng(2024);
  for (int i = 0; i < 4000; ++i) {
    std::string body;
    const int n = static_cast<int>(rng() % 12);
    for (int k = 0; k < n; ++k) body += pieces[rng() % pieces.size()];
    EXPECT_EQ(has_statistics_cues(body), by_lower_case(body)) << body;
  }
  // A cue that the lower-casing alone makes, beside one that stands.
  EXPECT_TRUE(has_statistics_cues("95% C\xC4\xB0 and p-value"));
  // The Kelvin sign lower-cases to a plain k, which completes "relative risk".
  EXPECT_TRUE(has_statistics_cues("RELATIVE RIS\xE2\x84\xAA, p < 0.05"));
  EXPECT_FALSE(has_statistics_cues("ODDS RAT\xC4\xB0O, p < 0.05"));
}

TEST(BuildPageTags, CollectsWordsInOrder) {
  struct Case {
    PageKind kind;
    std::vector<std::string> captions;
    std::optional<SectionClass> section;
    bool stats;
    std::string tags;
  };
  // A word is listed once even when two sources give it: a drawing with a "Fig. 3" caption has the
  // figure words a single time, followed by the graph and chart words that only the caption adds.
  // Words of the kind come first, then those of captions, then those of the section or the
  // statistics.
  const std::vector<Case> cases = {
      {PageKind::Drawing, {}, std::nullopt, false,
       "drawing drawings dimensions figure figures diagram diagrams"},
      {PageKind::Text, {"Figure 2. Output"}, SectionClass::Results, false,
       "figure figures diagram diagrams graph graphs chart charts results result findings"},
      {PageKind::Text, {}, std::nullopt, false, ""},
      {PageKind::Table, {}, SectionClass::References, false, "table tables references bibliography"},
      {PageKind::Text, {"TABLE 1: Limits"}, std::nullopt, true,
       "table tables statistics statistical correlation correlations association associations "
       "regression"},
      {PageKind::Drawing, {"Fig. 3: Package"}, SectionClass::Discussion, false,
       "drawing drawings dimensions figure figures diagram diagrams graph graphs chart charts "
       "discussion"},
      {PageKind::Text, {}, SectionClass::Abstract, false, "abstract summary"},
      {PageKind::Text, {}, SectionClass::Introduction, false, "introduction background"},
      {PageKind::Text, {}, SectionClass::Methods, false, "methods method methodology"},
      {PageKind::Text, {}, SectionClass::Conclusion, false, "conclusion conclusions"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(build_page_tags(c.kind, c.captions, c.section, c.stats), c.tags) << c.tags;
}

TEST(CollectDrawingViews, LabelsViewsOnce) {
  // Views keep the order of their first occurrence and repeats are dropped. TOPVIEW gets its
  // missing space. In the long row A and B are too short to name a view, CCC to GGG fill the five
  // places, and SECTION X is left out.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"TOP VIEW  BOTTOM VIEW  TOP VIEW  SECTION A-A",
       "TOP VIEW \xC2\xB7 BOTTOM VIEW \xC2\xB7 SECTION A-A"},
      {"Top view", std::nullopt},
      {"TOPVIEW", "TOP VIEW"},
      {"ABVIEW", std::nullopt},  // not longer than 6 bytes
      {"(DETAIL B)", "DETAIL B"},
      {"SECTION ABCDE", std::nullopt},
      {"AB VIEW", std::nullopt},
      {"A VIEW B VIEW CCC VIEW DDD VIEW EEE VIEW FFF VIEW GGG VIEW SECTION X",
       "CCC VIEW \xC2\xB7 DDD VIEW \xC2\xB7 EEE VIEW \xC2\xB7 FFF VIEW \xC2\xB7 GGG VIEW"},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(collect_drawing_views(text), expected) << text;
}

}  // namespace
}  // namespace marl_core::cards
