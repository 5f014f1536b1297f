/*
 * Checks the card builders against exact expected strings: whole documents go through
 * build_page_contexts, single replaced pages through build_page_card, and stored kinds and PDF
 * titles through their own helpers. Page texts are put together by long_text and page_text, so the
 * expected bodies and captions depend on the exact wording, blanks and line breaks those two
 * produce. Most cases sit in tables whose name or input is streamed into the failure message. A
 * change to a limit in the builders shows up here as a changed context, tag list or body.
 */
#include "cards/cards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marl_core::cards {
namespace {

using records::OutlineEntry;

// The breadcrumb separator, U+203A with a blank on each side, written as UTF-8 bytes so that the
// test does not depend on the source file's encoding.
const std::string kSep = " \xE2\x80\xBA ";

// The values on both sides of the valid range matter here: 5 is the last kind, 6 the first unknown
// one, and -1 shows that a negative stored integer also falls back to Text instead of wrapping
// into the 8-bit enum.
TEST(PageKindFromStored, MapsUnknownValuesToText) {
  const std::vector<std::pair<std::int64_t, PageKind>> cases = {
      {0, PageKind::Text},     {1, PageKind::Table},       {2, PageKind::Drawing},
      {3, PageKind::Contents}, {4, PageKind::NearlyEmpty}, {5, PageKind::References},
      {6, PageKind::Text},     {255, PageKind::Text},      {-1, PageKind::Text},
  };
  for (const auto& [v, k] : cases) EXPECT_EQ(page_kind_from_stored(v), k) << v;
}

// Gives a page well above the nearly-empty limit that holds no caption, heading, digit or table
// row of its own. Each of the eight repeats ends in a blank, so the result does too; tests that
// compare a trimmed body have to drop that last character.
std::string long_text(const std::string& seed) {
  std::string out;
  for (int i = 0; i < 8; ++i) out += seed + " paragraph words describing the device in detail. ";
  return out;
}

TEST(BuildPageContexts, NoPagesGiveNothing) {
  const DocumentCards d = build_page_contexts({}, {});
  EXPECT_TRUE(d.chrome_keys.empty());
  EXPECT_TRUE(d.cards.empty());
  EXPECT_FALSE(d.title.has_value());
}

// Four pages share their first line, and their last line differs in the page number alone, so both
// repeated lines are recognised as chrome although "Page 1" to "Page 4" are different strings.
TEST(BuildPageContexts, RemovesChromeAndBuildsCards) {
  const std::vector<std::string> seeds = {"Alpha", "Beta", "Gamma", "Delta"};
  std::vector<DocumentPage> pages;
  for (std::uint32_t i = 1; i <= 4; ++i)
    pages.push_back({i, "ACME Corp Datasheet\n" + std::string(i == 1 ? "# Power Supply Design\n" : "") +
                            long_text(seeds[i - 1]) + "\nPage " + std::to_string(i)});
  const DocumentCards d = build_page_contexts(pages, {});
  // Keys are a normalised form of the line: lower case, no blanks, and the number replaced by "#".
  // That is how "Page 2" and "Page 3" meet in the one key "page#".
  EXPECT_EQ(d.chrome_keys, (std::vector<std::string>{"acmecorpdatasheet", "page#"}));
  ASSERT_EQ(d.cards.size(), 4u);
  // The card keeps the page's own lines as they were written, header before footer, and not the
  // normalised keys.
  EXPECT_EQ(d.cards[1].chrome, "ACME Corp Datasheet\nPage 2");
  // The expected body is long_text without its final blank, because bodies are trimmed after the
  // chrome lines are gone.
  EXPECT_EQ(d.cards[1].body, long_text("Beta").substr(0, long_text("Beta").size() - 1));
  EXPECT_EQ(d.cards[0].context, "Power Supply Design");
  EXPECT_EQ(d.cards[3].context, "Power Supply Design");  // headings carry over
  EXPECT_EQ(d.cards[0].kind, PageKind::Text);
  EXPECT_EQ(d.title, "Power Supply Design");
}

TEST(BuildPageContexts, OutlineWinsOverHeadings) {
  const std::vector<DocumentPage> pages = {
      {1, "# Headings Here\n" + long_text("a")},
      {2, long_text("b")},
      {3, "# Other Heading\n" + long_text("c")},
  };
  // Each entry gives a title, the page it starts on and its depth. Page 3 therefore sits under the
  // depth 0 entry of page 2 and shows both titles.
  const std::vector<OutlineEntry> outline = {{"Chapter One", 2, 0}, {"Section", 3, 1}};
  const DocumentCards d = build_page_contexts(pages, outline);
  ASSERT_EQ(d.cards.size(), 3u);
  EXPECT_EQ(d.cards[0].context, "");  // before the first entry: no fallback to headings
  EXPECT_EQ(d.cards[1].context, "Chapter One");
  EXPECT_EQ(d.cards[2].context, "Chapter One" + kSep + "Section");
  // The title still comes from the heading on page 1, even though the outline has replaced the
  // headings for the contexts.
  EXPECT_EQ(d.title, "Headings Here");
}

// Pages of one document: each either "drawing" (short, no caption), "long"
// (long text, no caption), "figure" (long text with a figure caption),
// "table" (long text with a table caption), "contents".
std::string page_text(const std::string& kind, const std::string& heading) {
  // An empty heading leaves the page without a heading line, so it inherits the breadcrumb of the
  // page before it. The hand-down cases rely on this to put neighbouring pages in the same
  // section.
  std::string head = heading.empty() ? "" : "# " + heading + "\n";
  // Short, but with nine letters and digits it is above the nearly-empty limit of five. It has no
  // view words or tolerances either, so "drawing" names a short page here and not
  // PageKind::Drawing.
  if (kind == "drawing") return head + "DIM A 12 B 34";
  if (kind == "long") return head + long_text("long");
  if (kind == "figure") return head + long_text("fig") + "\nFigure 7. Package outline";
  if (kind == "fig9") return head + long_text("fig") + "\nFig. 9: Board layout";
  if (kind == "table") return head + long_text("tab") + "\nTable 3: Pin functions";
  return "";
}

// A figure caption travels backwards, from the page that holds it to the short pages just before
// it. The cases show what stops it: another breadcrumb, a long page in between, a distance of more
// than three pages, or a caption that belongs to a table.
TEST(BuildPageContexts, HandsFigureCaptionsDownToShortPages) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> pages;  // (kind, heading)
    std::vector<std::string> contexts;
  };
  const std::string fig7 = "Figure 7. Package outline";
  const std::string fig9 = "Fig. 9: Board layout";
  // In the case with four short pages, pages 2 to 5 precede the caption on page 6. Pages 3, 4 and
  // 5 receive "Fig. 9" and page 2 keeps the bare breadcrumb.
  const std::vector<Case> cases = {
      {"drawing before its caption page",
       {{"long", "Package"}, {"drawing", ""}, {"figure", ""}},
       {"Package", "Package\n" + fig7, "Package\n" + fig7}},
      {"different breadcrumb: nothing handed down",
       {{"long", "Package"}, {"drawing", "Other Part"}, {"figure", "Package"}},
       {"Package", "Other Part", "Package\n" + fig7}},
      {"long caption-less page in between",
       {{"drawing", "Package"}, {"long", ""}, {"figure", ""}},
       {"Package", "Package", "Package\n" + fig7}},
      {"only the last three short pages",
       {{"long", "Sec"}, {"drawing", ""}, {"drawing", ""}, {"drawing", ""}, {"drawing", ""}, {"fig9", ""}},
       {"Sec", "Sec", "Sec\n" + fig9, "Sec\n" + fig9, "Sec\n" + fig9, "Sec\n" + fig9}},
      {"table captions are not handed down",
       {{"long", "Sec"}, {"drawing", ""}, {"table", ""}},
       {"Sec", "Sec", "Sec\nTable 3: Pin functions"}},
  };
  for (const auto& c : cases) {
    std::vector<DocumentPage> pages;
    std::uint32_t n = 1;
    for (const auto& [kind, heading] : c.pages) pages.push_back({n++, page_text(kind, heading)});
    const DocumentCards d = build_page_contexts(pages, {});
    // Collecting the contexts first lets one comparison cover both the number of cards and their
    // order.
    std::vector<std::string> contexts;
    for (const auto& card : d.cards) contexts.push_back(card.context);
    EXPECT_EQ(contexts, c.contexts) << c.name;
  }
}

TEST(BuildPageContexts, HandedCaptionAddsFigureTags) {
  const std::vector<DocumentPage> pages = {{1, page_text("drawing", "Package")},
                                           {2, page_text("figure", "")}};
  const DocumentCards d = build_page_contexts(pages, {});
  // The words come from the handed caption, as the page's own text has none, so tags have to be
  // built after captions are handed down. The missing "drawing" and "dimensions" show that the
  // page's kind is not Drawing.
  EXPECT_EQ(d.cards[0].tags, "figure figures diagram diagrams graph graphs chart charts");
}

TEST(BuildPageContexts, ReferencesSectionMakesReferencesPage) {
  // Both entries begin on page 1, so page 2 carries the deeper one.
  const std::vector<OutlineEntry> outline = {{"Backmatter", 1, 0}, {"7 References", 1, 1}};
  // The single page carries number 2 while standing at index 0, so the outline has to be matched
  // by page number and not by position.
  const std::vector<DocumentPage> pages = {{2, long_text("cited")}};
  const DocumentCards d = build_page_contexts(pages, outline);
  ASSERT_EQ(d.cards.size(), 1u);
  EXPECT_EQ(d.cards[0].context, "Backmatter" + kSep + "7 References");
  // The text is plain prose without any reference lines; the section name decides the kind, and
  // the leading "7" does not hinder the match.
  EXPECT_EQ(d.cards[0].kind, PageKind::References);
  EXPECT_EQ(d.cards[0].tags, "references bibliography");
}

// Three lines with dot leaders are just enough for a contents page, since the classifier asks for
// more than two. The figure line would otherwise count as a caption.
TEST(BuildPageContexts, ContentsPagesGetNoCaptions) {
  const std::vector<DocumentPage> pages = {
      {1, "# Table of Contents Page\nFigure 3: Block diagram\nIntro ..... 1\nScope ..... 2\nTerms ..... 3"}};
  const DocumentCards d = build_page_contexts(pages, {});
  EXPECT_EQ(d.cards[0].kind, PageKind::Contents);
  EXPECT_EQ(d.cards[0].context, "");  // contents pages add no headings either
}

TEST(BuildPageCard, RecardsOnePage) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> keys;
    std::string context;
    std::string chrome;
    std::string body;
    std::string new_chrome;
    std::string new_context;
  };
  // The first case shows the search for stored chrome ignoring case and the width of blanks,
  // taking the dash in front along and leaving one blank in its place, hence three blanks in the
  // body. In the key list case the header goes as a whole line and the footer as a piece of the
  // last line, and both end up in the new chrome. The caption cases show that a caption already
  // stored is not repeated and that nothing is added once four are there.
  const std::vector<Case> cases = {
      {"stored chrome cut out of reflowed text",
       "Results \xE2\x80\x93 Company  confidential page 7", {}, "", "Company Confidential",
       "Results   page 7", "\xE2\x80\x93 Company  confidential", ""},
      {"short chrome line never searched", "Rev. A body text here", {}, "", "Rev. A",
       "Rev. A body text here", "Rev. A", ""},
      {"no chrome found keeps the stored chrome", "Plain new text", {}, "", "Old Header Line",
       "Plain new text", "Old Header Line", ""},
      {"key list chrome plus pieces",
       "ACME Datasheet\nbody one\nbody two\nmore body\nPage 3 Company Confidential", {"acmedatasheet"},
       "", "Company Confidential", "body one\nbody two\nmore body\nPage 3", "ACME Datasheet\nCompany Confidential", ""},
      {"captions appended to stored context",
       "Figure 2. Ripple\nTable 4. Limits\nsome words", {}, "Power" + kSep + "Regulators\nFigure 2. Ripple",
       "", "Figure 2. Ripple\nTable 4. Limits\nsome words", "",
       "Power" + kSep + "Regulators\nFigure 2. Ripple\nTable 4. Limits"},
      {"four stored captions: none added, none dropped",
       "Table 4. Limits\nsome words", {}, "Crumb\nA\nB\nC\nD", "", "Table 4. Limits\nsome words", "",
       "Crumb\nA\nB\nC\nD"},
      {"blank stored caption lines are kept", "Table 4. Limits", {}, "Crumb\n\n", "", "Table 4. Limits", "",
       "Crumb\n\nTable 4. Limits"},
  };
  for (const auto& c : cases) {
    const PageCard card = build_page_card(c.text, c.keys, c.context, c.chrome);
    EXPECT_EQ(card.body, c.body) << c.name;
    EXPECT_EQ(card.chrome, c.new_chrome) << c.name;
    EXPECT_EQ(card.context, c.new_context) << c.name;
  }
}

TEST(BuildPageCard, KindAndTagsFollowTheNewText) {
  // The last breadcrumb part, "References", sets the kind although the new text cites nothing.
  const PageCard refs = build_page_card(long_text("x"), {}, "Back" + kSep + "References", "");
  EXPECT_EQ(refs.kind, PageKind::References);
  EXPECT_EQ(refs.tags, "references bibliography");
  // A blank replacement text makes the page nearly empty, yet the stored caption stays in the
  // context and goes on supplying the figure tags.
  const PageCard empty = build_page_card("  ", {}, "Section\nFigure 1: Old", "Chrome");
  EXPECT_EQ(empty.kind, PageKind::NearlyEmpty);
  EXPECT_EQ(empty.context, "Section\nFigure 1: Old");
  EXPECT_EQ(empty.tags, "figure figures diagram diagrams graph graphs chart charts");
}

TEST(IsUsablePdfTitle, RejectsFileNamesAndPlaceholders) {
  // The length limits are 8 and 200 characters after trimming: "Abc defg" has 8 and passes, "Abc
  // def" has 7 and fails, and 100 + 1 + 99 passes while one more letter fails. A blank is
  // required, and a tab does not stand in for it. Near misses guard the patterns: "GPS" ends like
  // a file extension but has no dot, and "Slideshow" lacks the number of "Slide 12".
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Abc defg", true},
      {"Abc def", false},
      {std::string(100, 'a') + " " + std::string(99, 'b'), true},
      {std::string(100, 'a') + " " + std::string(100, 'b'), false},
      {"   Abc defg   ", true},
      {"  Abc def  ", false},
      {"Singlewordtitle", false},
      {"Tabbed\ttitle", false},
      {"Report final.PDF", false},
      {"Notes draft.Docx", false},
      {"Tracking with GPS", true},
      {"Quarterly update.ps", false},
      {"Microsoft Word - Report", false},
      {"Microsoftware solutions", true},
      {"untitled document", false},
      {"Untitledness is a word", false},
      {"Slide 12 of deck", false},
      {"Slideshow of the year", true},
      {"\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", true},  // 8 characters, 15 bytes
      {"\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9\xC3\xA9", false},
  };
  for (const auto& [title, ok] : cases) EXPECT_EQ(is_usable_pdf_title(title), ok) << title;
}

}  // namespace
}  // namespace marl_core::cards
