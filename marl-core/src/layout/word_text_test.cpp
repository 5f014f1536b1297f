/*
 * Checks the word box functions on small pages whose results can be worked out by hand. Boxes are
 * built with literal coordinates or by a page helper, and expected results are mostly indices into
 * that list, so the order of the boxes is part of each case. Adding or moving a box means
 * renumbering what is expected. Several cases hold NaN edges, empty lists or indices outside the
 * list, which must give a defined result rather than fail.
 */
#include "layout/word_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace marl_core::layout {
namespace {

using records::NormRect;
using records::OcrWordBox;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Takes the edges as left, top, right, bottom, with y growing downwards.
OcrWordBox w(std::string text, float x0, float y0, float x1, float y1) {
  return OcrWordBox{std::move(text), NormRect{x0, y0, x1, y1}};
}

std::vector<std::size_t> all_of(const std::vector<OcrWordBox>& words) {
  std::vector<std::size_t> out(words.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = i;
  return out;
}

TEST(WordsInRect, UsesBoxCentresWithEdgesInside) {
  // 0.2f is exactly twice 0.1f, so the centre of "edge" equals the corner of the rectangle without
  // rounding and truly tests the included bound.
  const std::vector<OcrWordBox> words = {
      w("edge", 0.0f, 0.0f, 0.2f, 0.2f),     // centre (0.1, 0.1) on the left/top edge
      w("half", 0.0f, 0.3f, 0.15f, 0.4f),    // centre x 0.075 outside, box partly inside
      w("inside", 0.3f, 0.3f, 0.4f, 0.4f),
      w("nan", kNaN, 0.3f, 0.4f, 0.4f),
      w("far", 0.8f, 0.8f, 0.9f, 0.9f),
  };
  EXPECT_EQ(words_in_rect(words, {0.1f, 0.1f, 0.5f, 0.5f}), (std::vector<std::size_t>{0, 2}));
  // Even the whole page leaves out index 3: its horizontal centre is NaN, and no comparison with
  // that holds.
  EXPECT_EQ(words_in_rect(words, {0, 0, 1, 1}), (std::vector<std::size_t>{0, 1, 2, 4}));
  EXPECT_TRUE(words_in_rect({}, {0, 0, 1, 1}).empty());
}

// Two lines of tight glyph boxes: "a" and "in" stand on the baseline, "gap"
// and "typed" hang below it, so their centres lie lower than the others'.
TEST(WordsInArea, TakesWholeLinesBetweenTheSides) {
  // The median height is 0.02, so centres within 0.01 of a line's mean share it. Those of the
  // second line differ by at most 0.006 and stay one line, although its boxes are from 0.014 to
  // 0.026 high.
  const std::vector<OcrWordBox> words = {
      w("top", 0.10f, 0.100f, 0.16f, 0.120f),   w("line", 0.18f, 0.100f, 0.24f, 0.120f),
      w("far", 0.80f, 0.100f, 0.86f, 0.120f),   w("a", 0.10f, 0.206f, 0.12f, 0.220f),
      w("gap", 0.14f, 0.206f, 0.20f, 0.226f),   w("in", 0.22f, 0.200f, 0.25f, 0.220f),
      w("typed", 0.27f, 0.200f, 0.35f, 0.226f), w("next", 0.10f, 0.300f, 0.16f, 0.320f),
      w("nan", kNaN, 0.210f, 0.30f, 0.220f),
  };
  // In the first case only "in", centred at 0.21, lies above the lower edge of 0.2115; in the
  // second only "gap", at 0.216, lies below the upper edge of 0.2145. Both times the rest of the
  // line must follow. With the sides at 0.13 and 0.26, "a" and "typed" stay out because their
  // horizontal centres, 0.11 and 0.31, are outside, even though "in" holds their line.
  const struct {
    const char* name;
    NormRect area;
    std::vector<std::size_t> held;
  } cases[] = {
      // Centres of the second line: 0.213, 0.216, 0.21, 0.213.
      {"edge through the line above every centre",
       {0.05f, 0.09f, 0.5f, 0.2115f},
       {0, 1, 3, 4, 5, 6}},
      {"edge through the line below every centre", {0.05f, 0.2145f, 0.5f, 0.40f}, {3, 4, 5, 6, 7}},
      {"edge between the lines", {0.05f, 0.09f, 0.5f, 0.16f}, {0, 1}},
      {"sides cut the line", {0.13f, 0.2f, 0.26f, 0.2105f}, {4, 5}},
      {"a line held by one word", {0.79f, 0.05f, 0.9f, 0.11f}, {2}},
      {"nothing", {0.5f, 0.5f, 0.6f, 0.6f}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(words_in_area(words, c.area), c.held) << c.name;
  EXPECT_TRUE(words_in_area({}, {0, 0, 1, 1}).empty());
}

TEST(MedianWordHeight, TakesTheUpperMiddle) {
  // The heights are out of order on purpose, so the middle of the list is not the median. Widths
  // are 0 because they play no part.
  const std::vector<OcrWordBox> words = {w("a", 0, 0, 0, 0.1f), w("b", 0, 0, 0, 0.3f),
                                         w("c", 0, 0, 0, 0.2f), w("d", 0, 0, 0, 0.4f)};
  const std::vector<std::size_t> three = {0, 1, 2};
  EXPECT_FLOAT_EQ(median_word_height(words, three), 0.2f);
  // Four heights sort to 0.1, 0.2, 0.3, 0.4, and index 4 / 2 = 2 gives the upper of the two middle
  // ones.
  EXPECT_FLOAT_EQ(median_word_height(words, all_of(words)), 0.3f);
  EXPECT_EQ(median_word_height(words, {}), 0.0f);
}

TEST(MedianWordHeight, LeavesOutMarksUnlessThereIsNothingElse) {
  // Three leader dots and a dash under two words: the words' heights count.
  const std::vector<OcrWordBox> words = {w(".", 0, 0, 0, 0.01f), w(".", 0, 0, 0, 0.01f),
                                         w("word", 0, 0, 0, 0.2f), w(".", 0, 0, 0, 0.01f),
                                         w("\u2013", 0, 0, 0, 0.02f), w("\u00e9t\u00e9", 0, 0, 0, 0.3f)};
  // The words alone give 0.2 and 0.3, whose upper middle is 0.3. With the marks counted, the six
  // heights would give 0.02. The accented word also shows that letters beyond ASCII count as
  // letters.
  EXPECT_FLOAT_EQ(median_word_height(words, all_of(words)), 0.3f);
  const std::vector<std::size_t> marks = {0, 1, 4};
  // With marks only, 0.01, 0.01 and 0.02 are used after all, and the middle one is 0.01.
  EXPECT_FLOAT_EQ(median_word_height(words, marks), 0.01f);
}

TEST(MedianCharWidth, MeasuresOneCharacterAlongTheLine) {
  // Widths per character 0.01, 0.02, 0.03 (an ideograph counts as two).
  const std::vector<OcrWordBox> words = {
      w("abcd", 0.1f, 0, 0.14f, 0.02f), w("\u6570\u5F0F", 0.2f, 0, 0.28f, 0.02f),
      w("xy", 0.3f, 0, 0.36f, 0.02f), w("...", 0.4f, 0, 0.49f, 0.01f)};
  // The dots measure 0.09 / 3 = 0.03 each and are left out. Counted in, they would move the upper
  // middle from 0.02 to 0.03.
  EXPECT_NEAR(median_char_width(words, all_of(words)), 0.02f, 1e-6);
  const std::vector<std::size_t> ideographs = {1};
  // 0.08 over four cells; one cell per ideograph would give 0.04.
  EXPECT_NEAR(median_char_width(words, ideographs), 0.02f, 1e-6);
  const std::vector<std::size_t> marks = {3};
  EXPECT_NEAR(median_char_width(words, marks), 0.03f, 1e-6) << "marks count when nothing else does";
  EXPECT_EQ(median_char_width(words, {}), 0.0f);
}

TEST(GroupWordsIntoLines, GroupsByMeanCentre) {
  struct Case {
    const char* name;
    std::vector<OcrWordBox> words;
    // Indices into this case's words, lines from top to bottom and each from left to right,
    // whatever order the words were given in.
    std::vector<Line> lines;
  };
  // In the first case the centres 0.110 and 0.114 are within the tolerance of 0.01, so x alone
  // decides the order. The superscript, centred at 0.09, is 0.02 from its neighbours at 0.11, and
  // since it is higher its line comes first. The word with the NaN centre fails the tolerance test
  // and opens a line of its own.
  const std::vector<Case> cases = {
      {"far apart on one line, ordered by x0",
       {w("right", 0.8f, 0.100f, 0.9f, 0.120f), w("left", 0.1f, 0.104f, 0.2f, 0.124f)},
       {{1, 0}}},
      {"superscript above the mean starts its own line",
       {w("x", 0.1f, 0.100f, 0.2f, 0.120f), w("2", 0.2f, 0.085f, 0.22f, 0.095f),
        w("y", 0.3f, 0.100f, 0.4f, 0.120f)},
       {{1}, {0, 2}}},
      {"two lines",
       {w("c", 0.1f, 0.2f, 0.2f, 0.22f), w("b", 0.3f, 0.1f, 0.4f, 0.12f), w("a", 0.1f, 0.1f, 0.2f, 0.12f),
        w("d", 0.3f, 0.2f, 0.4f, 0.22f)},
       {{2, 1}, {0, 3}}},
      {"NaN centre stands alone", {w("a", 0.1f, 0.1f, 0.2f, 0.12f), w("n", 0.2f, kNaN, 0.3f, 0.12f)},
       {{0}, {1}}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(group_words_into_lines(c.words, all_of(c.words)), c.lines) << c.name;
}

// A copy reads a word hyphenated at a line end whole, as the stored text
// does: the parts join at the end of the first line, a line left with
// nothing else is no line, and a hyphen that does not join stands.
TEST(RegionTextLines, AWordHyphenatedAtALineEndCopiesWhole) {
  // Lines of words, each line 0.05 below the last; a word 0.1 wide.
  const auto page = [](std::vector<std::vector<std::string>> lines) {
    std::vector<OcrWordBox> out;
    for (std::size_t l = 0; l < lines.size(); ++l)
      for (std::size_t k = 0; k < lines[l].size(); ++k) {
        // Steps of 0.12 with words 0.1 wide leave gaps of 0.02, as wide as a word is high, so a
        // line is not taken for separate columns.
        const float x = 0.1f + 0.12f * static_cast<float>(k);
        const float y = 0.1f + 0.05f * static_cast<float>(l);
        out.push_back(w(lines[l][k], x, y, x + 0.1f, y + 0.02f));
      }
    return out;
  };
  const struct {
    const char* name;
    std::vector<std::vector<std::string>> lines;
    // The whole copy, compared exactly: no newline at its end, and a hyphen that found nothing to
    // join still in place.
    std::string copy;
  } cases[] = {
      {"joined", {{"Concrete", "Math-"}, {"ematics", "is"}}, "Concrete Mathematics\nis"},
      {"a part alone on its line", {{"the", "docu-"}, {"men-"}, {"tation", "here"}}, "the documentation\nhere"},
      {"capital after the hyphen", {{"a", "well-"}, {"Known", "case"}}, "a well-\nKnown case"},
      {"digit after the hyphen", {{"pages", "1-"}, {"2", "only"}}, "pages 1-\n2 only"},
      {"a hyphen alone", {{"yes", "-"}, {"no", "way"}}, "yes -\nno way"},
      {"no next line", {{"Concrete", "Math-"}}, "Concrete Math-"},
  };
  for (const auto& c : cases) {
    const auto words = page(c.lines);
    EXPECT_EQ(region_text_lines(words, all_of(words)), c.copy) << c.name;
  }
}

TEST(RegionTextLines, JoinsWordsAndLines) {
  const std::vector<OcrWordBox> words = {w("d", 0.3f, 0.2f, 0.4f, 0.22f), w("a", 0.1f, 0.1f, 0.2f, 0.12f),
                                         w("c", 0.1f, 0.2f, 0.2f, 0.22f), w("b", 0.3f, 0.1f, 0.4f, 0.12f)};
  EXPECT_EQ(region_text_lines(words, all_of(words)), "a b\nc d");
  // Listed right to left, yet the copy reads "a b": the positions decide, not the order of the
  // list.
  const std::vector<std::size_t> some = {3, 1};
  EXPECT_EQ(region_text_lines(words, some), "a b");
  EXPECT_EQ(region_text_lines(words, {}), "");
  // Index 99 is past the four words and must be skipped, leaving "a" alone without a stray space
  // or newline.
  const std::vector<std::size_t> out_of_range = {1, 99};
  EXPECT_EQ(region_text_lines(words, out_of_range), "a");
}

TEST(LineBoxes, SpansEachLine) {
  const std::vector<OcrWordBox> words = {w("a", 0.1f, 0.1f, 0.2f, 0.12f), w("b", 0.3f, 0.09f, 0.4f, 0.13f),
                                         w("c", 0.1f, 0.2f, 0.2f, 0.22f)};
  const auto boxes = line_boxes(words, all_of(words));
  ASSERT_EQ(boxes.size(), 2u);
  // Both words are centred at 0.11, and the taller one sets the top and bottom. Exact comparison
  // works because the edges are copied from the boxes, not computed.
  EXPECT_EQ(boxes[0], (NormRect{0.1f, 0.09f, 0.4f, 0.13f}));
  EXPECT_EQ(boxes[1], (NormRect{0.1f, 0.2f, 0.2f, 0.22f}));
  EXPECT_TRUE(line_boxes({}, {}).empty());
}

// Three lines of three words each, in one column.
std::vector<OcrWordBox> three_lines() {
  // A word's index is line x 3 + column, so 4 is the middle word of the middle line. Words of a
  // line are 0.02 apart and form one segment.
  std::vector<OcrWordBox> out;
  for (int line = 0; line < 3; ++line)
    for (int col = 0; col < 3; ++col) {
      const float y = 0.1f + 0.05f * static_cast<float>(line);
      const float x = 0.1f + 0.12f * static_cast<float>(col);
      out.push_back(w(std::string(1, static_cast<char>('a' + line * 3 + col)), x, y, x + 0.1f, y + 0.02f));
    }
  return out;
}

// Two columns: left at x 0.1..0.4, right starting at 0.4 + gap.
std::vector<OcrWordBox> two_columns(float gap) {
  // The indices run 0 and 1 on the first line, 2 and 3 on the second, left column first. Lines are
  // 0.02 high, so a gap over 0.06 separates the columns.
  std::vector<OcrWordBox> out;
  for (int line = 0; line < 2; ++line) {
    const float y = 0.1f + 0.05f * static_cast<float>(line);
    out.push_back(w("L" + std::to_string(line), 0.1f, y, 0.4f, y + 0.02f));
    out.push_back(w("R" + std::to_string(line), 0.4f + gap, y, 0.7f + gap, y + 0.02f));
  }
  return out;
}

TEST(SelectWordsBetweenPoints, FollowsTheDrag) {
  struct Case {
    const char* name;
    std::vector<OcrWordBox> words;
    Point p1, p2;
    // In the order of the selection, line by line, not merely as a set.
    std::vector<std::size_t> selected;
  };
  // The word 4 spans 0.22 to 0.32, around both points of the first case. The drag at y 0.135 to
  // 0.14 falls between a line ending at 0.12 and one starting at 0.15, so it meets neither. With
  // the narrow gap both columns are one segment: the first line gives 0 and 1, while the last
  // stops at x 0.35, before the right word at 0.45. With the wide gap the range stays 0.1 to 0.4.
  const std::vector<Case> cases = {
      {"inside one word", three_lines(), {0.24f, 0.16f}, {0.26f, 0.16f}, {4}},
      {"middle of first line to middle of last",
       three_lines(), {0.27f, 0.11f}, {0.27f, 0.21f}, {1, 2, 3, 4, 5, 6, 7}},
      {"reversed drag gives the same", three_lines(), {0.27f, 0.21f}, {0.27f, 0.11f},
       {1, 2, 3, 4, 5, 6, 7}},
      {"both points above the first line", three_lines(), {0.1f, 0.01f}, {0.4f, 0.02f}, {}},
      {"both points in a gap between lines", three_lines(), {0.1f, 0.135f}, {0.4f, 0.14f}, {}},
      {"wide column gap keeps columns apart", two_columns(0.1f), {0.15f, 0.11f}, {0.35f, 0.16f}, {0, 2}},
      {"narrow column gap joins them", two_columns(0.05f), {0.15f, 0.11f}, {0.35f, 0.16f}, {0, 1, 2}},
      {"no words", {}, {0.1f, 0.1f}, {0.9f, 0.9f}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(select_words_between_points(c.words, c.p1, c.p2), c.selected) << c.name;
}

TEST(NearestSegmentXRange, PrefersVerticalClosenessAndEarlierTies) {
  const std::vector<OcrWordBox> words = {w("a", 0.1f, 0.1f, 0.2f, 0.12f), w("b", 0.5f, 0.1f, 0.6f, 0.12f),
                                         w("c", 0.1f, 0.3f, 0.9f, 0.32f)};
  // The segments are given by hand, so the result depends on distance alone and not on how lines
  // are split.
  const std::vector<std::vector<Segment>> lines = {{{0}, {1}}, {{2}}};
  EXPECT_EQ(nearest_segment_x_range(words, lines, {0.15f, 0.11f}), std::make_pair(0.1f, 0.2f));
  // "b" ends 0.08 above the point and scores 0.32, "c" starts 0.1 below it and scores 0.4,
  // although "c" is the wider target.
  EXPECT_EQ(nearest_segment_x_range(words, lines, {0.55f, 0.2f}), std::make_pair(0.5f, 0.6f));
  // The point lies 0.15 from both "a" and "b" on their own line, and the earlier one is kept.
  EXPECT_EQ(nearest_segment_x_range(words, lines, {0.35f, 0.11f}), std::make_pair(0.1f, 0.2f));  // tie
  // Without any segment the full page width comes back, so a caller always gets a usable range.
  EXPECT_EQ(nearest_segment_x_range(words, {}, {0.5f, 0.5f}), std::make_pair(0.0f, 1.0f));
}

}  // namespace
}  // namespace marl_core::layout
