#include "query/fts_phrases.h"

#include <gtest/gtest.h>

namespace marl_core::query {
namespace {

using Keys = std::optional<std::vector<std::string>>;

struct PhraseCase {
  std::string match;
  Keys keys;
};

// Column sets: body 1, context 2, chrome 4, file_name 8, tags 16, figure 32;
// 255 is no filter.
TEST(FtsPhraseKeys, ExpressionsThisProgramWrites) {
  const PhraseCase cases[] = {
      {"{body} : (\"voltage\"*)", Keys{{"1*voltage"}}},
      {"{body context chrome tags figure} : ((\"ldo\"* AND \"regulator\"*) NOT (\"switching\"*))",
       Keys{{"55*ldo", "55*regulator", "55*switching"}}},
      {"({body context chrome} : (\"table\"*)) AND ({body context chrome tags figure} : (\"layout\"*))",
       Keys{{"7*table", "55*layout"}}},
      {"{body context chrome file_name tags figure} : (\"low dropout\" OR \"ldo\"*)",
       Keys{{"63=low dropout", "63*ldo"}}},
      {"{body} : NEAR(\"op amp\" \"comparator\", 40)", Keys{{"1=op amp", "1=comparator"}}},
      {"{body} : ((\"20ma\" OR \"5 ma\") NOT (\"noise\"*))", Keys{{"1=20ma", "1=5 ma", "1*noise"}}},
      // Nested filters intersect; no filter is every column.
      {"{body context} : ({context chrome} : \"x\" OR \"y\")", Keys{{"2=x", "3=y"}}},
      {"\"a\" \"b\"", Keys{{"255=a", "255=b"}}},
      {"\"say \"\"hi\"\"\"", Keys{{"255=say \"hi\""}}},
      // Forms this program never writes: the caller counts as usual.
      {"voltage", std::nullopt},
      {"{body} : \"a\" + \"b\"", std::nullopt},
      {"{nosuchcolumn} : \"a\"", std::nullopt},
      {"{body} : (\"a\"", std::nullopt},
      {"\"\"", std::nullopt},
      {"NEAR(\"a\" \"b\", )", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(fts_phrase_keys(c.match), c.keys) << c.match;
}

}  // namespace
}  // namespace marl_core::query
