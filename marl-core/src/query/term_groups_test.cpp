/*
 * Checks the grouping of queries and the FTS5 text written for the groups, both as exact strings
 * and against a real full-text index. Most inputs go through parse_query and split_term_groups, so
 * a change in the parser or tokenizer can show up here as well. The small builders plain, phrase,
 * quantity and acronym_group state the expected flags for each sort of group. full_expression
 * joins groups and exclusions into a complete match expression, which the index tests then run.
 * The tables hold one case per row, and a trace or message names the failing one.
 */
#include "query/term_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "query/test_fts_index.h"

namespace marl_core::query {
namespace {

using M = MatchMode;
using Tokens = std::vector<std::string>;
// The order matters: WritesEachModesExpression pairs these modes by index with the four expected
// strings of a FormatCase.
constexpr M kModes[] = {M::AllWords, M::ExactWords, M::AnyWord, M::VocabularyExpansion};

// A lone word always survives the versus rule, since that needs more than two words and phrases;
// at(0) throws if the query gives no group.
TermGroup word_group(const std::string& word) {
  return split_term_groups(parse_query(word), {}, {}).at(0);
}

// The range is not checked here, so cases can pass runs that are empty or lie beyond the query.
// Grouping reads only the text of an item, not its "also:" key.
AcronymExpansion expansion(std::size_t first, std::size_t count, std::vector<std::string> texts) {
  AcronymExpansion e;
  e.first_term = first;
  e.term_count = count;
  for (std::string& t : texts) e.items.push_back(AcronymVariant{t, "also:" + t});
  return e;
}

// Joins the group expressions the way keyword search does, with a NOT part.
std::string full_expression(const ParsedQuery& parsed, const std::vector<TermGroup>& groups,
                            M mode) {
  std::string joined;
  for (const TermGroup& g : groups) {
    if (!joined.empty()) joined += mode == M::AnyWord ? " OR " : " AND ";
    joined += format_term_group(g, mode);
  }
  const std::string filter = "{body context chrome tags figure}";
  const auto not_part = build_exclusion_terms(parsed.exclusions, mode);
  // NOT takes two operands in FTS5, so without any group the exclusions stand alone as the
  // expression. With neither part the result is empty, which callers have to expect.
  if (joined.empty()) return not_part ? filter + " : (" + *not_part + ")" : std::string();
  if (!not_part) return filter + " : (" + joined + ")";
  // NOT binds tighter than AND and OR in FTS5. Without the inner brackets, "a" OR "b" NOT "c"
  // would take "c" away from "b" only and still return a page holding both "a" and "c".
  return filter + " : ((" + joined + ") NOT (" + *not_part + "))";
}

struct FormatCase {
  std::string name;
  TermGroup group;
  std::string all_words, exact_words, any_word, vocabulary;
};

std::vector<FormatCase> format_cases() {
  // A one-word run is not a phrase, so its variants may take a star, including the expansion of
  // several words. The hyphens vanish because the expansion is tokenized into analog, to, digital
  // and converter.
  TermGroup acronym =
      split_term_groups(parse_query("adc"), {expansion(0, 1, {"analog-to-digital converter"})}, {})
          .at(0);
  // Three words make this run a phrase, which bars the star from its variants in every mode, even
  // from the single token "ADC".
  TermGroup run =
      split_term_groups(parse_query("analog digital converter"), {expansion(0, 3, {"ADC"})}, {})
          .at(0);
  // The missing closing quote means the last word may be unfinished, so this phrase takes a star
  // where the closed one below does not.
  TermGroup open = split_term_groups(parse_query("\"low noise amplifier"), {}, {}).at(0);
  TermGroup closed = split_term_groups(parse_query("\"low noise amplifier\""), {}, {}).at(0);
  // The rows sit on both sides of the star limits of two characters for AllWords and three for
  // AnyWord: "x" has one and never gets a star, "op" has two and gets it only under AllWords. The
  // last token counts, not the whole word, so "Wi Fi" behaves like "op". In the 10uF row under
  // AnyWord, "10uF" has four characters and takes the star, while "10 uF" ends in the two
  // characters of "uF" and does not. Ideographs take none at any length.
  return {
      {"transistor", word_group("transistor"), "\"transistor\"*", "\"transistor\"",
       "\"transistor\"*", "\"transistor\""},
      {"op", word_group("op"), "\"op\"*", "\"op\"", "\"op\"", "\"op\""},
      {"x", word_group("x"), "\"x\"", "\"x\"", "\"x\"", "\"x\""},
      {"Wi-Fi", word_group("Wi-Fi"), "\"Wi Fi\"*", "\"Wi Fi\"", "\"Wi Fi\"", "\"Wi Fi\""},
      {"micro m", word_group("\u03BCm"), "\"\u03BCm\"*", "\"\u03BCm\"", "\"\u03BCm\"",
       "\"\u03BCm\""},
      {"closed phrase", closed, "\"low noise amplifier\"", "\"low noise amplifier\"",
       "\"low noise amplifier\"", "\"low noise amplifier\""},
      {"open phrase", open, "\"low noise amplifier\"*", "\"low noise amplifier\"",
       "\"low noise amplifier\"*", "\"low noise amplifier\""},
      {"acronym", acronym, "(\"adc\"* OR \"analog to digital converter\"*)",
       "(\"adc\" OR \"analog to digital converter\")",
       "(\"adc\"* OR \"analog to digital converter\"*)",
       "(\"adc\" OR \"analog to digital converter\")"},
      {"run", run, "(\"analog digital converter\" OR \"ADC\")",
       "(\"analog digital converter\" OR \"ADC\")", "(\"analog digital converter\" OR \"ADC\")",
       "(\"analog digital converter\" OR \"ADC\")"},
      {"10uF", word_group("10uF"), "(\"10uF\"* OR \"10 uF\"* OR \"10\u03BCF\"* OR \"10 \u03BCF\"*)",
       "(\"10uF\" OR \"10 uF\" OR \"10\u03BCF\" OR \"10 \u03BCF\")",
       "(\"10uF\"* OR \"10 uF\" OR \"10\u03BCF\"* OR \"10 \u03BCF\")",
       "(\"10uF\" OR \"10 uF\" OR \"10\u03BCF\" OR \"10 \u03BCF\")"},
      {"ideographs", word_group("\u6771\u4EAC\u90FD"), "\"\u6771 \u4EAC \u90FD\"",
       "\"\u6771 \u4EAC \u90FD\"", "\"\u6771 \u4EAC \u90FD\"", "\"\u6771 \u4EAC \u90FD\""},
  };
}

TEST(FormatTermGroup, WritesEachModesExpression) {
  testing::FtsIndex index;
  index.add_page("transistor amplifier with low noise amplifier stage");
  for (const FormatCase& c : format_cases()) {
    SCOPED_TRACE(c.name);
    const std::string want[] = {c.all_words, c.exact_words, c.any_word, c.vocabulary};
    for (int m = 0; m < 4; ++m) {
      const std::string expr = format_term_group(c.group, kModes[m]);
      EXPECT_EQ(expr, want[m]) << "mode " << m;
      // Only acceptance is checked, not the rows found; a syntax error in the expression would
      // surface here even if the expected string had the same mistake.
      const auto r = index.match(expr);
      EXPECT_TRUE(r.accepted) << expr << ": " << r.error;
    }
  }
}

TEST(FormatTermGroup, ExpressionsFindTheirPages) {
  testing::FtsIndex index;
  const auto adc = index.add_page("an analog to digital converter samples");
  const auto cap = index.add_page("decouple with 10 uF ceramic");
  // The U+200B characters separate the ideographs into tokens of their own, which the query's
  // phrase of three single ideographs needs in order to match.
  const auto tokyo = index.add_page("\u6771\u200B\u4EAC\u200B\u90FD office");
  const auto wifi = index.add_page("Wi-Fi module; transistors");
  const auto match = [&](const std::string& query, M mode) {
    const auto groups = split_term_groups(parse_query(query), {}, {});
    return index.match(full_expression(parse_query(query), groups, mode)).rows;
  };
  using Rows = std::vector<sqlite3_int64>;
  EXPECT_EQ(match("10uF", M::AllWords), Rows{cap});
  EXPECT_EQ(match("\u6771\u4EAC\u90FD", M::AllWords), Rows{tokyo});
  EXPECT_EQ(match("wi-fi", M::AllWords), Rows{wifi});
  EXPECT_EQ(match("transistor", M::AllWords), Rows{wifi});
  // The page holds only "transistors". AllWords reaches it through the prefix star, and
  // ExactWords, which writes no star, must not.
  EXPECT_EQ(match("transistor", M::ExactWords), Rows{});
  // The only page with "analog" also holds "samples", so the exclusion leaves nothing.
  EXPECT_EQ(match("analog -samples", M::AllWords), Rows{});
  EXPECT_EQ(match("\"digital converter\"", M::ExactWords), Rows{adc});
  // "adc" itself is on no page; the row can be found only through the expansion's variant.
  const auto run =
      split_term_groups(parse_query("adc"), {expansion(0, 1, {"analog-to-digital converter"})}, {});
  EXPECT_EQ(index.match(format_term_group(run.at(0), M::AllWords)).rows, Rows{adc});
}

struct GroupCase {
  std::string query;
  std::vector<AcronymExpansion> expansions;
  std::vector<std::string> dismissed;
  std::vector<TermGroup> groups;
};

// Leaves exact false and joined true, the defaults that mark an ordinary word.
TermGroup plain(Tokens tokens, std::string text, bool dismissed = false) {
  TermGroup g;
  g.variants = {std::move(tokens)};
  g.texts = {std::move(text)};
  g.facet_dismissed = dismissed;
  return g;
}

TermGroup phrase(Tokens tokens, std::string text, bool open = false) {
  TermGroup g;
  g.variants = {std::move(tokens)};
  g.texts = {std::move(text)};
  g.is_phrase = true;
  g.open_phrase = open;
  g.exact = true;
  return g;
}

TermGroup quantity(std::vector<Tokens> variants, std::vector<std::string> texts) {
  TermGroup g;
  g.variants = std::move(variants);
  g.texts = std::move(texts);
  g.exact = true;
  g.joined = false;
  return g;
}

// Shares the flags of a quantity group, exact and not joined; only is_phrase depends on the number
// of words in the run.
TermGroup acronym_group(std::vector<Tokens> variants, std::vector<std::string> texts,
                        bool is_phrase) {
  TermGroup g = quantity(std::move(variants), std::move(texts));
  g.is_phrase = is_phrase;
  return g;
}

TEST(SplitTermGroups, BuildsGroupsInQueryOrder) {
  // Several rows pin down which rule wins. "5V" stays a quantity group although an expansion
  // covers it. In "adc unit" the first expansion claims "adc", so the second, which needs both
  // words, is skipped whole and "unit" stays plain. Expansions that reach past the last word,
  // start beyond it, span no words or have no items leave the word as it was. "!!" has no tokens,
  // so it appears among the texts but not among the variants.
  const std::vector<GroupCase> cases = {
      {"", {}, {}, {}},
      {"a vs b", {}, {}, {plain({"a"}, "a"), plain({"b"}, "b")}},
      {"vs", {}, {}, {plain({"vs"}, "vs")}},
      {"x VS. y", {}, {}, {plain({"x"}, "x"), plain({"y"}, "y")}},
      {"a versus", {}, {}, {plain({"a"}, "a"), plain({"versus"}, "versus")}},
      {"vitamin v", {}, {}, {plain({"vitamin"}, "vitamin"), plain({"v"}, "v")}},
      {"a \"b c\" vs", {}, {}, {plain({"a"}, "a"), phrase({"b", "c"}, "b c")}},
      {"Wi-Fi", {}, {}, {plain({"Wi", "Fi"}, "Wi-Fi")}},
      {"\"open end", {}, {}, {phrase({"open", "end"}, "open end", true)}},
      {"tables", {}, {"facet:table"}, {plain({"tables"}, "tables", true)}},
      {"tables", {}, {"facet:figure"}, {plain({"tables"}, "tables")}},
      {"\"low noise\" amp 5 V",
       {},
       {},
       {phrase({"low", "noise"}, "low noise"), plain({"amp"}, "amp"),
        quantity({{"5V"}, {"5", "V"}}, {"5V", "5 V"})}},
      {"5V",
       {expansion(0, 1, {"five volts"})},
       {},
       {quantity({{"5V"}, {"5", "V"}}, {"5V", "5 V"})}},
      {"esr low",
       {expansion(0, 1, {"equivalent series resistance", "ESR"})},
       {},
       {acronym_group({{"esr"}, {"equivalent", "series", "resistance"}, {"ESR"}},
                      {"esr", "equivalent series resistance", "ESR"}, false),
        plain({"low"}, "low")}},
      {"analog digital converter",
       {expansion(0, 3, {"ADC"})},
       {},
       {acronym_group({{"analog", "digital", "converter"}, {"ADC"}},
                      {"analog digital converter", "ADC"}, true)}},
      {"analog \"x\" digital",
       {expansion(0, 2, {"AD"})},
       {},
       {plain({"analog"}, "analog"), phrase({"x"}, "x"), plain({"digital"}, "digital")}},
      {"adc unit",
       {expansion(0, 1, {"analog digital converter"}), expansion(0, 2, {"ADU"})},
       {},
       {acronym_group({{"adc"}, {"analog", "digital", "converter"}},
                      {"adc", "analog digital converter"}, false),
        plain({"unit"}, "unit")}},
      {"adc",
       {expansion(0, 2, {"x"}), expansion(5, 1, {"y"}), expansion(0, 0, {"z"})},
       {},
       {plain({"adc"}, "adc")}},
      {"adc", {expansion(0, 1, {})}, {}, {plain({"adc"}, "adc")}},
      {"adc",
       {expansion(0, 1, {"!!", "a-d-c"})},
       {},
       {acronym_group({{"adc"}, {"a", "d", "c"}}, {"adc", "!!", "a-d-c"}, false)}},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.query);
    const auto groups = split_term_groups(parse_query(c.query), c.expansions, c.dismissed);
    // Has to stop the test on a mismatch, because the loop below indexes both lists by the same
    // counter.
    ASSERT_EQ(groups.size(), c.groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
      // The fields are compared one by one so that a failure names the field. A field added to
      // TermGroup needs its own line here to be covered.
      EXPECT_EQ(groups[i].variants, c.groups[i].variants) << i;
      EXPECT_EQ(groups[i].texts, c.groups[i].texts) << i;
      EXPECT_EQ(groups[i].is_phrase, c.groups[i].is_phrase) << i;
      EXPECT_EQ(groups[i].open_phrase, c.groups[i].open_phrase) << i;
      EXPECT_EQ(groups[i].exact, c.groups[i].exact) << i;
      EXPECT_EQ(groups[i].facet_dismissed, c.groups[i].facet_dismissed) << i;
      EXPECT_EQ(groups[i].joined, c.groups[i].joined) << i;
    }
  }
}

TEST(BuildExclusionTerms, JoinsExcludedWords) {
  const ParsedQuery p = parse_query("amp -noise -fan -Wi-Fi");
  EXPECT_EQ(build_exclusion_terms(p.exclusions, M::AllWords),
            "\"noise\"* OR \"fan\"* OR \"Wi Fi\"*");
  EXPECT_EQ(build_exclusion_terms(p.exclusions, M::ExactWords),
            "\"noise\" OR \"fan\" OR \"Wi Fi\"");
  // "fan" just reaches the three characters AnyWord asks for; "Wi Fi" ends in the two of "Fi" and
  // gets no star.
  EXPECT_EQ(build_exclusion_terms(p.exclusions, M::AnyWord), "\"noise\"* OR \"fan\"* OR \"Wi Fi\"");
  EXPECT_FALSE(build_exclusion_terms({}, M::AllWords));
  // A word of punctuation alone has no tokens and is passed over, so the result is nothing, the
  // same as for an empty list.
  EXPECT_FALSE(build_exclusion_terms({QueryToken{"!!", 0, 3}}, M::AllWords));
  testing::FtsIndex index;
  index.add_page("noise");
  for (const M mode : kModes) {
    const auto r = index.match(*build_exclusion_terms(p.exclusions, mode));
    EXPECT_TRUE(r.accepted) << r.error;
  }
}

TEST(KindTags, KeepsTheFirstThreeKindsWithoutDismissedOnes) {
  using S = std::vector<std::string>;
  // Kinds are compared in canonical form: "plots" and "graph" both become chart and count once,
  // which leaves room for diagram and image. Dismissing "table" also removes the tag that "tables"
  // would give. A quoted "table" gives no tag, because phrases are kept apart from the plain words
  // passed in.
  const std::vector<std::tuple<std::string, S, S>> cases = {
      {"table figure chart graph", {}, {"table", "figure", "chart"}},
      {"table figure chart graph", {"facet:figure"}, {"table", "chart"}},
      {"tables layout", {"facet:table"}, {}},
      {"plots graph diagram image", {}, {"chart", "diagram", "image"}},
      {"\"table\" resistor", {}, {}},
      {"", {}, {}},
  };
  for (const auto& [query, dismissed, tags] : cases) {
    EXPECT_EQ(kind_tags_of_terms(parse_query(query).terms, dismissed), tags) << query;
  }
}

TEST(FullExpressions, AreAcceptedByFts5ForEveryMode) {
  testing::FtsIndex index;
  index.add_page("ldo regulator switching noise 3.3 V table");
  // Operator names, column filters, braces, a caret and comparison signs are all syntax to FTS5
  // when bare. The expressions must still parse, because query words reach the engine only as
  // tokens inside double quotes.
  const std::vector<std::string> queries = {
      "ldo regulator -switching",   "table layout",
      "\"low noise\" amp 5 V -fan", "a vs. b",
      "10uF 100k\u03A9 4.7kohm",    "\u6771\u4EAC\u90FD tower",
      "\"unclosed phrase",          "Wi-Fi -x-ray",
      "< 50mA 3.3..5V op",          "AND OR NOT NEAR",
      "col:umn {body} ^start",      "\u00C9COLE caf\u00E9 na\u00EFve",
  };
  for (const std::string& q : queries) {
    const ParsedQuery p = parse_query(q);
    const auto groups = split_term_groups(p, {}, {});
    for (const M mode : kModes) {
      const std::string expr = full_expression(p, groups, mode);
      // A query can leave neither groups nor exclusions, and then there is nothing to run.
      if (expr.empty()) continue;
      const auto r = index.match(expr);
      EXPECT_TRUE(r.accepted) << q << " -> " << expr << ": " << r.error;
    }
  }
  const ParsedQuery p = parse_query("ldo regulator -switching");
  // Fixes the whole shape once as text: the column filter applies to the outer brackets, and the
  // words and the exclusions each have brackets of their own.
  EXPECT_EQ(full_expression(p, split_term_groups(p, {}, {}), M::AllWords),
            "{body context chrome tags figure} : ((\"ldo\"* AND \"regulator\"*) NOT "
            "(\"switching\"*))");
}

}  // namespace
}  // namespace marl_core::query
