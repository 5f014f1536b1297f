// A viewer side's selection against the real worker's words of generated
// pages: resolution and its labels, the hit test and the live highlight,
// every copy kind with its clipboard payload and toast, and the search
// text of a selection.

#include "controller/viewer/selection.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "clipboard/clipboard.h"
#include "controller/viewer/selection_image.h"
#include "testing/pdf_fixtures.h"
#include "testing/texlive_docs.h"
#include "testing/viewer_side_fixture.h"

namespace marlpdf::controller::stage {
namespace {

using marl_testing::run_until;

class Selection : public marl_testing::ViewerSideFixture {
 protected:
  // Selects on side 0 and waits for the resolution.
  ui::ViewerSideRecord select(float x0, float y0, float x1, float y1, bool area) {
    on_selection_made(h(), *api_, 0, x0, y0, x1, y1, area);
    EXPECT_EQ(api_->side(0)->selection_label(), QStringLiteral("Reading text…"));
    EXPECT_TRUE(run_until([&] { return api_->side(0)->selection_label() != "Reading text…"; }));
    return api_->side(0)->record();
  }
  // Copies and returns the toast.
  QString copy(const char* kind) {
    const int toasts = api_->toast_serial();
    on_copy_selection(h(), *api_, 0, QString::fromLatin1(kind));
    EXPECT_TRUE(run_until([&] { return api_->toast_serial() != toasts; }));
    return api_->toast_text();
  }
  static std::string clipboard_text() { return clipboard::read_clipboard_text().value_or("?"); }

  std::filesystem::path table_page() {
    marl_testing::DocSpec doc;
    marl_testing::PageSpec page;
    const char* cells[4][3] = {{"Part", "Volts", "Amps"},
                               {"K1", "12", "0.5"},
                               {"K2", "24", "0.25"},
                               {"K3", "48", "0.125"}};
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 3; ++col)
        page.texts.push_back({72.0 + col * 180, 700.0 - row * 20, 12, cells[row][col]});
    doc.pages.push_back(page);
    return marl_testing::write_pdf(home_.library() / "table.pdf", doc);
  }
};

TEST_F(Selection, TextSelectionCopiesItsLines) {
  // No words at hand: the hit test says no. Asked before the page is shown,
  // as the words of a shown page are read behind its frame.
  EXPECT_FALSE(hit_test_selection(h(), 0, 0.15f, 0.087f)) << "no words read yet";
  ASSERT_TRUE(show(request(manual("relay.pdf", "Coil resistance 400 ohm"), 9, 1)));

  // One line: three words, one rectangle equal to their line's box.
  auto r = select(0.05f, 0.087f, 0.9f, 0.087f, false);
  EXPECT_EQ(r.selection_label, "3 words");
  EXPECT_EQ(r.selected_count, 3);
  EXPECT_FALSE(r.area_selection);
  ASSERT_EQ(r.selection_rects.size(), 1u);
  EXPECT_EQ(copy("text"), "Copied text");
  EXPECT_EQ(clipboard_text(), "Relay coil voltage");

  // The words are at hand now: the hit test answers, a quarter of a word's
  // height around it included.
  const ui::HighlightRect line = r.selection_rects[0];
  EXPECT_TRUE(hit_test_selection(h(), 0, line.x + 0.01f, line.y + line.h / 2));
  EXPECT_TRUE(hit_test_selection(h(), 0, line.x + 0.01f, line.y - line.h * 0.2f));
  EXPECT_FALSE(hit_test_selection(h(), 0, line.x + 0.01f, line.y - line.h * 0.6f));
  EXPECT_FALSE(hit_test_selection(h(), 1, line.x + 0.01f, line.y + line.h / 2)) << "side 1";

  // The live highlight: one rectangle per line, two lines.
  on_drag_text_selection(h(), *api_, 0, 0.05f, 0.087f, 0.9f, 0.107f);
  EXPECT_EQ(api_->side(0)->record().selection_rects.size(), 2u);

  // Two lines: joined by "\n".
  r = select(0.05f, 0.087f, 0.9f, 0.107f, false);
  EXPECT_EQ(r.selection_label, "7 words");
  EXPECT_EQ(r.selection_rects.size(), 2u);
  EXPECT_EQ(copy("text"), "Copied text");
  EXPECT_EQ(clipboard_text(), "Relay coil voltage\nCoil resistance 400 ohm");
  EXPECT_EQ(copy("table"), "Copied text") << "no table: plain text";

  // A quote names the file (no stored facts: its stem) and the section.
  ASSERT_TRUE(run_until([&] { return api_->side(0)->has_outline(); }));
  EXPECT_EQ(copy("quote"), "Copied quote with citation");
  EXPECT_EQ(clipboard_text(),
            "“Relay coil voltage Coil resistance 400 ohm” — relay, p. 1, §Basics");

  // Searching for it.
  on_search_for_selection(h(), *api_, 0);
  EXPECT_EQ(api_->query_text(), "Relay coil voltage Coil resistance 400 ohm");
}

TEST_F(Selection, ADragOverNoWordsIsAnArea) {
  ASSERT_TRUE(show(request(manual("blank.pdf", "x"), 9, 1)));
  const auto r = select(0.2f, 0.6f, 0.8f, 0.9f, false);
  EXPECT_TRUE(r.area_selection);
  EXPECT_EQ(r.selection_label, "Area");
  EXPECT_TRUE(r.selection_rects.empty());
  EXPECT_EQ(r.selected_count, 0);
  EXPECT_EQ(copy("text"), "Nothing to copy here");
}

TEST_F(Selection, TheLatestReleaseWinsAndAClearDropsAPendingOne) {
  ASSERT_TRUE(show(request(manual("twice.pdf", "Second line here"), 9, 1)));
  on_selection_made(h(), *api_, 0, 0.05f, 0.087f, 0.9f, 0.087f, false);
  on_selection_made(h(), *api_, 0, 0.05f, 0.087f, 0.9f, 0.107f, false);
  ASSERT_TRUE(run_until([&] { return api_->side(0)->selection_label() != "Reading text…"; }));
  run_until([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(api_->side(0)->selection_label(), "6 words");

  on_selection_made(h(), *api_, 0, 0.05f, 0.087f, 0.9f, 0.087f, false);
  clear_side_selection(h(), *api_, 0);
  run_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(api_->side(0)->selected_count(), 0);
  EXPECT_FALSE(api_->side(0)->has_selection());
  EXPECT_EQ(copy("text"), "Nothing to copy here");
  const int toasts = api_->toast_serial();
  on_float_page(h(), *api_, 0, 10, 10, 100, 100);
  EXPECT_EQ(api_->toast_serial(), toasts + 1);
  EXPECT_EQ(api_->toast_text(), "Nothing to float here");

  // Corners that are all NaN record nothing.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  on_selection_made(h(), *api_, 0, nan, nan, nan, nan, true);
  EXPECT_FALSE(
      h().viewer->with([](const ViewerState& v) { return v.sides[0].selection.has_value(); }));
}

TEST_F(Selection, TablesAreCopiedAndAppended) {
  ASSERT_TRUE(show(request(table_page(), 12, 1)));
  auto r = select(0, 0, 1, 1, true);
  ASSERT_TRUE(r.table_selection) << r.selection_label.toStdString();
  EXPECT_EQ(r.selection_label, "4×3");
  EXPECT_FALSE(r.table_copied);
  EXPECT_EQ(copy("table"), "Copied table — paste into a spreadsheet or document");
  // Four lines of three tab-separated cells (the cells' text is the worker's).
  const std::string tsv = clipboard_text();
  EXPECT_TRUE(tsv.starts_with("Part\tVolts\tAmps\nK1\t")) << tsv;
  EXPECT_EQ(std::count(tsv.begin(), tsv.end(), '\n'), 3) << tsv;
  EXPECT_EQ(std::count(tsv.begin(), tsv.end(), '\t'), 8) << tsv;
  EXPECT_TRUE(api_->side(0)->table_copied());
  EXPECT_TRUE(api_->side(1)->table_copied());
  // The same table again: its header is not repeated.
  EXPECT_EQ(copy("table_append"), "Appended to copied table (7 rows total)");
  // A later selection still offers the append.
  r = select(0, 0, 1, 1, true);
  EXPECT_TRUE(r.table_copied);
}

// A table whose cells hold several words, set as TeX sets one (word spaces
// a third of an em, columns 12 pt apart): the area over it is the table a
// reader sees, three columns, and copies so.
TEST_F(Selection, ATableOfSeveralWordCellsCopiesItsColumns) {
  marl_testing::DocSpec doc;
  marl_testing::PageSpec page;
  const char* cells[4][3] = {
      {"Key Name", "Key Description", "Initial Value"},
      {"headsep", "vertical space between table head and table body", "6pt"},
      {"presep", "vertical space between table head and the above text", "1.5 skip"},
      {"caption", "table caption", "none"}};
  // Helvetica at 10 pt: "Key Name" is 46.7 pt wide, the longest description 236.3 pt.
  const double x[3] = {72, 72 + 46.7 + 12, 72 + 46.7 + 12 + 236.3 + 12};
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 3; ++col)
      page.texts.push_back({x[col], 700.0 - row * 14, 10, cells[row][col]});
  doc.pages.push_back(page);
  ASSERT_TRUE(show(request(marl_testing::write_pdf(home_.library() / "keys.pdf", doc), 12, 1)));
  const auto r = select(0.05f, 0.1f, 0.95f, 0.2f, true);
  ASSERT_TRUE(r.table_selection) << r.selection_label.toStdString();
  EXPECT_EQ(r.selection_label, "4×3");
  EXPECT_EQ(copy("table"), "Copied table — paste into a spreadsheet or document");
  EXPECT_EQ(clipboard_text(),
            "Key Name\tKey Description\tInitial Value\n"
            "headsep\tvertical space between table head and table body\t6pt\n"
            "presep\tvertical space between table head and the above text\t1.5 skip\n"
            "caption\ttable caption\tnone");
}

// A table whose cells hold several words with column gaps only a little
// wider than a character (Helvetica at 15 pt on a page 612 pt wide: the
// median character 0.0125 of the page's width, "Smith" ending 0.015 before
// "Lead"): the columns stand clear down the rows, wider than the cells'
// word spaces, and the area copies as the three columns.
TEST_F(Selection, ATableOfNarrowColumnGapsCopiesItsColumns) {
  marl_testing::DocSpec doc;
  marl_testing::PageSpec page;
  const char* cells[4][3] = {{"Name", "Role", "City"},
                             {"Alice Smith", "Lead engineer", "Berlin"},
                             {"Bob", "QA", "Paris"},
                             {"Chris Lee", "Project lead", "Oslo"}};
  // "Alice Smith" is 75.0 pt wide, "Lead engineer" 95.9 pt; the gaps 9.18 pt.
  const double x[3] = {72, 72 + 75.0 + 9.18, 72 + 75.0 + 9.18 + 95.9 + 9.18};
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 3; ++col)
      page.texts.push_back({x[col], 700.0 - row * 20, 15, cells[row][col]});
  doc.pages.push_back(page);
  ASSERT_TRUE(show(request(marl_testing::write_pdf(home_.library() / "team.pdf", doc), 12, 1)));
  const auto r = select(0.05f, 0.08f, 0.95f, 0.25f, true);
  ASSERT_TRUE(r.table_selection) << r.selection_label.toStdString();
  EXPECT_EQ(r.selection_label, "4×3");
  EXPECT_EQ(copy("table"), "Copied table — paste into a spreadsheet or document");
  EXPECT_EQ(clipboard_text(),
            "Name\tRole\tCity\nAlice Smith\tLead engineer\tBerlin\nBob\tQA\tParis\n"
            "Chris Lee\tProject lead\tOslo");
}

// An area over two columns of prose under a title across both copies the
// title, the left column, then the right, as text and as a quote.
TEST_F(Selection, AnAreaOverTwoColumnsCopiesOneColumnThenTheOther) {
  marl_testing::DocSpec doc;
  marl_testing::PageSpec page;
  page.texts.push_back({72, 720, 12, "Notes on the two columns of this page, read as a reader does", true});
  const char* left[4] = {"The left column opens the page with", "a first paragraph that runs down",
                         "four lines of text, as prose in a", "column of a journal does."};
  const char* right[4] = {"The right column goes on where the", "left one ends, and reads after it,",
                          "from its top down to the foot of", "the page."};
  for (int line = 0; line < 4; ++line) {
    page.texts.push_back({72, 690.0 - line * 14, 10, left[line]});
    page.texts.push_back({320, 690.0 - line * 14, 10, right[line]});
  }
  doc.pages.push_back(page);
  ASSERT_TRUE(show(request(marl_testing::write_pdf(home_.library() / "columns.pdf", doc), 12, 1)));
  const auto r = select(0.05f, 0.05f, 0.95f, 0.2f, true);
  EXPECT_FALSE(r.table_selection) << r.selection_label.toStdString();
  const std::string text =
      "Notes on the two columns of this page, read as a reader does\n"
      "The left column opens the page with\na first paragraph that runs down\n"
      "four lines of text, as prose in a\ncolumn of a journal does.\n"
      "The right column goes on where the\nleft one ends, and reads after it,\n"
      "from its top down to the foot of\nthe page.";
  EXPECT_EQ(copy("text"), "Copied text");
  EXPECT_EQ(clipboard_text(), text);
  EXPECT_EQ(copy("quote"), "Copied quote with citation");
  const std::string quote = clipboard_text();
  EXPECT_NE(quote.find("a reader does The left column opens the page with a first paragraph"),
            std::string::npos)
      << quote;
  EXPECT_NE(quote.find("journal does. The right column goes on"), std::string::npos) << quote;
}

// Columns of narrow lines, a few words each, are no table either: the area
// copies the left column, then the right, as text and as a quote.
TEST_F(Selection, AnAreaOverTwoNarrowColumnsCopiesOneColumnThenTheOther) {
  struct Case {
    int chars;  // the longest line
    std::vector<std::string> left, right;
  };
  const std::vector<Case> cases = {
      {24,
       {"The reviewer opened the", "index and searched for", "the capacitor that",
        "charges the line, then", "read each page of the", "result list in the order",
        "it came, one after", "another."},
       {"Meanwhile the right", "column talks about", "something else entirely,",
        "such as the weather over", "the hills and the trains", "that run late on a wet",
        "Monday morning."}},
      {30,
       {"The reviewer opened the index", "and searched for the capacitor",
        "that charges the line, then", "read each page of the result",
        "list in the order it came, one", "after another."},
       {"Meanwhile the right column", "talks about something else",
        "entirely, such as the weather", "over the hills and the trains",
        "that run late on a wet Monday", "morning."}},
  };
  for (const Case& c : cases) {
    marl_testing::DocSpec doc;
    marl_testing::PageSpec page;
    // Helvetica at 10 pt, some 5 pt a character; the gutter some three characters.
    const double right_x = 72 + 5.2 * c.chars + 14;
    for (std::size_t k = 0; k < c.left.size(); ++k)
      page.texts.push_back({72, 700.0 - 12.0 * static_cast<double>(k), 10, c.left[k]});
    for (std::size_t k = 0; k < c.right.size(); ++k)
      page.texts.push_back({right_x, 700.0 - 12.0 * static_cast<double>(k), 10, c.right[k]});
    doc.pages.push_back(page);
    const std::string name = "narrow" + std::to_string(c.chars) + ".pdf";
    ASSERT_TRUE(show(request(marl_testing::write_pdf(home_.library() / name, doc), 12, 1)));
    const auto r = select(0.05f, 0.05f, 0.95f, 0.25f, true);
    EXPECT_FALSE(r.table_selection) << c.chars << ": " << r.selection_label.toStdString();
    std::string text, flowing;
    for (const auto* column : {&c.left, &c.right})
      for (const std::string& line : *column) {
        text += (text.empty() ? "" : "\n") + line;
        flowing += (flowing.empty() ? "" : " ") + line;
      }
    EXPECT_EQ(copy("text"), "Copied text");
    EXPECT_EQ(clipboard_text(), text) << c.chars;
    EXPECT_EQ(copy("quote"), "Copied quote with citation");
    const std::string quote = clipboard_text();
    EXPECT_NE(quote.find(flowing), std::string::npos) << c.chars << ": " << quote;
  }
}

// What the page shows as one word is copied as one (a ligature read as two
// letters, a number in a typewriter font), and a quote names the section
// of the line it starts on: the line above a heading lies in the section
// before it, though the page's heading starts the next one.
TEST_F(Selection, AQuoteJoinsWordsAndNamesTheSectionOfItsLine) {
  using marl_testing::glyphs_of;
  marl_testing::DocSpec doc;
  doc.pages.push_back(marl_testing::text_page({"Use Long Tables", "A Simple Example"}));
  marl_testing::PageSpec page;
  std::vector<std::string> specifications = glyphs_of("speci");
  specifications.push_back("fi");
  for (const auto& g : glyphs_of("cations")) specifications.push_back(g);
  page.texts.push_back({72, 700, 10, "are outer"});
  page.texts.push_back({.x = 116.5, .y = 700, .size = 10, .glyphs = specifications});
  page.texts.push_back({72, 686, 10, "set to"});
  page.texts.push_back(
      {.x = 102, .y = 686, .size = 10, .text = "1.5\\bigskipamount", .mono = true});
  page.texts.push_back({72, 650, 14, "4.2 Customize Templates", true});
  page.texts.push_back({72, 630, 10, "The template system"});
  doc.pages.push_back(page);
  doc.outline = {{"Use Long Tables",
                  1,
                  false,
                  {{"A Simple Example", 1, false, {}}, {"Customize Templates", 2, false, {}}}}};
  ASSERT_TRUE(show(request(marl_testing::write_pdf(home_.library() / "tables.pdf", doc), 13, 2)));
  ASSERT_TRUE(run_until([&] { return api_->side(0)->has_outline(); }));

  // The two lines above the heading, from the first word to the last.
  auto r = select(0.1f, 92 / 792.0f, 0.5f, 106 / 792.0f, false);
  EXPECT_EQ(r.selection_label, "6 words");
  EXPECT_EQ(copy("text"), "Copied text");
  EXPECT_EQ(clipboard_text(), "are outer specifications\nset to 1.5\\bigskipamount");
  EXPECT_EQ(copy("quote"), "Copied quote with citation");
  EXPECT_EQ(clipboard_text(),
            "“are outer specifications set to 1.5\\bigskipamount” — tables, p. 2, "
            "§Use Long Tables › A Simple Example");

  // The line below the heading lies in its section.
  r = select(0.1f, 161 / 792.0f, 0.5f, 161 / 792.0f, false);
  EXPECT_EQ(r.selection_label, "3 words");
  EXPECT_EQ(copy("quote"), "Copied quote with citation");
  EXPECT_EQ(clipboard_text(),
            "“The template system” — tables, p. 2, §Use Long Tables › Customize Templates");
}

// Page 39 of the tabularray manual, where Debian's texlive-latex-extra-doc
// is installed: Table 4.3 copies as its three columns, and the quote of the
// line above heading 4.2 joins its ligature and names the section it is in.
TEST_F(Selection, TabularrayPage39) {
  const auto pdf = marl_testing::texlive_doc("latex/tabularray/tabularray.pdf");
  if (!pdf) GTEST_SKIP() << "texlive-latex-extra-doc is not installed";
  ASSERT_TRUE(show(request(*pdf, 14, 39)));
  ASSERT_TRUE(run_until([&] { return api_->side(0)->has_outline(); }));

  auto r = select(0.1f, 0.345f, 0.9f, 0.56f, true);
  EXPECT_EQ(r.selection_label, "11×3");
  EXPECT_EQ(copy("table"), "Copied table — paste into a spreadsheet or document");
  const std::string tsv = clipboard_text();
  EXPECT_TRUE(
      tsv.starts_with("Key Name\tKey Description\tInitial Value\n"
                      "headsep\tvertical space between table head and table body\t6pt\n"))
      << tsv;
  EXPECT_NE(tsv.find("\npresep\tvertical space between table head and the above text\t"
                     "1.5\\bigskipamount\n"),
            std::string::npos)
      << tsv;

  // "are outer specifications and should be put in the optional argument of
  // the longtblr environment.", the line below Table 4.2.
  r = select(0.11f, 0.3035f, 0.9f, 0.3035f, false);
  EXPECT_EQ(copy("quote"), "Copied quote with citation");
  const std::string quote = clipboard_text();
  EXPECT_TRUE(quote.starts_with("“are outer specifications and should")) << quote;
  EXPECT_TRUE(quote.ends_with(", p. 39, §Use Long Tables › A Simple Example")) << quote;
}

// Where Debian's TeX documentation is installed: an area over the two lines
// under heading 7.3 of the amsmath manual (page 8), its lower edge through
// the second line, copies every word of both, as text and as a quote; an
// area over Table 2 of the fontsize manual (page 20) copies as a table with
// each number in a column of its own.
TEST_F(Selection, AreasOverTexPages) {
  const auto amsmath = marl_testing::texlive_doc("latex/amsmath/amsmath.pdf");
  const auto fontsize = marl_testing::texlive_doc("latex/fontsize/fontsize.pdf");
  if (!amsmath && !fontsize)
    GTEST_SKIP() << "texlive-latex-base-doc and texlive-latex-extra-doc are not installed";
  if (amsmath) {
    ASSERT_TRUE(show(request(*amsmath, 15, 8)));
    const auto r = select(0.25f, 0.708f, 0.85f, 0.730f, true);
    EXPECT_EQ(r.selection_label, "23 words");
    EXPECT_FALSE(r.table_selection);
    const std::string lines =
        "Bury the generalized fraction primitives \\over, \\atop, etc., because of their\n"
        "bizarre syntax, which is decidedly out of place in a LATEX document.";
    EXPECT_EQ(copy("text"), "Copied text");
    EXPECT_EQ(clipboard_text(), lines);
    EXPECT_EQ(copy("quote"), "Copied quote with citation");
    const std::string quote = clipboard_text();
    EXPECT_TRUE(quote.starts_with("“Bury the generalized fraction primitives")) << quote;
    EXPECT_NE(quote.find("their bizarre syntax, which is decidedly out of place in a LATEX "
                         "document.”"),
              std::string::npos)
        << quote;
  }
  if (fontsize) {
    ASSERT_TRUE(show(request(*fontsize, 16, 20)));
    const auto r = select(0.13f, 0.165f, 0.87f, 0.252f, true);
    EXPECT_EQ(r.selection_label, "5×13");
    EXPECT_EQ(copy("table"), "Copied table — paste into a spreadsheet or document");
    const std::string tsv = clipboard_text();
    EXPECT_TRUE(tsv.starts_with("Normal size\t\t10.00\t10.10\t10.20\t")) << tsv;
    EXPECT_TRUE(tsv.ends_with("\t11.89\t12.00")) << tsv;
  }
}

// Page 1 of LaTeX News 27, where Debian's texlive-latex-base-doc is
// installed: an area over both of its columns copies the left column's
// lines, then the right column's, as the page reads; so does the quote.
TEST_F(Selection, Ltnews27TwoColumns) {
  const auto pdf = marl_testing::texlive_doc("latex/base/ltnews27.pdf");
  if (!pdf) GTEST_SKIP() << "texlive-latex-base-doc is not installed";
  ASSERT_TRUE(show(request(*pdf, 17, 1)));
  const auto r = select(0.05f, 0.425f, 0.95f, 0.565f, true);
  EXPECT_FALSE(r.table_selection) << r.selection_label.toStdString();
  EXPECT_EQ(copy("text"), "Copied text");
  const std::string text = clipboard_text();
  EXPECT_TRUE(text.starts_with("Since before the first releases of")) << text;
  EXPECT_NE(text.find("has\nused a date format in the form"), std::string::npos) << text;
  const auto left_end = text.find("functionally equivalent to\n");
  const auto right_start = text.find("to a default language as described below.");
  const auto right_next = text.find("Discretionary hyphenation");
  ASSERT_NE(left_end, std::string::npos) << text;
  ASSERT_NE(right_start, std::string::npos) << text;
  EXPECT_LT(left_end, right_start) << text;
  EXPECT_LT(right_start, right_next) << text;
  EXPECT_NE(right_next, std::string::npos) << text;
  EXPECT_EQ(copy("quote"), "Copied quote with citation");
  const std::string quote = clipboard_text();
  EXPECT_TRUE(quote.starts_with("“Since before the first releases of")) << quote;
  EXPECT_NE(quote.find("has used a date format"), std::string::npos) << quote;
  // It starts in the left column's section, not in the one whose heading
  // stands higher in the right column.
  EXPECT_TRUE(quote.ends_with("p. 1, \u00a7ISO 8601 Date format")) << quote;
  // An area of the right column alone is in the right column's section.
  select(0.52f, 0.44f, 0.95f, 0.50f, true);
  EXPECT_EQ(copy("quote"), "Copied quote with citation");
  const std::string right = clipboard_text();
  EXPECT_TRUE(right.ends_with("p. 1, \u00a7Discretionary hyphenation")) << right;
}

// Letters drawn as a bare letter and a separate accent glyph (as TeX draws
// "ö" with its old font encodings) copy as the composed letters, from a drag
// and from an area.
TEST_F(Selection, LettersDrawnWithTheirAccentsApartCopyComposed) {
  marl_testing::DocSpec doc;
  doc.pages.push_back(marl_testing::accents_apart_page());
  ASSERT_TRUE(show(request(marl_testing::write_pdf(home_.library() / "accents.pdf", doc), 9, 1)));
  // The first line's baseline lies at 720 pt: 72 pt from the top.
  auto r = select(0.05f, 0.087f, 0.9f, 0.087f, false);
  EXPECT_EQ(r.selection_label, "2 words");
  EXPECT_EQ(copy("text"), "Copied text");
  EXPECT_EQ(clipboard_text(), "Rainer Sch\u00f6pf");
  r = select(0.05f, 0.05f, 0.9f, 0.25f, true);
  EXPECT_EQ(copy("text"), "Copied text");
  EXPECT_EQ(
      clipboard_text(),
      "Rainer Sch\u00f6pf\ngar\u00e7on\nje\u015bli\ncaf\u00e9\nalone \u00a8 and o\u00a8 beside\n"
      "pro\u015bba\nF\u00fcr ausl\u00e4ndische\n\u00fcberpr\u00fcfen");
}

TEST_F(Selection, AnAreaCopiesAsAnImage) {
  ASSERT_TRUE(show(request(manual("picture.pdf", "x"), 9, 1)));
  const auto r = select(0.125f, 0.0625f, 0.625f, 0.1875f, true);
  EXPECT_TRUE(r.area_selection);
  EXPECT_EQ(copy("image"), "Copied image");
  const QImage copied =
      qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData());
  // 0.5 x 612 points = 306 points: 216000 / 306 = 705 dpi, capped at 300.
  EXPECT_EQ(copied.width(), 1276);  // 318.75 .. 1593.75 of 2550, rounded outwards
  EXPECT_EQ(copied.height(), 413);  // 206.25 .. 618.75 of 3300
}

TEST(SelectionImage, PixelsAndResolution) {
  using records = marl_core::records::NormRect;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    records rect;
    QRect pixels;
  };
  const Row rows[] = {
      {{0.25f, 0.5f, 0.5f, 0.75f}, QRect(25, 100, 25, 50)},
      {{0.3f, 0.3f, 0.3f, 0.3f}, QRect(30, 60, 1, 1)},       // zero size: one pixel
      {{1, 1, 1, 1}, QRect(99, 199, 1, 1)},                  // the last column and row
      {{-0.5f, nan, 0.125f, 0.125f}, QRect(0, 0, 13, 25)},   // before the page, NaN: from 0
      {{0.101f, 0.0f, 0.109f, 1.0f}, QRect(10, 0, 1, 200)},  // edges rounded outwards
  };
  for (const Row& row : rows) EXPECT_EQ(selection_pixels(100, 200, row.rect), row.pixels);

  EXPECT_FLOAT_EQ(selection_image_dpi({0, 0, 600.0f / 612, 0.1f}, 612, 792), 300);
  EXPECT_FLOAT_EQ(selection_image_dpi({0, 0, 1, 0.1f}, 1200, 792), 180);
  EXPECT_FLOAT_EQ(selection_image_dpi({nan, nan, nan, nan}, 612, 792), 300);
}

TEST(SelectionSearchText, CutsAtEightyCharacters) {
  std::string sentence;
  while (sentence.size() < 200) sentence += "relay coil ";
  const std::string cut = selection_search_text(sentence);
  EXPECT_LE(cut.size(), 80u);
  EXPECT_EQ(sentence.substr(0, cut.size()), cut);
  EXPECT_EQ(sentence[cut.size()], ' ') << "cut before a space";

  EXPECT_EQ(selection_search_text(std::string(100, 'x')), std::string(80, 'x'));
  std::string nine_words;  // the 80th character ends the ninth word
  for (int i = 0; i < 12; ++i) nine_words += "abcdefgh ";
  EXPECT_EQ(selection_search_text(nine_words), nine_words.substr(0, 80)) << "a whole last word is kept";
  EXPECT_EQ(selection_search_text("  two\n  words "), "two words");

  std::string umlauts;
  for (int i = 0; i < 100; ++i) umlauts += "ü";
  const std::string cut_umlauts = selection_search_text(umlauts);
  EXPECT_EQ(cut_umlauts.size(), 160u) << "80 characters of two bytes, never half of one";
}

}  // namespace
}  // namespace marlpdf::controller::stage
