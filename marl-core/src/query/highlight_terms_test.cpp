#include "query/highlight_terms.h"

#include <gtest/gtest.h>

namespace marl_core::query {
namespace {

QueryTermPattern loose(std::string text, std::vector<std::string> positions) {
  QueryTermPattern p;
  p.text = std::move(text);
  p.in_sequence = false;
  for (auto& t : positions) p.tokens.push_back({TermAlternative{t, false}});
  return p;
}

TEST(FoundTerms, SetOnlyGrowsAndLooseTermsCountInAnyText) {
  QueryTermPattern seq;
  seq.text = "gate";
  seq.tokens = {{TermAlternative{"gate", false}}};
  const std::vector<QueryTermPattern> pats = {seq, loose("wi-fi", {"wi", "fi"})};

  FoundTerms found;
  record_found_terms(locate_query_terms("the gate drive", pats), pats, found);
  record_found_terms(locate_query_terms("file name.pdf", pats), pats, found);
  EXPECT_TRUE(found.contains("gate"));  // kept although the file name lacks it
  record_found_terms(locate_query_terms("nothing here", pats), pats, found);
  EXPECT_FALSE(found.contains("wi-fi"));
  // Positions split over two texts (the body and a heading, say): the page
  // holds the word, as the match expression that found it says.
  record_found_terms(locate_query_terms("wi only", pats), pats, found);
  EXPECT_TRUE(found.contains("wi-fi"));
  EXPECT_EQ(found.size(), 2u);
  FoundTerms other;
  record_found_terms(locate_query_terms("fi only", pats), pats, other);
  EXPECT_EQ(other, FoundTerms{"wi-fi"});
}

// Patterns that match the same word are each found: a shorter word that
// the longer one begins with, in either order, and one word typed twice.
TEST(FoundTerms, EveryPatternThatMatchesAWordIsFound) {
  const auto prefix = [](std::string text) {
    QueryTermPattern p;
    p.text = text;
    p.tokens = {{TermAlternative{std::move(text), true}}};
    return p;
  };
  const std::vector<std::vector<QueryTermPattern>> cases = {
      {prefix("capacitor"), prefix("cap")},
      {prefix("cap"), prefix("capacitor")},
      {prefix("capacitor"), prefix("capacitor"), prefix("capacitor")},
      {loose("capacitor", {"capacitor"}), prefix("cap")},
  };
  for (const auto& pats : cases) {
    FoundTerms found;
    record_found_terms(locate_query_terms("The capacitor charges.", pats), pats, found);
    FoundTerms all;
    for (const auto& p : pats) all.insert(p.text);
    EXPECT_EQ(found, all) << pats.front().text << " " << pats.back().text;
  }
}

TEST(HighlightTerms, ListsDistinctStrings) {
  struct Case {
    std::string query;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"gate gate", {"gate"}},
      {"a-longer", {"a-longer"}},
      {"x", {"x"}},
      {"10\xCE\xBC" "F cap", {"10\xCE\xBC" "F", "cap"}},
      {"x y", {"x", "y"}},
  };
  for (const auto& c : cases) {
    const auto got = query_highlight_terms(c.query);
    for (const auto& e : c.expected) {
      EXPECT_NE(std::find(got.begin(), got.end(), e), got.end()) << c.query << " lacks " << e;
    }
    // Never twice.
    for (std::size_t i = 0; i < got.size(); ++i) {
      for (std::size_t j = i + 1; j < got.size(); ++j) EXPECT_NE(got[i], got[j]) << c.query;
    }
  }
}

TEST(PlainWordQuery, Cases) {
  struct Case {
    std::string query;
    bool plain;
  };
  const Case cases[] = {
      {"\xE7\x94\xB5\xE6\xBA\x90", true},  // one CJK word of two characters
      {"mosfet", false},
      {"gate driver", true},
      {"gate driver -noise", false},
      {"\"gate driver\"", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_plain_word_query(c.query), c.plain) << c.query;
}

}  // namespace
}  // namespace marl_core::query
