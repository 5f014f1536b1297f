/*
 * Runs the section functions over tables of inputs and expected results, for breadcrumbs taken
 * from an outline as well as from heading lines. sample_outline serves both the page lookup and
 * the viewer label tests. Table rows are independent, except the HeadingStack steps, which pass
 * through one object and depend on their order.
 */
#include "cards/sections.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace marl_core::cards {
namespace {

using records::OutlineEntry;

// Written out instead of using kBreadcrumbSeparator, so a changed header constant makes the joined
// cases fail.
const std::string kSep = " \xE2\x80\xBA ";

// A Roman numeral counts as numbering only with its dot, so "IV Results" names no class, and a
// bare number needs a space after it, so "1introduction" fails where "3 methods" passes.
TEST(NormalizeHeading, ClassifiesTheDeepestNamedSegment) {
  const std::vector<std::pair<std::string, std::optional<SectionClass>>> cases = {
      {"4.2 Results and Discussion", SectionClass::Results},
      {"II. MATERIALS AND METHODS", SectionClass::Methods},
      {"Summary of findings", SectionClass::Abstract},
      {"IV Results", std::nullopt},
      {"Appendix" + kSep + "References", SectionClass::References},
      {"Contents", std::nullopt},
      {"a. Background", SectionClass::Introduction},
      {"1introduction", std::nullopt},
      {"3 methods", SectionClass::Methods},
      {"2.1", std::nullopt},
      {"Results" + kSep + "Power supply", SectionClass::Results},  // parent decides when child names none
      {"Discussion" + kSep + "7 Conclusions", SectionClass::Conclusion},
      {"1. ii. b. Experimental setup", SectionClass::Methods},  // numbering rules repeat
      {"  INTRODU\xC3\x87\xC3\x83O  ", SectionClass::Introduction},
      {"Works Cited", SectionClass::References},
      {"", std::nullopt},
  };
  for (const auto& [crumb, expected] : cases) EXPECT_EQ(normalize_heading(crumb), expected) << crumb;
}

// Numbering overrides the hash count: "#### 3 Timing" is level 1, while "### Overview" keeps 3.
// The dot that ends "3.2.1." adds no level.
TEST(ParseMarkdownHeading, ReadsLevelAndText) {
  struct Case {
    std::string line;
    std::optional<MarkdownHeading> expected;
  };
  const std::vector<Case> cases = {
      {"## 2.1 Output stage", MarkdownHeading{2, "2.1 Output stage"}},
      {"#### 3 Timing", MarkdownHeading{1, "3 Timing"}},
      {"### Appendix B", MarkdownHeading{1, "Appendix B"}},
      {"# **Features**", MarkdownHeading{1, "Features"}},
      {"## 3.2.1. Setup", MarkdownHeading{3, "3.2.1. Setup"}},
      {"# A.1 Pin list", MarkdownHeading{2, "A.1 Pin list"}},
      {"### Overview", MarkdownHeading{3, "Overview"}},
      {"  ## Indented  ", MarkdownHeading{2, "Indented"}},
      {"#Title", std::nullopt},
      {"##### Deep", std::nullopt},
      {"# 12", std::nullopt},
      {"# a", std::nullopt},
      {"#", std::nullopt},
      {"#\tTab", std::nullopt},
      {"Plain line", std::nullopt},
      {"# " + std::string(130, 'x'), MarkdownHeading{1, std::string(120, 'x')}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_markdown_heading(c.line), c.expected) << c.line;
}

// "# Overview" is a valid heading but a single word, so the search moves on to "## Power Supply"
// and stops there.
TEST(FindPageHeading, NeedsTwoWords) {
  EXPECT_EQ(find_page_heading("text\n# Overview\n## Power Supply\n# Later One"), "Power Supply");
  EXPECT_EQ(find_page_heading("# Overview"), std::nullopt);
  EXPECT_EQ(find_page_heading(""), std::nullopt);
}

// Each entry is title, first page and depth, with 0 for the top. Pages 3 and 6 each have two
// entries beginning on them, to test which one is chosen.
std::vector<OutlineEntry> sample_outline() {
  return {{"1 Introduction", 1, 0}, {"2 Device", 3, 0},    {"2.1 Pins", 3, 1},
          {"2.2 Timing", 5, 1},     {"2.2.1 Setup", 6, 2}, {"2.2.1.1 Hold", 6, 3}};
}

// On page 4 no entry begins, so the last one before it, "2.1 Pins", applies with its parent. Page
// 7 lies four levels deep, so "2 Device" drops off the front.
TEST(OutlineBreadcrumb, LabelsEachPage) {
  const auto outline = sample_outline();
  const std::vector<std::pair<std::uint32_t, std::string>> cases = {
      {1, "1 Introduction"},
      {2, "1 Introduction"},
      {3, "2 Device"},
      {4, "2 Device" + kSep + "2.1 Pins"},
      {5, "2 Device" + kSep + "2.2 Timing"},
      {6, "2 Device" + kSep + "2.2 Timing" + kSep + "2.2.1 Setup"},
      {7, "2.2 Timing" + kSep + "2.2.1 Setup" + kSep + "2.2.1.1 Hold"},
      {99, "2.2 Timing" + kSep + "2.2.1 Setup" + kSep + "2.2.1.1 Hold"},
  };
  for (const auto& [page, crumb] : cases) EXPECT_EQ(outline_breadcrumb(outline, page), crumb) << page;

  // Page 1 now comes before the whole outline, so no entry is in force.
  auto late = outline;
  late[0].page = 2;
  EXPECT_EQ(outline_breadcrumb(late, 1), "");
  EXPECT_EQ(outline_breadcrumb({}, 1), "");
  // Titles are used as they are, untrimmed.
  const std::vector<OutlineEntry> spaced = {{" Spaced ", 1, 0}};
  EXPECT_EQ(outline_breadcrumb(spaced, 1), " Spaced ");
}

// The contents page leaves the stack as it was. The fifth step makes it four deep, so "Intro" is
// held but not shown, and the level 1 heading of the last step displaces all four.
TEST(HeadingStack, CarriesHeadingsAcrossPages) {
  HeadingStack stack;
  struct Step {
    std::string body;
    bool contents;
    std::string crumb;
  };
  const std::vector<Step> steps = {
      {"# Intro\ntext", false, "Intro"},
      {"no heading here", false, "Intro"},
      {"## 1.2 Scope", false, "Intro" + kSep + "1.2 Scope"},
      {"# Contents page\n## 9.9 Listed", true, "Intro" + kSep + "1.2 Scope"},
      {"### Deeper\n#### Deepest", false,
       "1.2 Scope" + kSep + "Deeper" + kSep + "Deepest"},  // top three of four
      {"# 3 Results", false, "3 Results"},
  };
  for (const auto& s : steps) EXPECT_EQ(stack.feed(s.body, s.contents), s.crumb) << s.body;
}

// With a caption, the deepest level becomes the parent instead of the heading. Blank segments and
// blank caption lines are passed over, so "A", " ", "B" gives B under A.
TEST(SectionPathFromContext, PicksCaptionOrDeepestLevel) {
  struct Case {
    std::string context;
    HitHeading expected;
  };
  const std::vector<Case> cases = {
      {"Ch 1" + kSep + "Power\nFigure 3. Ripple", {"Figure 3. Ripple", "Power", true}},
      {"Ch 1" + kSep + "Power", {"Power", "Ch 1", false}},
      {"", {"", "", false}},
      {"Only", {"Only", "", false}},
      {"\n  Caption line  ", {"Caption line", "", true}},
      {"A" + kSep + " " + kSep + "B\n \n", {"B", "A", false}},
      {"A" + kSep + "B\n\nSecond caption", {"Second caption", "B", true}},
  };
  for (const auto& c : cases) EXPECT_EQ(section_path_from_context(c.context), c.expected) << c.context;
}

// Entry 5 lies four levels deep, yet just its direct parent is named. Index 6 equals the outline's
// size.
TEST(FormatHeadingBreadcrumb, NamesParentAndEntry) {
  const auto outline = sample_outline();
  EXPECT_EQ(format_heading_breadcrumb(outline, 0), "1 Introduction");
  EXPECT_EQ(format_heading_breadcrumb(outline, 2), "2 Device" + kSep + "2.1 Pins");
  EXPECT_EQ(format_heading_breadcrumb(outline, 5), "2.2.1 Setup" + kSep + "2.2.1.1 Hold");
  EXPECT_EQ(format_heading_breadcrumb(outline, 6), "");
}

}  // namespace
}  // namespace marl_core::cards
