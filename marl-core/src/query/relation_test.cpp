/*
 * Checks the relation search in three stages: which queries split into two sides, what MATCH text
 * the sides produce, and which pages a real search over a small fixture index returns.
 */
#include "query/relation.h"

#include <gtest/gtest.h>

#include "testing/search_fixture.h"

namespace marl_core::query {
namespace {

using Words = std::vector<std::string>;

// The rejected queries each break a rule: "vs film" is too short, "the vs film" has a side of
// nothing but an article, "one two three four five vs film" has a side of five words, and
// "impacts" is not among the accepted opening words.
TEST(VersusQuery, DetectsTheTwoSides) {
  struct Case {
    std::string query;
    std::optional<VersusSides> sides;
  };
  const Case cases[] = {
      {"ceramic vs film", VersusSides{{"ceramic"}, {"film"}}},
      {"Ceramic VS. Film", VersusSides{{"ceramic"}, {"film"}}},
      {"ceramic v film", VersusSides{{"ceramic"}, {"film"}}},
      {"ceramic versus film", VersusSides{{"ceramic"}, {"film"}}},
      {"the ceramic vs the film capacitor", VersusSides{{"ceramic"}, {"film", "capacitor"}}},
      {"vs film", std::nullopt},
      {"ceramic film vs", std::nullopt},
      {"vs ceramic film", std::nullopt},
      {"a vs b vs c", std::nullopt},
      {"one two three four five vs film", std::nullopt},
      {"the vs film", std::nullopt},
      {"effect of temperature on resistance", VersusSides{{"temperature"}, {"resistance"}}},
      {"the impact of load on the output", VersusSides{{"load"}, {"output"}}},
      {"impacts of load on output", std::nullopt},
      {"correlation between age and income", VersusSides{{"age"}, {"income"}}},
      {"age and income correlation", VersusSides{{"age"}, {"income"}}},
      {"and income correlation", std::nullopt},
      {"\"ceramic\" vs film", std::nullopt},
      {"ceramic vs film -noise", std::nullopt},
      {"ceramic vs film >5V", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(detect_versus_query(parse_query(c.query)), c.sides) << c.query;
}

// Level 0 searches the body, level 1 adds context, chrome and tags, and level 2 adds figure. The
// single letter and the CJK word get no star, the CJK word becomes a phrase of two tokens, and
// "--" has no token, so no expression results.
TEST(VersusQuery, NearExpression) {
  struct Case {
    VersusSides sides;
    std::uint8_t level;
    bool names;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {{{"ceramic"}, {"film", "capacitors"}}, 2, false,
       "{body context chrome tags figure} : NEAR(\"ceramic\"* \"film capacitors\"*, 40)"},
      {{{"x"}, {"film"}}, 0, true, "{body file_name} : NEAR(\"x\" \"film\"*, 40)"},
      {{{"\xE7\x94\xB5\xE6\xBA\x90"}, {"film"}}, 1, false,
       "{body context chrome tags} : NEAR(\"\xE7\x94\xB5 \xE6\xBA\x90\" \"film\"*, 40)"},
      {{{"--"}, {"film"}}, 2, false, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(build_near_expression(c.sides, c.level, c.names), c.expected);
}

// Both pages hold both words, but on the second 60 fillers stand between them, more than the 40
// tokens NEAR allows. So one hit on page 1 shows that distance decides, not mere presence.
TEST(VersusQuery, NearSearchFindsSidesStandingClose) {
  marl_testing::SearchFixture fx;
  std::string far = "ceramic";
  for (int i = 0; i < 60; ++i) far += " filler";
  far += " film";
  fx.add("caps.pdf", {"A ceramic part beats a film part here.", far});
  auto conn = fx.reader();
  SearchRequest req;
  req.query = "ceramic vs film";
  req.limit = 10;
  DocCountCache cache;
  auto hits = run_near_search(conn, req, parse_search(req),
                              *detect_versus_query(parse_query(req.query)), cache);
  ASSERT_TRUE(hits) << hits.error().message;
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_EQ(hits->front().page_num, 1);
}

}  // namespace
}  // namespace marl_core::query
