/*
 * Checks how word boxes are rebuilt into a table or refused, whether rows of cells read as a
 * table, how a table is written as TSV and HTML, and two measures of a column. The region tests
 * build boxes, pass them with a list of all their indices and compare the whole result, so an
 * absent value is the expected refusal. The later tests hand in rows of strings directly and
 * involve no geometry. The tests share no state: the helpers return new vectors, and the case
 * tables print a case's name when it fails.
 */
#include "layout/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace marl_core::layout {
namespace {

using records::NormRect;
using records::OcrWordBox;

// Lays out rows of cells: each cell a list of words of width 0.05 and gap
// 0.005 inside a cell; cells start at the given x positions. Height 0.02.
struct CellSpec {
  // Left edge of the cell's first word. Nothing checks that the words fit before the next cell, so
  // a new case must leave the room itself: n words take 0.055n - 0.005.
  float x;
  std::string words;  // space-separated
};

// Row r starts at y = 0.1 + 0.04r and is 0.02 high, which leaves 0.02 clear between rows. Boxes
// are 0.05 wide whatever their text, so longer text makes narrower characters, not wider boxes:
// five characters are 0.01 each, 29 are about 0.0017 each.
std::vector<OcrWordBox> layout_rows(const std::vector<std::vector<CellSpec>>& rows) {
  std::vector<OcrWordBox> out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const float y = 0.1f + 0.04f * static_cast<float>(r);
    for (const CellSpec& cell : rows[r]) {
      float x = cell.x;
      std::size_t start = 0;
      // Splits at single spaces. For "a b", start goes 0, 2, 4 and the loop ends past the size of
      // 3. An empty string gives no box, while two spaces in a row would give a box with empty
      // text.
      while (start < cell.words.size()) {
        std::size_t end = cell.words.find(' ', start);
        if (end == std::string::npos) end = cell.words.size();
        out.push_back({cell.words.substr(start, end - start), NormRect{x, y, x + 0.05f, y + 0.02f}});
        // A word's width plus the space after it: "a b" at 0.1 fills 0.1 to 0.15 and 0.155 to
        // 0.205.
        x += 0.055f;
        start = end + 1;
      }
    }
  }
  return out;
}

// The index list that selects the whole page: for three words 0, 1, 2.
std::vector<std::size_t> all_of(const std::vector<OcrWordBox>& words) {
  std::vector<std::size_t> out(words.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = i;
  return out;
}

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

TEST(TableFromRegion, RebuildsOrRefuses) {
  struct Case {
    const char* name;
    std::vector<std::vector<CellSpec>> rows;
    // Empty when the region must be refused. Comparing optionals checks both that a table came
    // back and its cells, including the empty strings that hold the place of absent ones.
    std::optional<Table> expected;
  };
  // Several cases stand in pairs on both sides of a limit, so change them together. Four cells of
  // 29 characters are refused, while 28 + 29 + 28 + 28 = 113, a mean of 28.25, pass. Titles beside
  // "12" and "345" are refused, beside "1234" and "2345" they pass. In the shared column case "c"
  // fills 0.7 to 0.75, "f" ends where it begins and "g" begins where it ends, so both land in the
  // third column.
  const std::vector<Case> cases = {
      {"one line", {{{0.1f, "a"}, {0.5f, "b"}}}, std::nullopt},
      {"one cell per line", {{{0.1f, "a b"}}, {{0.1f, "c d"}}}, std::nullopt},
      {"simple grid",
       {{{0.1f, "Pin"}, {0.4f, "Name"}},
        {{0.1f, "1"}, {0.4f, "VCC"}},
        {{0.1f, "2"}, {0.4f, "GND"}}},
       Table{{"Pin", "Name"}, {"1", "VCC"}, {"2", "GND"}}},
      {"short row leaves columns empty; shared column joined by a space",
       {{{0.1f, "a"}, {0.4f, "b"}, {0.7f, "c"}},
        {{0.1f, "d"}, {0.4f, "e"}},
        {{0.65f, "f"}, {0.75f, "g"}}},
       Table{{"a", "b", "c"}, {"d", "e", ""}, {"", "", "f g"}}},
      {"mostly one filled column",
       {{{0.1f, "a"}, {0.4f, "b"}}, {{0.1f, "c"}}, {{0.1f, "d"}}},
       std::nullopt},
      {"cells averaging 29 characters are prose",
       {{{0.1f, repeat('a', 29)}, {0.5f, repeat('b', 29)}},
        {{0.1f, repeat('c', 29)}, {0.5f, repeat('d', 29)}}},
       std::nullopt},
      {"cells averaging 28 characters pass",
       {{{0.1f, repeat('a', 28)}, {0.5f, repeat('b', 29)}},
        {{0.1f, repeat('c', 28)}, {0.5f, repeat('d', 28)}}},
       Table{{repeat('a', 28), repeat('b', 29)}, {repeat('c', 28), repeat('d', 28)}}},
      {"titles with page numbers",
       {{{0.1f, repeat('t', 22)}, {0.8f, "12"}}, {{0.1f, repeat('u', 22)}, {0.8f, "345"}}},
       std::nullopt},
      {"titles with four-digit numbers",
       {{{0.1f, repeat('t', 22)}, {0.8f, "1234"}}, {{0.1f, repeat('u', 22)}, {0.8f, "2345"}}},
       Table{{repeat('t', 22), "1234"}, {repeat('u', 22), "2345"}}},
      {"numbered list of long items",
       {{{0.1f, "1"}, {0.3f, repeat('x', 24)}}, {{0.1f, "2"}, {0.3f, repeat('y', 24)}}},
       std::nullopt},
      // Numbers 0.05 wide, 0.012 apart: 1.2 characters of the five-character
      // ones, under a cell gap but a white channel down the rows.
      {"tight columns clear down three rows",
       {{{0.1f, "10.00"}, {0.162f, "10.10"}, {0.224f, "10.20"}},
        {{0.1f, "15.00"}, {0.162f, "15.15"}, {0.224f, "15.30"}},
        {{0.1f, "2.73"}, {0.162f, "2.75"}, {0.224f, "2.78"}}},
       Table{{"10.00", "10.10", "10.20"}, {"15.00", "15.15", "15.30"}, {"2.73", "2.75", "2.78"}}},
      {"words as tight down three rows, as code in a typewriter font",
       {{{0.1f, "const"}, {0.162f, "valign"}, {0.224f, "h"}},
        {{0.1f, "const"}, {0.162f, "halign"}, {0.224f, "m"}},
        {{0.1f, "const"}, {0.162f, "talign"}, {0.224f, "f"}}},
       std::nullopt},
      {"tight columns in two rows",
       {{{0.1f, "10.00"}, {0.162f, "10.10"}}, {{0.1f, "15.00"}, {0.162f, "15.15"}}},
       std::nullopt},
      {"word spaces in line down the rows",
       {{{0.1f, "vertical space between"}, {0.4f, "6pt"}},
        {{0.1f, "vertical space between"}, {0.4f, "2pt"}},
        {{0.1f, "vertical space between"}, {0.4f, "0pt"}}},
       Table{{"vertical space between", "6pt"},
             {"vertical space between", "2pt"},
             {"vertical space between", "0pt"}}},
      {"a loose line of prose over a tight one",
       {{{0.1f, "Bury"}, {0.2f, "the"}, {0.3f, "generalized"}, {0.4f, "fraction"}},
        {{0.1f, "bizarre syntax which is decidedly out"}}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto words = layout_rows(c.rows);
    EXPECT_EQ(table_from_region(words, all_of(words)), c.expected) << c.name;
  }
}

// Cells of several words set with narrow column gaps: every character
// 0.0125 wide, word spaces 0.005 (0.4 characters), and "Smith" ending 0.015
// (1.2 characters, under a cell gap) before "Lead". The columns stand clear
// down all rows, three times as wide as the cells' word spaces.
TEST(TableFromRegion, NarrowColumnGapsBesideWordSpacesSplitCells) {
  // The longest cell of a column decides where the next one starts, so editing these strings moves
  // the boxes. "Alice Smith" is 0.13 wide and puts the second column at 0.1 + 0.13 + 0.015 =
  // 0.245.
  const char* rows[4][3] = {{"Name", "Role", "City"},
                            {"Alice Smith", "Lead engineer", "Berlin"},
                            {"Bob", "QA", "Paris"},
                            {"Chris Lee", "Project lead", "Oslo"}};
  // Emits the words column by column, so "Bob" comes before "Role" in the list. The expected rows
  // can therefore not come from the input order, only from the positions.
  const auto lay_out = [&](float column_gap, float space) {
    // Each column starts column_gap after the widest cell of the one before.
    const auto width = [&](std::string_view cell) {
      const auto spaces = static_cast<float>(std::count(cell.begin(), cell.end(), ' '));
      // Counts each character as 0.0125, then takes back the difference for the narrower spaces.
      // "Alice Smith" gives 11 x 0.0125 - 0.0075 = 0.13, the same as two words of 0.0625 and one
      // space of 0.005.
      return 0.0125f * static_cast<float>(cell.size()) - (0.0125f - space) * spaces;
    };
    std::vector<OcrWordBox> words;
    float x = 0.1f;
    for (int col = 0; col < 3; ++col) {
      float widest = 0;
      for (int row = 0; row < 4; ++row) {
        const float y = 0.1f + 0.03f * static_cast<float>(row);
        float at = x;
        std::string_view cell = rows[row][col];
        widest = std::max(widest, width(cell));
        while (!cell.empty()) {
          const auto end = cell.find(' ');
          const std::string_view word = cell.substr(0, end);
          const float w = 0.0125f * static_cast<float>(word.size());
          words.push_back({std::string(word), NormRect{at, y, at + w, y + 0.015f}});
          at += w + space;
          // The test for npos is what ends the loop: npos + 1 wraps to 0, and substr(0) would
          // return the same last word again without end.
          cell = end == std::string_view::npos ? std::string_view() : cell.substr(end + 1);
        }
      }
      // The exact gap stands only beside the widest cell; shorter cells in the column have more
      // white after them.
      x += widest + column_gap;
    }
    return words;
  };
  const auto words = lay_out(0.015f, 0.005f);
  // Returns a copy of the first box with this exact text. The result of the search is dereferenced
  // unchecked, so the text must be on the page. "Lead" and "lead" are different words here.
  const auto word = [&](std::string_view text) {
    return *std::find_if(words.begin(), words.end(), [&](const auto& w) { return w.text == text; });
  };
  // Confirms the geometry before the result is judged: "Smith" ends at 0.23 and "Lead" starts at
  // 0.245. Summing floats is not exact, hence the tolerance.
  ASSERT_NEAR(word("Lead").rect.x0 - word("Smith").rect.x1, 0.015f, 1e-6f);
  EXPECT_EQ(table_from_region(words, all_of(words)),
            (Table{{"Name", "Role", "City"},
                   {"Alice Smith", "Lead engineer", "Berlin"},
                   {"Bob", "QA", "Paris"},
                   {"Chris Lee", "Project lead", "Oslo"}}));
}

TEST(TableFromRegion, GapOfExactlyOneAndAHalfCharactersSplitsCells) {
  // Every word two characters 0.125 wide (exact binary fractions): a cell
  // gap is 1.5 x 0.0625 = 0.09375, whatever the boxes' height.
  const std::vector<OcrWordBox> words = {
      {"ab", {0.0f, 0.0f, 0.125f, 0.25f}},
      {"cd", {0.21875f, 0.0f, 0.34375f, 0.25f}},  // gap 0.09375
      {"ef", {0.5f, 0.5f, 0.625f, 0.75f}},
      {"gh", {0.6875f, 0.5f, 0.8125f, 0.75f}},  // gap 0.0625
  };
  const auto table = table_from_region(words, all_of(words));
  // Stops the test here on a refusal, since the next line dereferences the optional.
  ASSERT_TRUE(table.has_value());
  // The gap on the limit splits "ab" from "cd"; the gap of one character keeps "ef gh" in one
  // cell, which is expected in the second column with the first left empty.
  EXPECT_EQ(*table, (Table{{"ab", "cd"}, {"", "ef gh"}}));
}

// Columns of prose side by side, their lines of a few words filling the
// column, read one after the other; the cells of a table, however short,
// keep it a table.
TEST(CellsReadAsTable, ColumnsOfProseAreNone) {
  struct Case {
    const char* name;
    Table rows;
    bool table;
  };
  // The contrast lies in the line lengths. The first prose column runs 23, 26, 26, 25, 25
  // characters and ends on a short line of 14, as wrapped text does. The phrases that must stay a
  // table vary freely: 16, 31, 21 and 9 in their second column. A new prose case needs lines that
  // fill their column in the same way.
  const std::vector<Case> cases = {
      {"two columns of prose wrapped at 26 characters",
       {{"The reviewer opened the", "Meanwhile the right column"},
        {"index and searched for the", "talks about something else"},
        {"capacitor that charges the", "entirely, such as the"},
        {"line, then read each page", "weather over the hills and"},
        {"of the result list in the", "the trains that run late."},
        {"order it came.", ""}},
       false},
      {"three columns of prose",
       {{"The first column of the", "The second one reads on", "And the third one ends"},
        {"page opens the text that", "where the first one has", "the text of the page at"},
        {"the others go on with, as", "stopped, down to its foot", "its foot, as the reader"},
        {"a newsletter does it.", "and over to the third.", "expects it to."}},
       false},
      {"a table of names, roles and cities",
       {{"Name", "Role", "City"},
        {"Alice Smith", "Lead engineer", "Berlin"},
        {"Bob", "QA", "Paris"},
        {"Chris Lee", "Project lead", "Oslo"}},
       true},
      {"a table of phrases of lengths that vary row by row",
       {{"Keep a copy of the file", "Save it in place"},
        {"Work on the copy", "Lose the first version for good"},
        {"Tag what you change", "Guess at what changed"},
        {"Ask before you delete it", "Delete it"}},
       true},
      {"a listing of keys beside their types",
       {{"new_key { cell } { width }", "{ dim }"},
        {"new_key { cell } { rowspan }", "{ int }"},
        {"new_key { cell } { halign }", "{ str }"},
        {"new_key { cell } { font }", "{ str }"}},
       true},
      {"options beside their wrapped descriptions",
       {{"-v", "Print each file name as it is read"},
        {"", "from the folders given, one a line"},
        {"-q", "Print nothing but the errors met"},
        {"", "while the files are read"}},
       true},
  };
  for (const Case& c : cases) EXPECT_EQ(cells_read_as_table(c.rows), c.table) << c.name;
}

TEST(TableText, TsvAndHtml) {
  // Tabs and line breaks inside a cell must turn into spaces, or a reader of the TSV would see
  // extra cells or rows.
  EXPECT_EQ(table_to_tsv({{"a\tb\rc"}}), "a b c");
  // The space before the tab is the cell's own newline, replaced. The empty last cell still gets
  // its tab, and no newline follows the last row.
  EXPECT_EQ(table_to_tsv({{"a", "b"}, {"c\n", ""}}), "a\tb\nc \t");
  EXPECT_EQ(table_to_tsv({}), "");
  EXPECT_EQ(table_to_html({{"a<b", "x & y>z"}}),
            "<table><tr><td>a&lt;b</td><td>x &amp; y&gt;z</td></tr></table>");
  // The double quote is escaped, while the single quote and the two-byte UTF-8 character pass
  // through unchanged.
  EXPECT_EQ(table_to_html({{"say \"hi\" 'x' \xC3\xA9"}}),
            "<table><tr><td>say &quot;hi&quot; 'x' \xC3\xA9</td></tr></table>");
  EXPECT_EQ(table_to_html({}), "<table></table>");
}

TEST(TableColumns, SmallNumbersAndMeanChars) {
  // Padding and an empty cell do not stop the first column from counting as small numbers. The
  // accented cell has two characters in four bytes, so the mean tells them apart: by characters 5
  // / 3 gives 1, by bytes 7 / 3 would give 2.
  const Table t = {{" 12 ", "abc"}, {"", "\xC3\xA9\xC3\xA9"}, {"999", ""}};
  EXPECT_TRUE(column_is_small_numbers(t, 0));
  EXPECT_FALSE(column_is_small_numbers(t, 1));
  EXPECT_FALSE(column_is_small_numbers({{"1234"}}, 0));
  EXPECT_EQ(mean_column_chars(t, 1), 1u);  // (3 + 2 + 0) / 3
  // A table without rows has a mean of 0 rather than a division by zero.
  EXPECT_EQ(mean_column_chars({}, 0), 0u);
}

}  // namespace
}  // namespace marl_core::layout
