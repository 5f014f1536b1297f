/*
 * Tests the choice of a page's figure, the citation parts, the copy counts and the order of hits
 * by file. The database tests each fill a fresh SmartIndex, open a reader on it and pass hand-made
 * hits to the function under test. The helpers at the top build those hits, the query patterns and
 * the figure boxes. The ordering test needs no index, as it works on file ids and scores alone.
 */
#include "query/decorate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "query/smart_test_index.h"

namespace marl_core::query {
namespace {

using ::testing::ElementsAre;
using testing::FileSpec;
using testing::SmartIndex;

// The fixed section text shows afterwards whether attach_page_figures replaced it or left it.
SearchHit hit_of(std::int64_t file_id, std::int32_t page, float score = 0.0f) {
  SearchHit h;
  h.file_id = file_id;
  h.page_num = page;
  h.score = score;
  h.section = "Original section";
  return h;
}

// A pattern of one token with a single alternative, enough to look for one plain word.
QueryTermPattern word_pattern(const std::string& word) {
  QueryTermPattern p;
  p.tokens = {{TermAlternative{word, false}}};
  p.text = word;
  return p;
}

records::FigureBox box(std::string label, float x0, float y0, float x1, float y1,
                       std::string text = {}) {
  return records::FigureBox{std::move(label), records::NormRect{x0, y0, x1, y1}, 0.9f,
                            std::move(text)};
}

// A figure with its title box just below it.
std::vector<records::FigureBox> captioned(std::string label, float y0, float y1, float width,
                                          std::string caption) {
  // Geometry of the pair: a figure from 0.1 to 0.3 gets its title box from 0.31 to 0.33, with the
  // same left edge and width. The caption text is given to the title box only, never to the figure
  // box.
  std::vector<records::FigureBox> out;
  out.push_back(box(label, 0.1f, y0, 0.1f + width, y1));
  if (!caption.empty()) {
    // Charts and tables have title labels of their own; every other label, image and formula
    // included, uses the common one.
    const std::string title =
        (label == "chart" || label == "table") ? label + "_title" : std::string("figure_title");
    out.push_back(box(title, 0.1f, y1 + 0.01f, 0.1f + width, y1 + 0.03f, caption));
  }
  return out;
}

// Keeps the boxes of a ahead of those of b.
std::vector<records::FigureBox> join(std::vector<records::FigureBox> a,
                                     const std::vector<records::FigureBox>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct FigureCase {
  std::string name;
  std::vector<records::FigureBox> boxes;
  std::vector<std::string> words;
  std::vector<std::string> tags;
  // Empty when no figure may be chosen; the hit must then keep its section too.
  std::optional<std::string> label;  // of the chosen figure
  std::string section;               // of the hit afterwards
};

TEST(AttachPageFigures, ChoosesTheBestFigureOfThePage) {
  // The boxes are sized so that a wrong rule gives a wrong answer. In the case of the larger box
  // the areas are 0.3 * 0.1 = 0.03 and 0.8 * 0.4 = 0.32. In the case of the word figure the chart
  // has 0.16 against the image's 0.04, yet the image must win because the chart does not qualify
  // at all.
  const std::vector<FigureCase> cases = {
      {"kind tag picks the table without query words",
       join(captioned("table", 0.1f, 0.3f, 0.8f, "Ratings overview"),
            captioned("chart", 0.5f, 0.7f, 0.8f, "Output curve")),
       {"capacitor"},
       {"table"},
       "table",
       "Ratings overview"},
      {"query word in the chart caption beats the kind",
       join(captioned("table", 0.1f, 0.3f, 0.8f, "Ratings overview"),
            captioned("chart", 0.5f, 0.7f, 0.8f, "Capacitor aging")),
       {"capacitor"},
       {"table"},
       "chart",
       "Capacitor aging"},
      {"equal counts: the larger box",
       join(captioned("image", 0.1f, 0.2f, 0.3f, "Capacitor one"),
            captioned("chart", 0.4f, 0.8f, 0.8f, "Capacitor two")),
       {"capacitor"},
       {},
       "chart",
       "Capacitor two"},
      {"equal counts and sizes: the first row",
       join(captioned("image", 0.1f, 0.3f, 0.5f, "Capacitor left"),
            captioned("table", 0.5f, 0.7f, 0.5f, "Capacitor right")),
       {"capacitor"},
       {},
       "image",
       "Capacitor left"},
      {"the word figure fits images only",
       join(captioned("chart", 0.1f, 0.3f, 0.8f, "Plot a"),
            captioned("image", 0.5f, 0.7f, 0.2f, "Photo b")),
       {},
       {"figure"},
       "image",
       "Photo b"},
      {"equation fits formulas",
       captioned("formula", 0.1f, 0.3f, 0.8f, "Eq one"),
       {},
       {"equation"},
       "formula",
       "Eq one"},
      {"empty caption keeps the section",
       captioned("table", 0.1f, 0.3f, 0.8f, ""),
       {},
       {"table"},
       "table",
       "Original section"},
      {"no match, no figure",
       captioned("table", 0.1f, 0.3f, 0.8f, "Ratings"),
       {"zener"},
       {"chart"},
       std::nullopt,
       "Original section"},
  };
  for (const auto& c : cases) {
    // A new index for every case, so no figures are left over from the case before.
    SmartIndex idx;
    const auto f = idx.add_file({"/lib/f.pdf", {"Plain page text without captions"}});
    idx.add_figures(f, 1, c.boxes);
    auto reader = idx.open_reader();
    std::vector<QueryTermPattern> patterns;
    for (const auto& w : c.words) patterns.push_back(word_pattern(w));
    KindTags tags;
    tags.tags = c.tags;
    // The second hit is on page 2, which has no figures. It must stay bare, which shows that the
    // lookup goes by page and not only by file.
    std::vector<SearchHit> hits = {hit_of(f, 1), hit_of(f, 2)};
    ASSERT_TRUE(attach_page_figures(reader, hits, patterns, tags)) << c.name;
    EXPECT_FALSE(hits[1].figure) << c.name;
    // Must be an ASSERT: the checks below read through the optional, which is only valid when a
    // figure is present.
    ASSERT_EQ(hits[0].figure.has_value(), c.label.has_value()) << c.name;
    if (c.label) {
      EXPECT_EQ(hits[0].figure->label, *c.label) << c.name;
      // The heading flag follows the caption: a figure chosen without one leaves it false.
      EXPECT_EQ(hits[0].section_is_heading, !hits[0].figure->caption.empty()) << c.name;
    }
    EXPECT_EQ(hits[0].section, c.section) << c.name;
  }
}

TEST(AttachPageFigures, RectangleIsTheStoredBox) {
  SmartIndex idx;
  const auto f = idx.add_file({"/lib/f.pdf", {"text"}});
  idx.add_figures(f, 1, captioned("table", 0.2f, 0.4f, 0.5f, "Cap"));
  auto reader = idx.open_reader();
  std::vector<SearchHit> hits = {hit_of(f, 1)};
  KindTags tags;
  tags.tags = {"table"};
  // With no patterns the found count is 0, so the table qualifies by its kind alone.
  ASSERT_TRUE(attach_page_figures(reader, hits, {}, tags));
  ASSERT_TRUE(hits[0].figure);
  // The right edge is 0.1 + 0.5 = 0.6. The bottom stays at 0.4, so the title box, which reaches
  // down to 0.43, is not part of the rectangle.
  EXPECT_FLOAT_EQ(hits[0].figure->rect.x0, 0.1f);
  EXPECT_FLOAT_EQ(hits[0].figure->rect.y0, 0.2f);
  EXPECT_FLOAT_EQ(hits[0].figure->rect.x1, 0.6f);
  EXPECT_FLOAT_EQ(hits[0].figure->rect.y1, 0.4f);
}

struct BylineCase {
  std::string name;
  std::optional<std::string> author;
  std::optional<std::int64_t> created;
  std::string byline;
};

TEST(AttachCitations, TitleAndBylineOncePerFile) {
  // 1546300800 is the first second of 2019 in UTC, so a conversion in a time zone west of it would
  // show 2018. 4133980800 is the first second of 2101. A time outside the accepted years drops the
  // year but keeps the author.
  const std::vector<BylineCase> cases = {
      {"author and year", "Design Group", 1546300800, "Design Group \u00B7 2019"},
      {"created at second 0", "Design Group", 0, "Design Group"},
      {"created before 1970", "Design Group", -100, "Design Group"},
      {"year after 2100", "Design Group", 4133980800, "Design Group"},
      {"year alone", std::nullopt, 1546300800, "2019"},
      {"neither", std::nullopt, std::nullopt, ""},
      {"author of spaces", "   ", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SmartIndex idx;
    const auto f = idx.add_file({"/lib/f.pdf", {"text"}});
    idx.set_info(f, c.author, c.created, "  Buck converter design ");
    auto reader = idx.open_reader();
    // Two hits of one file must give one entry, and file 4242, which has no row, must give none.
    // The spaces around the stored title must be gone.
    auto r = attach_citations(reader, {hit_of(f, 1), hit_of(f, 2), hit_of(4242, 1)});
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->size(), 1u) << c.name;
    EXPECT_EQ(r->at(f), (FileCitation{"Buck converter design", c.byline})) << c.name;
  }
}

TEST(CountHitFileCopies, OnlyFilesWithCopies) {
  SmartIndex idx;
  // The first two files have the same pages and stand for copies of each other; the third has
  // different text.
  const auto a = idx.add_file({"/lib/docs/x.pdf", {"Same", "Two"}, 100, 5000});
  const auto b = idx.add_file({"/lib/Downloads/x (1).pdf", {"Same", "Two"}, 100, 5000});
  const auto c = idx.add_file({"/lib/docs/y.pdf", {"Other"}, 100, 5000});
  auto reader = idx.open_reader();
  // The second copy is not among the hits but still counts, which gives 2 for the first file. The
  // third file has no copy and must be missing from the result rather than appear with 1.
  auto r = count_hit_file_copies(reader, {hit_of(a, 1), hit_of(c, 1), hit_of(a, 2)});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 1u);
  EXPECT_EQ(r->at(a), 2u);
  (void)b;
}

// The scores 0.75, 0.5 and 1.0 are exact in binary, so the tie in the first case is a true one. In
// the last case file 1 gets 1 + 0.2 + 0.1 = 1.3 and stays below the 1.5 of file 2, whereas a plain
// sum of its pages, 2.2, would put it first.
TEST(OrderHitsByFile, FilesByStrengthOfTheirBestPages) {
  auto make = [](std::int64_t file, float score, bool weak = false) {
    SearchHit h = hit_of(file, static_cast<std::int32_t>(score * 100), score);
    h.weak = weak;
    return h;
  };
  auto order = [](std::vector<SearchHit> hits) {
    order_hits_by_file(hits);
    std::vector<std::pair<std::int64_t, float>> out;
    // Reduces each hit to file and score, which is enough to tell the expected orders apart.
    for (const auto& h : hits) out.emplace_back(h.file_id, h.score);
    return out;
  };
  // A 0.75 + 0.5 * 0.5 = 1.0, B 0.5, C 1.0: A and C tie, A was seen first.
  EXPECT_THAT(order({make(1, 0.75f), make(2, 0.5f), make(1, 0.5f), make(3, 1.0f)}),
              ElementsAre(std::make_pair(1, 0.75f), std::make_pair(1, 0.5f),
                          std::make_pair(3, 1.0f), std::make_pair(2, 0.5f)));
  // A weak hit of the best file comes after every non-weak hit.
  EXPECT_THAT(
      order({make(1, 0.9f), make(1, 0.8f, true), make(2, 0.1f)}),
      ElementsAre(std::make_pair(1, 0.9f), std::make_pair(2, 0.1f), std::make_pair(1, 0.8f)));
  // Only the best three count, with weights 1, 0.5, 0.25.
  EXPECT_THAT(order({make(2, 1.5f), make(1, 1.0f), make(1, 0.4f), make(1, 0.4f), make(1, 0.4f)}),
              ElementsAre(std::make_pair(2, 1.5f), std::make_pair(1, 1.0f), std::make_pair(1, 0.4f),
                          std::make_pair(1, 0.4f), std::make_pair(1, 0.4f)));
}

}  // namespace
}  // namespace marl_core::query
