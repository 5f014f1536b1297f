/*
 * Checks the chip builders and their key helpers with tables of inputs and expected results. The
 * "Also" tests build expansions by hand, while the facet tests run real query text through
 * parse_query and so also depend on how the parser sorts words into terms. Chips are compared
 * whole, which pins the key, text, label and order together.
 */
#include "query/acronyms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marl_core::query {
namespace {

// Builds an expansion from texts alone. build_also_chips reads nothing but the items' texts, so
// the word position and count are only filled in, not tested.
AcronymExpansion expansion(std::vector<std::string> texts) {
  AcronymExpansion e;
  e.term_count = 1;
  for (std::string& t : texts) e.items.push_back(AcronymVariant{t, "also:" + t});
  return e;
}

TEST(AlsoListContains, MatchesPiecesOfDismissedAlsoKeys) {
  using Keys = std::vector<std::string>;
  // Pieces are matched whole and with case, so "A|B" is not found in the key that lists "A" and
  // "B". An empty text matches where an empty piece exists, after "also:" or between two bars, but
  // not in "also:A". The last case shows that an unrelated key does not end the search.
  const std::vector<std::tuple<Keys, std::string, bool>> cases = {
      {{"also:A|B"}, "A", true},
      {{"also:A|B"}, "B", true},
      {{"also:A|B"}, "A|B", false},
      {{"also:A|B"}, "a", false},
      {{"also:"}, "", true},
      {{"also:A||B"}, "", true},
      {{"also:A"}, "", false},
      {{"facet:figure"}, "figure", false},
      {{"also"}, "", false},
      {{}, "A", false},
      {{"near", "also:x|equivalent series resistance"}, "equivalent series resistance", true},
  };
  for (const auto& [keys, text, want] : cases)
    EXPECT_EQ(also_list_contains(keys, text), want) << text;
}

TEST(AlphanumericFoldKey, KeepsFoldedLettersAndDigits) {
  // The accent goes in folding, the space and "#" in filtering, and the micro sign U+00B5 comes
  // out as the Greek letter U+03BC.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Op-Amp", "opamp"},       {"op amp", "opamp"},    {"Non-Rep", "nonrep"}, {"", ""},
      {"Caf\u00E9 #1", "cafe1"}, {"\u00B5C", "\u03BCc"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(alphanumeric_fold_key(text), want) << text;
}

TEST(BuildAlsoChips, GroupsTextsWithTheSameShortKey) {
  struct Case {
    std::string name;
    std::vector<AcronymExpansion> expansions;
    std::vector<ExplanationChip> chips;
    std::vector<std::string> texts;
  };
  // "opamp" has five characters and joins its two spellings in one chip; "nonrep" has six and
  // gives two chips. The resistance case has two expansions, hence two chips, but one expansion
  // text, because the spellings differ only in ASCII case and the first is kept.
  const std::vector<Case> cases = {
      {"empty", {}, {}, {}},
      {"five-character key shared",
       {expansion({"Op-Amp", "op amp"})},
       {{"also:Op-Amp|op amp", "Op-Amp / op amp", "Also"}},
       {"Op-Amp", "op amp"}},
      {"six-character key not shared",
       {expansion({"Non-Rep", "non rep"})},
       {{"also:Non-Rep", "Non-Rep", "Also"}, {"also:non rep", "non rep", "Also"}},
       {"Non-Rep", "non rep"}},
      {"texts distinct without ASCII case",
       {expansion({"equivalent series resistance"}), expansion({"Equivalent Series Resistance"})},
       {{"also:equivalent series resistance", "equivalent series resistance", "Also"},
        {"also:Equivalent Series Resistance", "Equivalent Series Resistance", "Also"}},
       {"equivalent series resistance"}},
      {"one chip per record",
       {expansion({"ESR"}), expansion({"analog digital converter", "analogue converter"})},
       {{"also:ESR", "ESR", "Also"},
        {"also:analog digital converter", "analog digital converter", "Also"},
        {"also:analogue converter", "analogue converter", "Also"}},
       {"ESR", "analog digital converter", "analogue converter"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AlsoChips got = build_also_chips(c.expansions);
    EXPECT_EQ(got.chips, c.chips);
    EXPECT_EQ(got.expansion_texts, c.texts);
  }
}

TEST(BuildFacetChips, AtMostThreeKindsAndDismissedOnesStillCount) {
  struct Case {
    std::string query;
    std::vector<std::string> dismissed;
    std::vector<ExplanationChip> chips;
  };
  // "plot" counts as chart, and "methods" is the fourth kind, so it gets no chip even when figure
  // is dismissed. "tables table Table" is one kind met three times. The quoted "figure" gives no
  // chip, because the builder looks only at the parsed terms.
  const std::vector<Case> cases = {
      {"resistor", {}, {}},
      {"figure of merit", {}, {{"facet:figure", "Figures", "Looks for"}}},
      {"figure", {"facet:figure"}, {}},
      {"table figure plot methods",
       {},
       {{"facet:table", "Tables", "Looks for"},
        {"facet:figure", "Figures", "Looks for"},
        {"facet:chart", "Charts", "Looks for"}}},
      {"table figure plot methods",
       {"facet:figure"},
       {{"facet:table", "Tables", "Looks for"}, {"facet:chart", "Charts", "Looks for"}}},
      {"tables table Table", {}, {{"facet:table", "Tables", "Looks for"}}},
      {"dimensions bibliography statistics",
       {},
       {{"facet:drawing", "Drawings", "Looks for"},
        {"facet:references", "References sections", "Looks for"},
        {"facet:correlation", "Statistics", "Looks for"}}},
      {"\"figure\"", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build_facet_chips(parse_query(c.query), c.dismissed), c.chips) << c.query;
  }
}

TEST(KindScopeLabel, NamesEveryKind) {
  // Each row of the label table appears once, and "other" reaches the fallback label.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"figure", "Figures"},
      {"diagram", "Diagrams"},
      {"drawing", "Drawings"},
      {"chart", "Charts"},
      {"image", "Images"},
      {"table", "Tables"},
      {"equation", "Equations"},
      {"algorithm", "Algorithms"},
      {"correlation", "Statistics"},
      {"abstract", "Abstract sections"},
      {"introduction", "Introduction sections"},
      {"methods", "Methods sections"},
      {"results", "Results sections"},
      {"discussion", "Discussion sections"},
      {"conclusion", "Conclusion sections"},
      {"references", "References sections"},
      {"other", "Matching pages"},
  };
  for (const auto& [kind, label] : cases) EXPECT_EQ(kind_scope_label(kind), label);
}

TEST(AcronymStopWords, ListsShortAndCommonWords) {
  for (const char* w : {"am", "per", "via", "map", "the", "therefore", "your", "within"}) {
    EXPECT_TRUE(is_acronym_stop_word(w)) << w;
  }
  // "THE" fails because the lookup does not lower its input.
  for (const char* w : {"esr", "adc", "ldo", "THE"}) EXPECT_FALSE(is_acronym_stop_word(w)) << w;
}

}  // namespace
}  // namespace marl_core::query
