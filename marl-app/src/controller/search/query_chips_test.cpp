// The chips under the search field.

#include "controller/search/query_chips.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace marlpdf::controller {
namespace {

namespace query = marl_core::query;

// Runs the builder first without explanations and then with one, so the place and the key of each
// kind of chip can be told apart.
TEST(QueryChipModel, ParsedChipsInQueryOrderThenExplanations) {
  const auto plain = build_query_chip_model("\"output voltage\" -obsolete", {});
  ASSERT_EQ(plain.size(), 2u);
  // The straight quotes typed in the query come back as curly ones in the chip text.
  EXPECT_EQ(plain[0], (ui::QueryChipEntry{"", "Phrase", "\u201Coutput voltage\u201D", false}));
  EXPECT_EQ(plain[1].key, "");
  EXPECT_EQ(plain[1].label, "Without");
  EXPECT_EQ(plain[1].text, "obsolete");

  const std::vector<query::ExplanationChip> explained = {
      {"also:low dropout regulator", "low dropout regulator", "Also"}};
  // Plain words give no chip: pump leaves no row, and the explanation follows the phrase directly.
  const auto rows = build_query_chip_model("\"ldo\" pump", explained);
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
  // One exclusion is enough to make a query not blank, although it names no word to find.
  EXPECT_FALSE(query_is_blank(query::parse_query("-pump")));
  EXPECT_FALSE(query_is_blank(query::parse_query("3.3..5V")));
}

}  // namespace
}  // namespace marlpdf::controller
