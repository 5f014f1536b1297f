#include "worker/pdf_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "layout/table.h"
#include "layout/word_text.h"
#include "testing/pdf_fixtures.h"
#include "testing/temp_dir.h"
#include "testing/texlive_docs.h"
#include "worker/pdf_test_env.h"

namespace marl_core::worker {
namespace {

using marl_testing::DocSpec;
using marl_testing::PageSpec;
using marl_testing::TextRun;

std::vector<records::OcrWordBox> words_of(const PageSpec& page) {
  marl_testing::TempDir dir;
  DocSpec desc;
  desc.pages.push_back(page);
  auto path = marl_testing::write_pdf(dir / "words.pdf", desc);
  auto doc = testing::open_test_pdf(path);
  auto p = PdfPage::load(doc, 0);
  EXPECT_TRUE(p);
  auto words = extract_page_words(*p);
  EXPECT_TRUE(words.has_value());
  return words.value_or(std::vector<records::OcrWordBox>{});
}

std::vector<std::string> texts(const std::vector<records::OcrWordBox>& words) {
  std::vector<std::string> out;
  for (const auto& w : words) out.push_back(w.text);
  return out;
}

TEST(ExtractPageWords, GivesEachWordWithItsBoxAsFractionsOfThePage) {
  auto words = words_of(marl_testing::text_page({"Hello world", "Second line"}));
  ASSERT_EQ(texts(words), (std::vector<std::string>{"Hello", "world", "Second", "line"}));
  // "Hello" starts at x = 72 pt on a 612 pt wide page; its baseline is at
  // 720 pt from the bottom of a 792 pt page, 72 pt from the top.
  const records::NormRect& hello = words[0].rect;
  EXPECT_NEAR(hello.x0, 72.0 / 612, 0.01);
  EXPECT_NEAR(hello.y1, 72.0 / 792, 0.01);
  EXPECT_LT(hello.y0, hello.y1);
  EXPECT_LT(hello.x1, words[1].rect.x0);
  // The second line lies 16 pt lower.
  EXPECT_NEAR(words[2].rect.y1 - hello.y1, 16.0 / 792, 0.01);
  for (const auto& w : words) {
    EXPECT_LE(w.rect.x0, w.rect.x1);
    EXPECT_LE(w.rect.y0, w.rect.y1);
    EXPECT_GE(w.rect.x0, 0.0f);
    EXPECT_LE(w.rect.x1, 1.0f);
  }
}

struct SplitCase {
  const char* name;
  std::vector<TextRun> runs;
  std::vector<std::string> expected;
};

TEST(ExtractPageWords, SplitsRunsByGapAndBaselineMeasuredAgainstTheLineHeight) {
  // Helvetica "abc" at 12 pt is 19.344 pt wide.
  const double end_abc = 72 + 19.344;
  const SplitCase cases[] = {
      {"touching runs form one word", {{72, 700, 12, "abc"}, {end_abc + 0.5, 700, 12, "def"}}, {"abcdef"}},
      {"a wide gap starts a new word", {{72, 700, 12, "abc"}, {end_abc + 12, 700, 12, "def"}}, {"abc", "def"}},
      {"a raised superscript starts a new word", {{72, 700, 12, "x"}, {72 + 6.0, 707, 7, "2"}}, {"x", "2"}},
      {"white space always ends a word", {{72, 700, 12, "one two  three"}}, {"one", "two", "three"}},
      // Helvetica "minus" at 5 pt is 13.335 pt wide, "1" at 10.5 pt 5.838 pt:
      // a gap of 1 pt is small against the larger text, yet a word space
      // for the smaller.
      {"larger text after a small gap starts a new word",
       {{72, 700, 5, "minus"}, {72 + 13.335 + 1, 700, 10.5, "1"}},
       {"minus", "1"}},
      {"smaller text after a small gap starts a new word",
       {{72, 700, 10.5, "1"}, {72 + 5.838 + 1, 700, 5, "pt"}},
       {"1", "pt"}},
      // "H" at 10 pt is 7.22 pt wide, "2" at 7 pt 3.892 pt; the half point
      // after the lowered "2" is the space TeX sets after a subscript.
      {"a subscript and the letters around it make one word",
       {{72, 700, 10, "H"}, {72 + 7.22, 698.5, 7, "2"}, {72 + 7.22 + 3.892 + 0.5, 700, 10, "O"}},
       {"H2O"}},
      {"letters of two sizes that touch make one word",
       {{72, 700, 10, "N"}, {72 + 7.22, 700, 7, "ASA"}},
       {"NASA"}},
      // Their ink lies high on the line, yet they stand on it.
      {"apostrophes and quotation marks stay in their words",
       {{72, 700, 12, "l\u2019option d\u2019une \u201Cship\u201D I\u2019m \u2018vielleicht\u2019:"}},
       {"l\u2019option", "d\u2019une", "\u201Cship\u201D", "I\u2019m", "\u2018vielleicht\u2019:"}},
  };
  for (const auto& c : cases) {
    PageSpec page;
    page.texts = c.runs;
    EXPECT_EQ(texts(words_of(page)), c.expected) << c.name;
  }
}

// A generated contents page as LaTeX sets one: entries at two indents, dot
// leaders, page numbers set flush right. The words come from PDFium's tight
// glyph boxes, so the dots (most of the boxes), the digits and the words
// with and without ascenders or descenders all differ in height and centre.
struct ContentsEntry {
  double indent;
  std::string title;
  std::string number;
};
const std::vector<ContentsEntry> kContents = {
    {0, "1 Preface for those upgrading", "2"}, {12, "Key commands for", "5"},
    {12, "Use of the commands", "5"},          {0, "2 How to change language", "7"},
    {12, "Typography", "9"},                   {0, "3 Index", "8"},
};
const std::string kLeader = [] {
  std::string dots;
  for (int i = 0; i < 36; ++i) dots += i ? " ." : ".";
  return dots;
}();

PageSpec contents_page() {
  PageSpec page;
  double y = 700;
  for (const ContentsEntry& e : kContents) {
    page.texts.push_back({72 + e.indent, y, 11, e.title});
    page.texts.push_back({300, y, 11, kLeader});
    // Helvetica digits are 0.556 em wide: flush right at 540 pt.
    page.texts.push_back({540 - 0.556 * 11 * static_cast<double>(e.number.size()), y, 11, e.number});
    y -= 13.6;
  }
  return page;
}

std::string contents_line(const ContentsEntry& e) { return e.title + " " + kLeader + " " + e.number; }

TEST(ExtractPageWords, AContentsPageCopiesLineByLine) {
  const auto words = words_of(contents_page());
  ASSERT_FALSE(words.empty());
  std::vector<std::size_t> all(words.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  std::string whole;
  for (const ContentsEntry& e : kContents) whole += (whole.empty() ? "" : "\n") + contents_line(e);
  EXPECT_EQ(layout::region_text_lines(words, all), whole);

  // A drag from the start of the second entry to the end of the fourth
  // copies those three lines, in order.
  const auto find = [&](std::string_view text, std::size_t from) {
    for (std::size_t i = from; i < words.size(); ++i)
      if (words[i].text == text) return i;
    ADD_FAILURE() << text;
    return std::size_t{0};
  };
  const records::NormRect& key = words[find("Key", 0)].rect;
  const records::NormRect& seven = words[find("7", 0)].rect;
  const auto selected = layout::select_words_between_points(
      words, {key.x0 + 0.001f, (key.y0 + key.y1) / 2}, {seven.x1 - 0.001f, (seven.y0 + seven.y1) / 2});
  EXPECT_EQ(layout::region_text_lines(words, selected),
            contents_line(kContents[1]) + "\n" + contents_line(kContents[2]) + "\n" +
                contents_line(kContents[3]));
}

// An area drawn over a generated table gives the table a reader sees: its
// columns, each cell's words together, as TeX sets one (cells of several
// words, a word space of a third of an em, columns 12 pt apart at 10 pt),
// on pages of either orientation and in a typewriter font.
TEST(ExtractPageWords, AnAreaOverATableGivesItsColumns) {
  const layout::Table rows = {
      {"Key Name", "Key Description", "Initial Value"},
      {"headsep", "vertical space between table head and table body", "6pt"},
      {"presep", "vertical space between table head and the above text", "1.5\\bigskipamount"},
      {"remark{<name>}", "table remark with <name> as tag", "none"},
      {"caption", "table caption", "none at all"},
  };
  const struct {
    const char* name;
    double width, height;
    bool mono;
    double gap;  // points between the widest cell of a column and the next column
  } cases[] = {
      {"portrait", 612, 792, false, 12},
      {"landscape", 792, 612, false, 12},
      {"wide columns", 612, 792, false, 40},
      {"typewriter", 792, 612, true, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Columns at x; each is placed `gap` after the widest cell before it, as
    // measured on a first layout with the columns far apart.
    const auto layout_at = [&](const std::vector<double>& x) {
      PageSpec page;
      page.width = c.width;
      page.height = c.height;
      page.texts.push_back(
          {72, c.height - 60, 10, "Table 4.3: Outer Specifications for Table Heads"});
      double y = c.height - 90;
      for (const auto& row : rows) {
        for (std::size_t k = 0; k < row.size(); ++k)
          page.texts.push_back({.x = x[k], .y = y, .size = 10, .text = row[k], .mono = c.mono});
        y -= 14;
      }
      page.texts.push_back(
          {72, y - 20, 10, "If you write entry=none, no entry is added to the list."});
      return page;
    };
    const std::vector<double> roomy = {72, 200, 600};
    const auto first = words_of(layout_at(roomy));
    std::vector<double> x = roomy;
    for (std::size_t k = 1; k < x.size(); ++k) {
      double width = 0;  // of the widest cell of column k - 1
      for (const auto& w : first)
        if (w.rect.x0 * c.width >= roomy[k - 1] - 1 && w.rect.x0 * c.width < roomy[k] - 1)
          width = std::max(width, w.rect.x1 * c.width - roomy[k - 1]);
      x[k] = x[k - 1] + width + c.gap;
    }
    const auto words = words_of(layout_at(x));
    // The area from just above the first row to just below the last.
    const records::NormRect area{0.05f, static_cast<float>(80 / c.height), 0.98f,
                                 static_cast<float>((90 + 14 * rows.size() - 4) / c.height)};
    const auto table = layout::table_from_region(words, layout::words_in_rect(words, area));
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(*table, rows);
  }
}

// An area over generated lines copies every word of them, though its lower
// edge passes between the centres of the last line's tight word boxes (words
// hanging below the baseline sit lower than "a" or "in"), and offers a table
// only for a table: prose, ragged or justified with a loose line, is none; a
// table of numbers set a little over a word space apart keeps its columns.
TEST(ExtractPageWords, AnAreaHoldsEveryWordOfItsLinesAndOnlyTablesAreTables) {
  using Row = std::vector<std::string>;
  const struct {
    const char* name;
    std::vector<Row> lines;           // runs of a line, each starting where the last ends
    double loose;                     // points added to every word space of the first line
    std::vector<double> right_edges;  // when set, runs 2.. are set flush right there
    std::optional<layout::Table> table;
  } cases[] = {
      {"prose",
       {{"Bury the generalized fraction primitives, because of their"},
        {"bizarre syntax, which is decidedly out of place in a document."}},
       0,
       {},
       std::nullopt},
      {"justified prose with a loose line",
       {{"Bury the generalized fraction primitives"},
        {"bizarre syntax, which is decidedly out of place in a document."}},
       5,
       {},
       std::nullopt},
      {"a tight table of numbers",
       {{"Normal size", "10.00", "10.10", "10.20", "10.30"},
        {"\\parindent", "15.00", "15.15", "15.30", "15.45"},
        {"\\smallskipamount", "2.73", "2.75", "2.78", "2.81"},
        {"\\medskipamount", "5.45", "5.51", "5.56", "5.62"},
        {"\\bigskipamount", "10.91", "11.02", "11.13", "11.24"}},
       0,
       // Helvetica's digits are 5.56 points wide at 10 points, its full stop
       // 2.78: the widest numbers are 25.02 points, 4.5 points apart.
       {200, 229.52, 259.04, 288.56},
       layout::Table{{"Normal size", "10.00", "10.10", "10.20", "10.30"},
                     {"\\parindent", "15.00", "15.15", "15.30", "15.45"},
                     {"\\smallskipamount", "2.73", "2.75", "2.78", "2.81"},
                     {"\\medskipamount", "5.45", "5.51", "5.56", "5.62"},
                     {"\\bigskipamount", "10.91", "11.02", "11.13", "11.24"}}},
  };
  const auto advance = [](const std::string& number) {
    double width = 0;
    for (char ch : number) width += ch == '.' ? 2.78 : 5.56;
    return width;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PageSpec page;
    double y = 700;
    for (std::size_t l = 0; l < c.lines.size(); ++l, y -= 12) {
      const Row& runs = c.lines[l];
      if (!c.right_edges.empty()) {
        page.texts.push_back({72, y, 10, runs[0]});
        for (std::size_t k = 1; k < runs.size(); ++k)
          page.texts.push_back({c.right_edges[k - 1] - advance(runs[k]), y, 10, runs[k]});
      } else if (l == 0 && c.loose > 0) {
        // Each word moved right by `loose` points for every space before it.
        const auto set = words_of(PageSpec{.texts = {{72, y, 10, runs[0]}}});
        for (std::size_t k = 0; k < set.size(); ++k)
          page.texts.push_back({72 + (set[k].rect.x0 - set[0].rect.x0) * page.width +
                                    static_cast<double>(k) * c.loose,
                                y, 10, set[k].text});
      } else {
        page.texts.push_back({72, y, 10, runs[0]});
      }
    }
    const auto words = words_of(page);
    std::vector<std::size_t> all(words.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    const auto lines = layout::group_words_into_lines(words, all);
    ASSERT_EQ(lines.size(), c.lines.size());
    // The lower edge halfway between the highest and lowest centre of the
    // last line, or under it when they are all alike.
    float low = 1, high = 0, bottom = 0, top = 1;
    for (std::size_t i : lines.back()) {
      low = std::min(low, (words[i].rect.y0 + words[i].rect.y1) / 2);
      high = std::max(high, (words[i].rect.y0 + words[i].rect.y1) / 2);
      bottom = std::max(bottom, words[i].rect.y1);
    }
    for (std::size_t i : lines.front()) top = std::min(top, words[i].rect.y0);
    const records::NormRect area{0.05f, top - 0.002f, 0.95f,
                                 high > low ? (low + high) / 2 : bottom + 0.002f};
    const auto held = layout::words_in_area(words, area);
    EXPECT_EQ(layout::region_text_lines(words, held), layout::region_text_lines(words, all));
    EXPECT_EQ(layout::table_from_region(words, held), c.table);
  }
}

// Page 39 of the tabularray manual (Debian's texlive-latex-extra-doc), where
// the package is installed: its words are those the page shows, and areas
// over its two tables give their three columns.
TEST(ExtractPageWords, TabularrayPage39) {
  const auto pdf = marl_testing::texlive_doc("latex/tabularray/tabularray.pdf");
  if (!pdf) GTEST_SKIP() << "texlive-latex-extra-doc is not installed";
  auto doc = testing::open_test_pdf(*pdf);
  auto page = PdfPage::load(doc, 38);
  ASSERT_TRUE(page);
  const auto words = extract_page_words(*page).value_or(std::vector<records::OcrWordBox>{});
  const auto all = texts(words);
  const auto count = [&](std::string_view w) { return std::count(all.begin(), all.end(), w); };
  EXPECT_EQ(count("1.5\\bigskipamount"), 2);
  EXPECT_EQ(count("specifications"), 2);
  EXPECT_EQ(count("specif") + count("ications") + count("."), 0);

  const struct {
    const char* name;
    records::NormRect area;
    std::size_t rows;
    std::vector<std::string> second_row;
  } tables[] = {
      {"Table 4.2",
       {0.1f, 0.19f, 0.9f, 0.26f},
       3,
       {"rowhead", "number of the first rows of the table appear in every page", "0"}},
      {"Table 4.3",
       {0.1f, 0.345f, 0.9f, 0.56f},
       11,
       {"headsep", "vertical space between table head and table body", "6pt"}},
  };
  for (const auto& t : tables) {
    SCOPED_TRACE(t.name);
    const auto table = layout::table_from_region(words, layout::words_in_rect(words, t.area));
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->size(), t.rows);
    for (const auto& row : *table) EXPECT_EQ(row.size(), 3u);
    ASSERT_GE(table->size(), 2u);
    EXPECT_EQ((*table)[0],
              (std::vector<std::string>{"Key Name", "Key Description", "Initial Value"}));
    EXPECT_EQ((*table)[1], t.second_row);
  }
}

// Where Debian's TeX documentation is installed: an area over the two lines
// under heading 7.3 of the amsmath manual (page 8), its lower edge through
// the second line, holds every word of them and is no table; an area over
// Table 2 of the fontsize manual (page 20), a tight table of numbers, gives
// each number a column of its own in every row.
TEST(ExtractPageWords, AreasOverTexPages) {
  const auto words_on = [](const std::filesystem::path& pdf, int page_number) {
    auto doc = testing::open_test_pdf(pdf);
    auto page = PdfPage::load(doc, page_number - 1);
    EXPECT_TRUE(page);
    if (!page) return std::vector<records::OcrWordBox>{};
    return extract_page_words(*page).value_or(std::vector<records::OcrWordBox>{});
  };
  const auto amsmath = marl_testing::texlive_doc("latex/amsmath/amsmath.pdf");
  const auto fontsize = marl_testing::texlive_doc("latex/fontsize/fontsize.pdf");
  if (!amsmath && !fontsize)
    GTEST_SKIP() << "texlive-latex-base-doc and texlive-latex-extra-doc are not installed";
  if (amsmath) {
    const auto words = words_on(*amsmath, 8);
    const auto held = layout::words_in_area(words, {0.25f, 0.708f, 0.85f, 0.730f});
    EXPECT_EQ(layout::region_text_lines(words, held),
              "Bury the generalized fraction primitives \\over, \\atop, etc., because of their\n"
              "bizarre syntax, which is decidedly out of place in a LATEX document.");
    EXPECT_EQ(layout::table_from_region(words, held), std::nullopt);
  }
  if (fontsize) {
    const auto words = words_on(*fontsize, 20);
    const auto table = layout::table_from_region(
        words, layout::words_in_area(words, {0.13f, 0.165f, 0.87f, 0.252f}));
    ASSERT_TRUE(table.has_value());
    ASSERT_EQ(table->size(), 5u);
    // The label, the stacked "( plus minus 1 pt)" of the skips, eleven numbers.
    const std::vector<std::string> firsts = {"10.00", "15.00", "2.73", "5.45", "10.91"};
    const std::vector<std::string> lasts = {"11.00", "16.50", "3.00", "6.00", "12.00"};
    for (std::size_t r = 0; r < table->size(); ++r) {
      SCOPED_TRACE(r);
      const auto& row = (*table)[r];
      ASSERT_EQ(row.size(), 13u);
      EXPECT_EQ(row[1].empty(), r < 2);
      EXPECT_EQ(row[2], firsts[r]);
      EXPECT_EQ(row[12], lasts[r]);
    }
    EXPECT_EQ((*table)[0][0], "Normal size");
    EXPECT_EQ((*table)[0][3], "10.10");
    // The small "minus" is a word of its own before the larger "1".
    const auto all = texts(words);
    EXPECT_EQ(std::count(all.begin(), all.end(), "minus"), 3);
    EXPECT_EQ(std::count(all.begin(), all.end(), "minus1"), 0);
  }
}

// A word hyphenated at a line end is one word, without the hyphen, held by
// the box of its first part.
// A copy of minitoc-fr's page 29 (where texlive-latex-extra-doc is
// installed), all of it selected, reads as the page: no space where an
// apostrophe or a quotation mark touches its word.
TEST(ExtractPageWords, ACopyHasNoSpaceWhereQuotesTouchTheirWords) {
  const auto pdf = marl_testing::texlive_doc("latex/minitoc/minitoc-fr.pdf");
  if (!pdf) GTEST_SKIP() << "texlive-latex-extra-doc is not installed";
  auto doc = testing::open_test_pdf(*pdf);
  auto page = PdfPage::load(doc, 28);
  ASSERT_TRUE(page);
  auto words = extract_page_words(*page);
  ASSERT_TRUE(words) << words.error();
  std::vector<std::size_t> all(words->size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  const std::string copy = layout::region_text_lines(*words, all);
  for (const char* phrase : {"l\u2019option", "d\u2019une", "n\u2019importe", "\u201Cship\u201D"}) {
    EXPECT_NE(copy.find(phrase), std::string::npos) << phrase << "\n" << copy;
  }
  for (const char* apart : {" \u2019 ", "\u201C ", " \u201D"}) {
    EXPECT_EQ(copy.find(apart), std::string::npos) << apart << "\n" << copy;
  }
}

TEST(ExtractPageWords, AWordHyphenatedAtTheLineEndIsOneWord) {
  auto words = words_of(marl_testing::text_page({"the docu-", "mentation is", "a well- made case"}));
  EXPECT_EQ(texts(words),
            (std::vector<std::string>{"the", "documentation", "is", "a", "well-", "made", "case"}));
  ASSERT_GE(words.size(), 3u);
  EXPECT_NEAR(words[1].rect.y1, words[0].rect.y1, 0.005);  // on the first line
  // A capital or a digit after the line end: two words, the first keeping
  // its hyphen.
  EXPECT_EQ(texts(words_of(marl_testing::text_page({"a well-", "Known case", "pages 1-", "2 on"}))),
            (std::vector<std::string>{"a", "well-", "Known", "case", "pages", "1-", "2", "on"}));
}

TEST(ExtractPageWords, StopsAt6000Words) {
  PageSpec page;
  page.height = 1400;
  page.width = 1000;
  int n = 0;
  for (int line = 0; line < 330; ++line) {
    std::string text;
    for (int i = 0; i < 20; ++i) text += "w" + std::to_string(++n) + " ";
    page.texts.push_back(TextRun{10, 1390 - line * 4.0, 3, text});
  }
  auto words = words_of(page);
  ASSERT_EQ(words.size(), kMaxPageWords);
  EXPECT_EQ(words.front().text, "w1");
}

TEST(ExtractPageWords, ARotatedPageGivesBoxesAsDisplayed) {
  PageSpec page = marl_testing::text_page({"Rotated"});
  page.rotate = 90;
  auto words = words_of(page);
  ASSERT_EQ(texts(words), std::vector<std::string>{"Rotated"});
  // Turned a quarter clockwise, the line runs down the right-hand side.
  const records::NormRect& r = words[0].rect;
  EXPECT_GT(r.x0, 0.8f);
  EXPECT_GT(r.y1 - r.y0, r.x1 - r.x0);
}

TEST(ExtractPageWords, AnEmptyPageHasNoWords) { EXPECT_TRUE(words_of(PageSpec{}).empty()); }

// Characters beyond U+FFFF reach PDFium's text page as two UTF-16 halves at
// two indices; a word holds the character, once. C1 controls end a word like
// the C0 ones, and half of a pair alone is no character.
TEST(ExtractPageWords, ReadsEveryCharacterAFontMapsTo) {
  using marl_testing::glyphs_of;
  const struct {
    const char* name;
    std::vector<std::string> glyphs;
    std::vector<std::string> words;
  } cases[] = {
      {"a digit and a mathematical italic letter", glyphs_of("2\U0001D700"), {"2\U0001D700"}},
      {"letters of the mathematical plane, a sign and an emoji",
       glyphs_of("\U0001D44E\u2260\U0001D400\U0001F600"),
       {"\U0001D44E\u2260\U0001D400\U0001F600"}},
      {"a rare ideograph", glyphs_of("\u6F22\U0002000B"), {"\u6F22\U0002000B"}},
      {"a C1 control between words", glyphs_of("ab\u0088cd\u0085ef"), {"ab", "cd", "ef"}},
      {"half of a pair alone", {"a", "\xED\xA0\xB5", "b"}, {"a", "b"}},
  };
  for (const auto& c : cases) {
    PageSpec page;
    page.texts.push_back({.x = 72, .y = 700, .size = 12, .glyphs = c.glyphs});
    EXPECT_EQ(texts(words_of(page)), c.words) << c.name;
  }
}

// What the page shows as one word is one word: the glyphs of a ligature (a
// font that reads one glyph as "fi" gives PDFium two characters with the
// glyph's box) and a number in a typewriter font, whose narrow glyphs (the
// full stop) stand far inside their wide cells. Words the font spaces apart
// stay apart.
TEST(ExtractPageWords, TheGlyphsOfOneWordMakeOneWord) {
  using marl_testing::glyphs_of;
  std::vector<std::string> ligature = glyphs_of("speci");
  ligature.push_back("fi");
  for (const auto& g : glyphs_of("cations")) ligature.push_back(g);
  const SplitCase cases[] = {
      {"a ligature inside a word",
       {{.x = 72, .y = 700, .size = 10, .glyphs = ligature}},
       {"specifications"}},
      {"a number in a typewriter font",
       {{.x = 72, .y = 700, .size = 10, .text = "1.5\\bigskipamount", .mono = true}},
       {"1.5\\bigskipamount"}},
      {"a typewriter line keeps its spaces",
       {{.x = 72, .y = 700, .size = 10, .text = "vertical 1.5 x", .mono = true}},
       {"vertical", "1.5", "x"}},
      {"typewriter runs a space apart",
       // Courier's cell is 0.6 em: the second run starts one empty cell on.
       {{.x = 72, .y = 700, .size = 10, .text = "keys", .mono = true},
        {.x = 72 + 5 * 6.0, .y = 700, .size = 10, .text = "=1", .mono = true}},
       {"keys", "=1"}},
  };
  for (const auto& c : cases) {
    PageSpec page;
    page.texts = c.runs;
    EXPECT_EQ(texts(words_of(page)), c.expected) << c.name;
  }
}

// A Japanese font the PDF does not embed (pLaTeX's Ryumin-Light): without
// its outlines PDFium gives its glyphs boxes without height, so each is
// boxed by its advance cell and the words stand on their line as drawn.
// Where a font of this system stands in, PDFium measures its outlines and
// the word has their tight box, which lies within the cells.
TEST(ExtractPageWords, GlyphsWithoutOutlinesAreBoxedByTheirCells) {
  PageSpec page;
  page.texts.push_back({.x = 100, .y = 700, .size = 14, .text = "\u6570\u5F0F", .japanese = true});
  page.texts.push_back({.x = 72, .y = 660, .size = 14, .text = "Latin"});
  const auto words = words_of(page);
  ASSERT_EQ(texts(words), (std::vector<std::string>{"\u6570\u5F0F", "Latin"}));
  const records::NormRect& r = words[0].rect;
  EXPECT_NEAR(r.x0, 100 / 612.0, 0.002);
  EXPECT_NEAR(r.x1, 128 / 612.0, 0.002) << "two cells of 14 pt";
  EXPECT_GT(r.y1 - r.y0, 10 / 792.0) << "about the font's ascent and descent";
  const double baseline = 92 / 792.0;
  const double descent = 241 * 14 / 1000.0 / 792;
  marl_testing::TempDir dir;
  DocSpec desc;
  desc.pages.push_back(page);
  auto doc = testing::open_test_pdf(marl_testing::write_pdf(dir / "outline.pdf", desc));
  auto p = PdfPage::load(doc, 0);
  ASSERT_TRUE(p);
  if (testing::glyph_has_outline(*p, 0)) {
    EXPECT_GE(r.y1, baseline - 0.002) << "down to the glyphs' feet";
    EXPECT_LE(r.y1, baseline + descent + 0.002);
  } else {
    EXPECT_NEAR(r.y1, baseline + descent, 0.002) << "down to the descent";
  }
}

// Both halves of a pair carry the character's box: the word's box is the
// glyph's, as wide as the same glyph drawn for a letter of the first plane.
TEST(ExtractPageWords, ACharacterBeyondTheFirstPlaneHasItsGlyphsBox) {
  PageSpec page;
  // The first glyph of the mapped font is drawn with the shape of "A".
  page.texts.push_back({.x = 72, .y = 700, .size = 24, .glyphs = {"\U0001D400"}});
  page.texts.push_back({72, 600, 24, "A"});
  const auto words = words_of(page);
  ASSERT_EQ(texts(words), (std::vector<std::string>{"\U0001D400", "A"}));
  EXPECT_FLOAT_EQ(words[0].rect.x0, words[1].rect.x0);
  EXPECT_FLOAT_EQ(words[0].rect.x1, words[1].rect.x1);
  EXPECT_NEAR(words[0].rect.y1 - words[0].rect.y0, words[1].rect.y1 - words[1].rect.y0, 1e-6);
}

}  // namespace
}  // namespace marl_core::worker
