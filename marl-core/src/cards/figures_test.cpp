/*
 * Runs the four figure steps one by one against tables of small cases, then once in sequence on a
 * single box. Boxes are built by hand in page coordinates from 0 to 1, so the pairing limits can
 * be hit from both sides. Captions are compared in row order, which is by top edge and often
 * differs from the order in which a case lists its boxes.
 */
#include "cards/figures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marl_core::cards {
namespace {

using records::FigureBox;
using records::NormRect;

// Fills a box with a fixed 0.9, as the steps under test read just the label, the rectangle and the
// text.
FigureBox box(std::string label, NormRect r, std::string text = {}) {
  return FigureBox{std::move(label), r, 0.9f, std::move(text)};
}

TEST(RelabelChartFigures, TurnsPlotsIntoCharts) {
  struct Case {
    const char* name;
    std::string label;
    std::string box_text;
    std::string section;
    std::vector<std::string> captions;
    std::string expected;
  };
  // The cases come in pairs around each rule. "Gain vs" is enough in a caption but not as box
  // text, where a blank must follow. Upper and lower case are mixed on purpose, since sections and
  // captions are compared in lower case. The formula case shows that a characteristics section
  // alone does not turn other regions into charts.
  const std::vector<Case> cases = {
      {"image on characteristics page", "image", "", "6 TYPICAL CHARACTERISTICS", {}, "chart"},
      {"image with typical performance", "image", "", "Typical Performance Curves", {}, "chart"},
      {"image with plot caption", "image", "", "Intro", {"Figure 2. Output plot"}, "chart"},
      {"image with vs caption", "image", "", "", {"Gain vs frequency"}, "chart"},
      {"image with curve caption", "image", "", "", {"Efficiency Curve"}, "chart"},
      {"image text Gain vs Frequency", "image", "Gain vs Frequency", "", {}, "chart"},
      {"image text ending in vs", "image", "Gain vs", "", {}, "image"},
      {"plain image", "image", "photo", "Overview", {"Figure 1. Board"}, "image"},
      {"formula on characteristics page", "formula", "", "Typical Characteristics", {}, "formula"},
      {"table, characteristics, no captions", "table", "", "Typical Characteristics", {}, "chart"},
      {"table, characteristics, FIG caption", "table", "", "Typical Characteristics",
       {"Table 1: x", "FIG. 4 Supply current"}, "chart"},
      {"table, characteristics, table caption", "table", "", "Typical Characteristics",
       {"Table 1: Limits"}, "table"},
      {"table elsewhere", "table", "", "Electrical", {}, "table"},
  };
  for (const auto& c : cases) {
    // One box covering the whole page will do, because relabelling looks at words and never at
    // positions.
    std::vector<FigureBox> boxes = {box(c.label, {0, 0, 1, 1}, c.box_text)};
    relabel_chart_figures(boxes, c.section, c.captions);
    EXPECT_EQ(boxes[0].label, c.expected) << c.name;
  }
}

TEST(BuildFigureRows, PairsTitlesAndCaptionLines) {
  struct Case {
    const char* name;
    std::vector<FigureBox> boxes;
    std::vector<std::string> captions;
    std::vector<std::string> expected_captions;  // per row, in row order
  };
  // The region most cases share: 0.8 wide with its bottom edge at 0.5, so a title starting at 0.58
  // lies 0.08 below it.
  const NormRect fig{0.1f, 0.2f, 0.9f, 0.5f};
  // In the case of three regions the top edges sort them as chart, table, image, so "one" and
  // "two" go to the first two and the image gets nothing. With equal gaps both titles lie 0.02
  // below the upper region; "First" wins there by its place in the list, and "Second" lies 0.56 -
  // 0.54 = 0.02 above the lower region and goes to it. The narrow title passes because overlap is
  // measured against the narrower box.
  const std::vector<Case> cases = {
      {"no boxes", {}, {"Figure 1: x"}, {}},
      {"three regions, two caption lines",
       {box("image", {0, 0.7f, 1, 0.8f}), box("chart", {0, 0.1f, 1, 0.2f}),
        box("table", {0, 0.4f, 1, 0.5f})},
       {"one", "two"},
       {"one", "two", ""}},
      {"title pairs, line goes to the next region",
       {box("image", {0.1f, 0.1f, 0.9f, 0.3f}), box("figure_title", {0.1f, 0.31f, 0.9f, 0.33f}, "Titled"),
        box("image", {0.1f, 0.5f, 0.9f, 0.7f})},
       {"line"},
       {"Titled", "line"}},
      {"gap 0.08 pairs", {box("image", fig), box("chart_title", {0.2f, 0.58f, 0.8f, 0.6f}, "T")},
       {}, {"T"}},
      {"gap 0.09 does not", {box("image", fig), box("chart_title", {0.2f, 0.59f, 0.8f, 0.6f}, "T")},
       {}, {""}},
      {"title above pairs", {box("image", fig), box("table_title", {0.2f, 0.15f, 0.8f, 0.19f}, "T")},
       {}, {"T"}},
      {"vertical overlap 0.02 does not", {box("image", fig), box("figure_title", {0.2f, 0.48f, 0.8f, 0.55f}, "T")},
       {}, {""}},
      {"narrow title inside wide chart", {box("chart", {0.1f, 0.2f, 0.9f, 0.5f}), box("figure_title", {0.45f, 0.52f, 0.55f, 0.54f}, "T")},
       {}, {"T"}},
      {"no horizontal overlap", {box("image", {0.0f, 0.2f, 0.4f, 0.5f}), box("figure_title", {0.5f, 0.52f, 0.9f, 0.54f}, "T")},
       {}, {""}},
      {"equal gaps: first title wins, second free for next region",
       {box("image", {0.1f, 0.2f, 0.9f, 0.5f}), box("figure_title", {0.1f, 0.52f, 0.9f, 0.54f}, "First"),
        box("figure_title", {0.1f, 0.52f, 0.9f, 0.54f}, "Second"), box("image", {0.1f, 0.56f, 0.9f, 0.8f})},
       {},
       {"First", "Second"}},
      {"title used once",
       {box("image", {0.1f, 0.2f, 0.9f, 0.5f}), box("image", {0.1f, 0.2f, 0.9f, 0.5f}),
        box("figure_title", {0.1f, 0.52f, 0.9f, 0.54f}, "Only")},
       {},
       {"Only", ""}},
      {"long title cut to 120", {box("image", fig), box("figure_title", {0.1f, 0.52f, 0.9f, 0.54f}, std::string(300, 'c'))},
       {}, {std::string(120, 'c')}},
      {"other labels ignored", {box("text", fig), box("header", fig)}, {"x"}, {}},
  };
  for (const auto& c : cases) {
    const std::vector<FigureRow> rows = build_figure_rows(c.boxes, c.captions);
    std::vector<std::string> got;
    // Captions are enough to show both the pairing and the number of rows; the other fields have a
    // test of their own below.
    for (const auto& r : rows) got.push_back(r.caption);
    EXPECT_EQ(got, c.expected_captions) << c.name;
  }
}

TEST(BuildFigureRows, KeepsBoxFieldsAndStableOrder) {
  // The table and the formula start at the same height of 0.5 and differ in their lower edge, so a
  // sort that also looked at y1, or was not stable, could swap them.
  const std::vector<FigureBox> boxes = {box("table", {0, 0.5f, 1, 0.6f}, "B"),
                                        box("algorithm", {0, 0.1f, 1, 0.2f}, "A"),
                                        box("formula", {0, 0.5f, 1, 0.7f}, "C")};
  const auto rows = build_figure_rows(boxes, {});
  ASSERT_EQ(rows.size(), 3u);
  // Compares the whole row: label, text and rectangle are copied from the box, and the caption is
  // empty as there is neither a title box nor a caption line.
  EXPECT_EQ(rows[0], (FigureRow{"algorithm", "", "A", {0, 0.1f, 1, 0.2f}}));
  EXPECT_EQ(rows[1].text, "B");  // equal y0 keep input order
  EXPECT_EQ(rows[2].text, "C");
}

TEST(BuildFigureColumnText, JoinsPartsPerRow) {
  // The first page cites the figure and the second holds the caption itself. The expected text has
  // the citing sentence once and does not repeat the caption line as a mention.
  const std::vector<std::string> pages = {"Intro text. See Figure 2 for the ripple.",
                                          "Figure 2: Output ripple at 5 V\nMore."};
  struct Case {
    const char* name;
    std::vector<FigureRow> rows;
    std::string expected;
  };
  // Parts appear in the order caption, text, mentions, quantity words, one per line. "5 V" yields
  // "voltage" and "10 mA" yields "current". In the case of two rows the empty first one must not
  // leave a line break at the front.
  const std::vector<Case> cases = {
      {"no rows", {}, ""},
      {"empty row adds nothing", {{"image", "", "", {}}}, ""},
      {"caption, mention and values",
       {{"chart", "Figure 2: Output ripple at 5 V", "", {}}},
       "Figure 2: Output ripple at 5 V\nSee Figure 2 for the ripple\nvoltage"},
      {"two rows, text only in the second",
       {{"image", "", "", {}}, {"table", "", "Pin list 10 mA", {}}},
       "Pin list 10 mA\ncurrent"},
  };
  for (const auto& c : cases) EXPECT_EQ(build_figure_column_text(c.rows, pages), c.expected) << c.name;

  // Without a caption or a quantity the text is the one part of the row, so the result shows the
  // cut at exactly 4000 characters.
  const std::vector<FigureRow> big = {{"image", "", std::string(5000, 'q'), {}}};
  EXPECT_EQ(build_figure_column_text(big, pages), std::string(4000, 'q'));
}

TEST(MergeFigureTags, AddsKindWords) {
  struct Case {
    std::string old_tags;
    std::vector<std::string> kinds;
    std::string expected;
  };
  // Old words come first and keep their order, each once. The chart words go when a region kind is
  // given, stay with no kinds at all, and stay with "figure_title", which is not a region label.
  // "Graph" with a capital survives, and the tag "table" is not doubled by the kind of the same
  // name.
  const std::vector<Case> cases = {
      {"graph chart foo foo", {"chart"}, "foo chart charts graph graphs plot plots curve curves"},
      {"graph chart foo foo", {}, "graph chart foo"},
      {"", {"table", "image"},
       "table tables figure figures image images photo photos picture pictures"},
      {"  a \t b  a ", {"unknown"}, "a b"},
      {"charts Graph", {"formula", "algorithm"},
       "Graph equation equations formula formulas algorithm algorithms"},
      {"table", {"table"}, "table tables"},
      {"graphs", {"figure_title"}, "graphs"},
  };
  for (const auto& c : cases) EXPECT_EQ(merge_figure_tags(c.old_tags, c.kinds), c.expected) << c.old_tags;
}

TEST(FigureSteps, RunInTheOrderTheIndexCallsThem) {
  // Neither the section nor the caption hints at a plot here; " vs " in the box text alone makes
  // the box a chart.
  std::vector<FigureBox> boxes = {box("image", {0, 0.1f, 1, 0.3f}, "Gain vs Load")};
  const std::vector<std::string> captions = {"Figure 1: Gain"};
  relabel_chart_figures(boxes, "Electrical", captions);
  EXPECT_EQ(boxes[0].label, "chart");
  const auto rows = build_figure_rows(boxes, captions);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].caption, "Figure 1: Gain");
  // The kind given is the label after relabelling. With the earlier "image" the tags would name
  // photos and pictures instead of charts and plots.
  const std::vector<std::string> labels = {"chart"};
  EXPECT_EQ(merge_figure_tags("chart x", labels), "x chart charts graph graphs plot plots curve curves");
  const std::vector<std::string> pages = {"As figure 1 shows, it works."};
  // The page writes "figure 1" in lower case and still counts as a mention of "Figure 1", and the
  // sentence loses its full stop. No quantity line follows, as neither caption nor text holds a
  // value with a unit.
  EXPECT_EQ(build_figure_column_text(rows, pages), "Figure 1: Gain\nGain vs Load\nAs figure 1 shows, it works");
  EXPECT_TRUE(is_figure_region_label("algorithm"));
  // Title labels and other spellings are not regions; the comparison is exact, capitals included.
  EXPECT_FALSE(is_figure_region_label("chart_title"));
  EXPECT_FALSE(is_figure_region_label("Image"));
}

}  // namespace
}  // namespace marl_core::cards
