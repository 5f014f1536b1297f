// The chips under the search field and the contents rows of a filter.

#include "controller/search/list_models.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace marlpdf::controller {
namespace {

namespace query = marl_core::query;

// Checks the order of the two chip sources and that parsed chips carry an empty key, while
// explanation chips keep theirs.
TEST(QueryChipModel, ParsedChipsInQueryOrderThenExplanations) {
  const auto plain = build_query_chip_model("\"output voltage\" -obsolete", {});
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0], (ui::QueryChipEntry{"", "Phrase", "\u201Coutput voltage\u201D", false}));
  EXPECT_EQ(plain[1].key, "");
  EXPECT_EQ(plain[1].label, "Without");
  EXPECT_EQ(plain[1].text, "obsolete");

  // An explanation chip is written as key, text, label, whereas the row expected below has the
  // label before the text.
  const std::vector<query::ExplanationChip> explained = {
      {"also:low dropout regulator", "low dropout regulator", "Also"}};
  const auto rows = build_query_chip_model("\"ldo\" pump", explained);
  // The plain word pump gives no chip, so the two rows are the phrase and the explanation.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].label, "Phrase");
  EXPECT_EQ(rows[1], (ui::QueryChipEntry{"also:low dropout regulator", "Also",
                                         "low dropout regulator", false}));
  EXPECT_TRUE(build_query_chip_model("", {}).empty());
}

TEST(QueryChipModel, BlankMeansNothingToLookFor) {
  EXPECT_TRUE(query_is_blank(query::parse_query("")));
  EXPECT_TRUE(query_is_blank(query::parse_query("   ")));
  EXPECT_FALSE(query_is_blank(query::parse_query("pump")));
  EXPECT_FALSE(query_is_blank(query::parse_query("-pump")));
  // A value range alone, like an exclusion alone, is enough to make the query not blank.
  EXPECT_FALSE(query_is_blank(query::parse_query("3.3..5V")));
}

TEST(OutlineRows, FilterKeepsPositionsAndCapsAMatchingFilter) {
  std::vector<marl_core::records::OutlineEntry> outline;
  // Every sixth entry, from 0 on, is an "Overview": 100 of the 600, which leaves 500 that match.
  for (int i = 0; i < 600; ++i)
    outline.push_back({i % 6 == 0 ? "Overview" : "Match " + std::to_string(i),
                       static_cast<std::uint32_t>(i + 1), static_cast<std::uint8_t>(i % 3)});
  EXPECT_EQ(filter_outline_rows(outline, "   ").size(), 600u) << "white space lists all";

  const auto rows = filter_outline_rows(outline, " match ");
  ASSERT_EQ(rows.size(), 300u) << "500 entries match; the first 300 are listed";
  // Entry 1 has depth 1 % 3 = 1, position 1 and page 1 + 1 = 2.
  EXPECT_EQ(rows[0], (ui::ContentsRow{"Match 1", 1, 1, 2}));
  // Entries 1 to 5 fill rows 0 to 4 and entry 6 is skipped, so row 5 holds entry 7.
  EXPECT_EQ(rows[5].outline_index, 7) << "position 6 is not a match";
  // Each block of six entries gives five matches, so 300 rows take 60 blocks, entries 0 to 359.
  EXPECT_EQ(rows.back().outline_index, 359);
}

// The accented letter takes two bytes in UTF-8, so lower-casing ASCII alone would leave the two
// spellings different.
TEST(OutlineRows, FilterIgnoresCaseBeyondAscii) {
  const std::vector<marl_core::records::OutlineEntry> outline = {{"Intro", 1, 0},
                                                                {"Électrique", 5, 1}};
  for (const char* filter : {"élec", "ÉLEC"}) {
    const auto rows = filter_outline_rows(outline, filter);
    ASSERT_EQ(rows.size(), 1u) << filter;
    EXPECT_EQ(rows[0].title, "Électrique");
    EXPECT_EQ(rows[0].outline_index, 1);
    EXPECT_EQ(rows[0].page, 5);
  }
}

}  // namespace
}  // namespace marlpdf::controller
