/*
 * Tests the flat bookmark list against real PDF files. Each test describes pages and bookmarks in
 * a DocSpec, and outline_of writes it out, opens it through PDFium and returns the entries to
 * compare.
 */
#include "worker/pdf_outline.h"

#include <gtest/gtest.h>

#include "testing/pdf_fixtures.h"
#include "testing/temp_dir.h"
#include "worker/pdf_test_env.h"

namespace marl_core::worker {
namespace {

using marl_testing::DocSpec;
using marl_testing::OutlineItem;

// The document is declared after the directory, so it is closed before the directory object goes.
std::vector<records::OutlineEntry> outline_of(const DocSpec& desc) {
  marl_testing::TempDir dir;
  auto path = marl_testing::write_pdf(dir / "outline.pdf", desc);
  auto doc = testing::open_test_pdf(path);
  return read_pdf_outline(doc);
}

// Bookmarks count only if their page exists, so tests ask for as many pages as their targets need.
DocSpec pages(int n) {
  DocSpec desc;
  for (int i = 0; i < n; ++i) desc.pages.push_back(marl_testing::text_page({"Page " + std::to_string(i + 1)}));
  return desc;
}

TEST(ReadPdfOutline, ListsBookmarksDepthFirstWithChildrenBeforeLaterSiblings) {
  DocSpec desc = pages(5);
  // The third value differs between "Scope" and "Terms", and both must still lead to page 2. Line
  // breaks and runs of spaces in a title become one space.
  desc.outline = {
      {"Introduction", 1, false, {{"Scope", 2, false, {}}, {"Terms", 2, true, {}}}},
      {"  Electrical\n  characteristics ", 3, false, {{"Absolute ratings", 4, false, {}}}},
      {"Appendix", 5, true, {}},
  };
  const std::vector<records::OutlineEntry> expected = {
      {"Introduction", 1, 0},
      {"Scope", 2, 1},
      {"Terms", 2, 1},
      {"Electrical characteristics", 3, 0},
      {"Absolute ratings", 4, 1},
      {"Appendix", 5, 0},
  };
  EXPECT_EQ(outline_of(desc), expected);
}

TEST(ReadPdfOutline, BookmarksWithoutTitleOrPageGiveNoEntryButTheirChildrenDo) {
  DocSpec desc = pages(3);
  // With three pages, targets 9 and 0 lie outside on either side. The children keep depth 1
  // although their parents are not listed.
  desc.outline = {
      {"   ", 1, false, {{"Under a blank title", 2, false, {}}}},
      {"Past the end", 9, false, {{"Under a dangling target", 3, false, {}}}},
      {"Before the first page", 0, true, {}},
  };
  const std::vector<records::OutlineEntry> expected = {{"Under a blank title", 2, 1},
                                                       {"Under a dangling target", 3, 1}};
  EXPECT_EQ(outline_of(desc), expected);
}

TEST(ReadPdfOutline, DeepNestingIsReportedAsDepthFifteen) {
  DocSpec desc = pages(1);
  OutlineItem leaf{"Level 19", 1, false, {}};
  // Built from the inside out: each turn wraps the chain so far, ending with "Level 0" around 20
  // levels in all.
  for (int d = 18; d >= 0; --d) leaf = OutlineItem{"Level " + std::to_string(d), 1, false, {leaf}};
  desc.outline = {leaf};
  auto out = outline_of(desc);
  // Stops the test here on a wrong count, since the loop below indexes all 20 entries.
  ASSERT_EQ(out.size(), 20u);
  for (int d = 0; d < 20; ++d) {
    EXPECT_EQ(out[static_cast<std::size_t>(d)].title, "Level " + std::to_string(d));
    // Levels 15 to 19 are still listed, each with depth 15.
    EXPECT_EQ(out[static_cast<std::size_t>(d)].depth, std::min(d, 15)) << d;
  }
}

TEST(ReadPdfOutline, ACycleEndsTheWalkWithEachBookmarkListedOnce) {
  DocSpec desc = pages(2);
  desc.outline = {{"Top", 1, false, {{"Child", 2, false, {}}}}, {"Second", 2, false, {}}};
  // Without the check for repeats, titles would come up again until a limit ended the walk.
  desc.outline_cycle = true;
  auto out = outline_of(desc);
  std::vector<std::string> titles;
  for (const auto& e : out) titles.push_back(e.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Top", "Child", "Second"}));
}

TEST(ReadPdfOutline, LongTitlesAreCutAt200CharactersAndEntriesAt1000) {
  DocSpec desc = pages(1);
  std::string title;
  // "é" takes two bytes in UTF-8, so a cut at 200 bytes would leave only 100 letters.
  for (int i = 0; i < 250; ++i) title += "é";
  desc.outline.push_back({title, 1, false, {}});
  for (int i = 0; i < 1100; ++i) desc.outline.push_back({"Entry " + std::to_string(i), 1, false, {}});
  auto out = outline_of(desc);
  ASSERT_EQ(out.size(), 1000u);
  std::string expected;
  for (int i = 0; i < 200; ++i) expected += "é";
  EXPECT_EQ(out[0].title, expected);
  // The long title is the first entry, so the thousandth is number 998 of those counted from 0.
  EXPECT_EQ(out[999].title, "Entry 998");
}

TEST(ReadPdfOutline, ADocumentWithoutBookmarksHasNone) { EXPECT_TRUE(outline_of(pages(2)).empty()); }

}  // namespace
}  // namespace marl_core::worker
