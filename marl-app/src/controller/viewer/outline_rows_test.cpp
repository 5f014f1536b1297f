// The contents rows of a viewer side, filtered.

#include "controller/viewer/outline_rows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace marlpdf::controller {
namespace {

TEST(OutlineRows, FilterKeepsPositionsAndCapsAMatchingFilter) {
  std::vector<marl_core::records::OutlineEntry> outline;
  // Every sixth title, from position 0 on, is "Overview": 100 of the 600 entries do not match.
  for (int i = 0; i < 600; ++i)
    outline.push_back({i % 6 == 0 ? "Overview" : "Match " + std::to_string(i),
                       static_cast<std::uint32_t>(i + 1), static_cast<std::uint8_t>(i % 3)});
  EXPECT_EQ(filter_outline_rows(outline, "   ").size(), 600u) << "white space lists all";

  const auto rows = filter_outline_rows(outline, " match ");
  ASSERT_EQ(rows.size(), 300u) << "500 entries match; the first 300 are listed";
  // Position 1 has depth 1 % 3 = 1 and page 1 + 1 = 2.
  EXPECT_EQ(rows[0], (ui::ContentsRow{"Match 1", 1, 1, 2}));
  EXPECT_EQ(rows[5].outline_index, 7) << "position 6 is not a match";
  // Each six positions hold five matches, so 300 matches fill 60 such groups and the last is at 60
  // * 6 - 1 = 359.
  EXPECT_EQ(rows.back().outline_index, 359);
}

TEST(OutlineRows, FilterIgnoresCaseBeyondAscii) {
  const std::vector<marl_core::records::OutlineEntry> outline = {{"Intro", 1, 0},
                                                                {"Électrique", 5, 1}};
  // Lower-casing ASCII alone would leave the É in the title, and "élec" would miss it.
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
