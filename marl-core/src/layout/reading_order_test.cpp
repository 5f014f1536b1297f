/*
 * Checks the reading order of OCR words, and the text made from them, on pages of word boxes built
 * from short pieces of text. Each test lays its pieces out with lay_out, passes the words to the
 * layout code, whole or as a region listed by all_of, and compares the text or the table decision
 * with what is expected. Two tests separate text columns from shapes that read across, such as
 * tables, numbered labels and contents lists; the third covers words hyphenated at line ends.
 */
#include "layout/reading_order.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "layout/table.h"

namespace marl_core::layout {
namespace {

using records::NormRect;
using records::OcrWordBox;

// Lays out pieces of text: each (x, line number, text) set word by word,
// every character 0.006 wide, word spaces 0.0025, lines 0.02 apart.
struct Piece {
  float x;
  int line;
  std::string_view text;
};

// Words keep the order of the pieces, so pieces listed row by row give words that alternate
// between the columns.
std::vector<OcrWordBox> lay_out(const std::vector<Piece>& pieces) {
  std::vector<OcrWordBox> out;
  for (const Piece& p : pieces) {
    const float y = 0.1f + 0.02f * static_cast<float>(p.line);
    float x = p.x;
    std::string_view rest = p.text;
    while (!rest.empty()) {
      const auto space = rest.find(' ');
      const std::string_view word = rest.substr(0, space);
      // size() counts bytes, so a character of several bytes gets a wider box. A three-letter word
      // at 0.1 ends at 0.118 and the next starts at 0.1205, a space of about 0.4 characters.
      const float w = 0.006f * static_cast<float>(word.size());
      out.push_back({std::string(word), NormRect{x, y, x + w, y + 0.012f}});
      x += w + 0.0025f;
      // The check for npos ends the loop after the last word: npos + 1 wraps to 0 and would yield
      // the same word forever.
      rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
  }
  return out;
}

std::vector<std::size_t> all_of(const std::vector<OcrWordBox>& words) {
  std::vector<std::size_t> out(words.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = i;
  return out;
}

TEST(ReadingLines, TextColumnsReadOneAfterTheOther) {
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    std::string text;
  };
  // The cases differ in which condition of reading_lines decides. In the first, the left lines end
  // by about 0.318 and the right ones start at 0.5, while the title runs to about 0.54 and so
  // crosses the strip. The labels leave a strip from 0.112 to 0.15, about six characters, but are
  // far narrower than twenty themselves. Both sides of the table reach about 24 characters, so
  // only its being a table keeps its rows together. The leaders hold no letters.
  const std::vector<Case> cases = {
      {"a title over two columns and a line across below them",
       {{0.1f, 0, "A title that runs over both of the columns below it, from one side to the other side"},
        {0.1f, 1, "the left column starts here, and it goes"},
        {0.5f, 1, "the right column starts here, and it goes"},
        {0.1f, 2, "on in its second line, the way prose does"},
        {0.5f, 2, "on in a second line of its own, as they do"},
        {0.1f, 3, "to end in the third."},
        {0.5f, 3, "to end in the third line too."},
        {0.1f, 4, "A footnote across the whole width of the page, below both of the columns of text above it"}},
       "A title that runs over both of the columns below it, from one side to the other side\n"
       "the left column starts here, and it goes\non in its second line, the way prose does\n"
       "to end in the third.\n"
       "the right column starts here, and it goes\non in a second line of its own, as they do\n"
       "to end in the third line too.\n"
       "A footnote across the whole width of the page, below both of the columns of text above it"},
      {"a right column that starts a line higher",
       {{0.5f, 0, "the right column starts here, and it goes"},
        {0.1f, 1, "the left column starts here, and it goes"},
        {0.5f, 1, "on in a second line of its own, as they do"},
        {0.1f, 2, "on in its second line, the way prose does"},
        {0.5f, 2, "to end in the third line of the right one."}},
       "the left column starts here, and it goes\non in its second line, the way prose does\n"
       "the right column starts here, and it goes\non in a second line of its own, as they do\n"
       "to end in the third line of the right one."},
      {"labels beside the text they number",
       {{0.1f, 0, "1."},
        {0.15f, 0, "the first item of the list, long enough to run"},
        {0.15f, 1, "over two lines of the page that it stands on"},
        {0.1f, 2, "2."},
        {0.15f, 2, "the second item of the list, on a line of its own"}},
       "1. the first item of the list, long enough to run\n"
       "over two lines of the page that it stands on\n"
       "2. the second item of the list, on a line of its own"},
      {"a table of wide columns reads row by row",
       {{0.1f, 0, "Name"},
        {0.5f, 0, "City"},
        {0.1f, 1, "Alice Smith, lead engineer"},
        {0.5f, 1, "Berlin, at the head office"},
        {0.1f, 2, "Bob, quality"},
        {0.5f, 2, "Paris"}},
       "Name City\nAlice Smith, lead engineer Berlin, at the head office\nBob, quality Paris"},
      {"a contents list with its leaders and page numbers",
       {{0.1f, 0, "1 Preface for those upgrading from before"},
        {0.5f, 0, ". . . . . . . . . . . . . . . . . . . . . . . . . . 2"},
        {0.1f, 1, "2 How to change the language of a document"},
        {0.5f, 1, ". . . . . . . . . . . . . . . . . . . . . . . . . . 7"},
        {0.1f, 2, "3 Index"},
        {0.5f, 2, ". . . . . . . . . . . . . . . . . . . . . . . . . . 9"}},
       "1 Preface for those upgrading from before . . . . . . . . . . . . . . . . . . . . . . . . . . 2\n"
       "2 How to change the language of a document . . . . . . . . . . . . . . . . . . . . . . . . . . 7\n"
       "3 Index . . . . . . . . . . . . . . . . . . . . . . . . . . 9"},
      {"a single column", {{0.1f, 0, "one line"}, {0.1f, 1, "and another"}}, "one line\nand another"},
  };
  for (const Case& c : cases) {
    const auto words = lay_out(c.pieces);
    EXPECT_EQ(region_text_lines(words, all_of(words)), c.text) << c.name;
  }
  // The table of the last but one case is one.
  const auto table = lay_out(cases[3].pieces);
  // Its six cells average 77 / 6 = 12 characters, and three rows are too few for column_is_prose,
  // which needs three full lines that each have a line below. The index is a position in the list
  // above, so it must move with the case.
  EXPECT_TRUE(table_from_region(table, all_of(table)).has_value());
}

// Wraps the text into lines of at most `width` characters, word by word.
std::vector<std::string> wrap(std::string_view text, std::size_t width) {
  std::vector<std::string> lines(1);
  while (!text.empty()) {
    const auto space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    // With width 22, "The reviewer opened" has 19 characters and 19 + 1 + 3 = 23, so "the" starts
    // the next line. A word longer than the width stays whole on a line of its own.
    if (!lines.back().empty() && lines.back().size() + 1 + word.size() > width) lines.emplace_back();
    if (!lines.back().empty()) lines.back().push_back(' ');
    lines.back().append(word);
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines, std::string_view with) {
  std::string out;
  for (const std::string& l : lines) {
    if (!out.empty()) out.append(with);
    out.append(l);
  }
  return out;
}

// Two columns of prose read one after the other however narrow their lines,
// in a copy and in a scanned page's text: lines of a few words that fill
// their column are no table's cells.
TEST(ReadingLines, NarrowTextColumnsReadOneAfterTheOther) {
  const std::string_view left_text =
      "The reviewer opened the index and searched for the capacitor that charges the line, "
      "then read each page of the result list in the order it came, one after another.";
  const std::string_view right_text =
      "Meanwhile the right column talks about something else entirely, such as the weather "
      "over the hills and the trains that run late on a wet Monday morning.";
  // At 22, 25 and 28 the cells cannot average more than the 28 characters cells_read_as_table
  // allows, so turning the table away is left to columns_are_prose.
  for (const std::size_t width : {22u, 25u, 28u, 30u, 35u}) {
    const auto left = wrap(left_text, width), right = wrap(right_text, width);
    std::vector<Piece> pieces;
    // The gutter three and a half characters wide.
    const float right_x = 0.1f + 0.006f * static_cast<float>(width) + 0.021f;
    // Spaces are narrower than letters, so a left line ends no further than 0.1 + 0.006 * width
    // and the gutter is at least 3.5 characters: enough for a strip, and enough to split cells.
    for (std::size_t k = 0; k < left.size(); ++k)
      pieces.push_back({0.1f, static_cast<int>(k), left[k]});
    // Line k of both columns has the same height, so they stand side by side as cells of a row
    // would.
    for (std::size_t k = 0; k < right.size(); ++k)
      pieces.push_back({right_x, static_cast<int>(k), right[k]});
    const auto words = lay_out(pieces);
    EXPECT_FALSE(table_from_region(words, all_of(words)).has_value()) << width;
    EXPECT_EQ(region_text_lines(words, all_of(words)), joined(left, "\n") + "\n" + joined(right, "\n"))
        << width;
    // No word here ends in a hyphen, so each line end becomes one space and the text comes back as
    // it was before wrapping, whatever the width.
    EXPECT_EQ(ocr_reading(words).text, std::string(left_text) + " " + std::string(right_text))
        << width;
  }
}

// A word hyphenated at a line end reads whole in the text of OCR words, as
// on a page with text; each part keeps its own word and box.
TEST(OcrReading, AWordHyphenatedAtALineEndReadsWhole) {
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    std::string text;
  };
  // A join needs a letter before the hyphen, a lower-case letter after it and a line end between
  // them; the cases that stay apart lack at least one. In the last case "men-" both begins and
  // ends its line, so it joins on both sides.
  const std::vector<Case> cases = {
      {"a letter, a hyphen, then a lower-case letter",
       {{0.1f, 0, "the book Concrete Math-"}, {0.1f, 1, "ematics is there"}},
       "the book Concrete Mathematics is there"},
      {"letters beyond ASCII", {{0.1f, 0, "elles sont d\xC3\xA9fi-"}, {0.1f, 1, "nies ici"}},
       "elles sont d\xC3\xA9finies ici"},
      {"a capital after the line end", {{0.1f, 0, "a well-"}, {0.1f, 1, "Known case"}},
       "a well- Known case"},
      {"a hyphen alone", {{0.1f, 0, "one and -"}, {0.1f, 1, "the other"}}, "one and - the other"},
      {"a hyphen not at a line end", {{0.1f, 0, "the Math- ematics here"}, {0.1f, 1, "below"}},
       "the Math- ematics here below"},
      {"numbers", {{0.1f, 0, "pages 1-"}, {0.1f, 1, "2 of it"}}, "pages 1- 2 of it"},
      {"a letter before a number", {{0.1f, 0, "type A-"}, {0.1f, 1, "4 paper"}}, "type A- 4 paper"},
      {"a part alone on its line joins on",
       {{0.1f, 0, "the docu-"}, {0.1f, 1, "men-"}, {0.1f, 2, "tation"}}, "the documentation"},
  };
  for (const Case& c : cases) {
    const auto words = lay_out(c.pieces);
    const OcrReading reading = ocr_reading(words);
    EXPECT_EQ(reading.text, c.text) << c.name;
    // The words and their boxes are those read, in the order they read.
    EXPECT_TRUE(reading.words == words) << c.name;
  }

  // read_words gives the joined word and the words it covers.
  const auto words = lay_out({{0.1f, 0, "Concrete Math-"}, {0.1f, 1, "ematics is"}});
  // Four words, at indices 0 to 3, give three entries, because the joined one covers 1 and 2.
  const std::vector<ReadWord> read = read_words(words);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[1].text, "Mathematics");
  EXPECT_EQ(read[1].first, 1u);
  EXPECT_EQ(read[1].count, 2u);
  EXPECT_EQ(read[2].text, "is");
  // An index into the words, not the entries: the joined word starts at 1 and covers two, so the
  // next starts at 3.
  EXPECT_EQ(read[2].first, 3u);
}

}  // namespace
}  // namespace marl_core::layout
