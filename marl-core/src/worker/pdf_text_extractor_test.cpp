#include "worker/pdf_text_extractor.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/pdf_fixtures.h"
#include "testing/temp_dir.h"
#include "testing/texlive_docs.h"
#include "text/unicode.h"
#include "worker/accented_letters.h"
#include "worker/extract.h"
#include "worker/pdf_test_env.h"

namespace marl_core::worker {
namespace {

using marl_testing::DocSpec;
using marl_testing::PageSpec;
using marl_testing::TextRun;

std::shared_ptr<const std::vector<std::uint8_t>> bytes_of(const std::string& s) {
  return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

std::expected<ExtractorResult, ExtractorError> extract(const DocSpec& desc) {
  return extract_pdf_text(testing::pdfium(), bytes_of(marl_testing::make_pdf(desc)));
}

ExtractorResult extract_ok(const DocSpec& desc) {
  auto r = extract(desc);
  EXPECT_TRUE(r) << (r ? "" : r.error().message);
  return r.value_or(ExtractorResult{});
}

DocSpec one_page(PageSpec page) {
  DocSpec desc;
  desc.pages.push_back(std::move(page));
  return desc;
}

TEST(ExtractPdfText, GivesPageTextsInOrderWithoutLabelsForPlainText) {
  DocSpec desc;
  desc.pages.push_back(marl_testing::text_page({"First page, first line.", "First page, second line."}));
  desc.pages.push_back(marl_testing::text_page({"Second page."}));
  auto r = extract_ok(desc);
  ASSERT_EQ(r.pages.size(), 2u);
  EXPECT_EQ(r.pages[0].index, 0u);
  EXPECT_EQ(r.pages[0].text, "First page, first line.\nFirst page, second line.");
  EXPECT_EQ(r.pages[1].text, "Second page.");
  EXPECT_FALSE(r.pages[0].needs_ocr);
  EXPECT_TRUE(r.labels.empty());
}

TEST(ExtractPdfText, MarksHeadingsByTheirSizeAgainstTheBodyText) {
  PageSpec page;
  page.texts = {
      {72, 740, 26, "Motor Driver"},
      {72, 700, 16, "Electrical characteristics"},
      {72, 680, 10, "The supply voltage ranges from 4.5 V to 36 V at room temperature."},
      {72, 666, 10, "The output stage delivers up to 2 A per channel continuously."},
      {72, 652, 10, "Thermal shutdown protects the device against overheating."},
      {72, 630, 12.5, "Package options"},
  };
  auto r = extract_ok(one_page(page));
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_EQ(r.pages[0].text,
            "# Motor Driver\n\n"
            "## Electrical characteristics\n\n"
            "The supply voltage ranges from 4.5 V to 36 V at room temperature.\n"
            "The output stage delivers up to 2 A per channel continuously.\n"
            "Thermal shutdown protects the device against overheating.\n\n"
            "#### Package options");
}

TEST(ExtractPdfText, WritesAlignedColumnsAsTableRows) {
  PageSpec page;
  const char* rows[][3] = {{"Parameter", "Min", "Max"}, {"Supply voltage", "4.5", "36"}, {"Output current", "0", "2.0"}};
  double y = 700;
  page.texts.push_back({72, 730, 10, "Table 1. Ratings"});
  for (auto& row : rows) {
    page.texts.push_back({72, y, 10, row[0]});
    page.texts.push_back({250, y, 10, row[1]});
    page.texts.push_back({350, y, 10, row[2]});
    y -= 14;
  }
  auto r = extract_ok(one_page(page));
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_EQ(r.pages[0].text,
            "Table 1. Ratings\n\n"
            "| Parameter | Min | Max |\n"
            "| Supply voltage | 4.5 | 36 |\n"
            "| Output current | 0 | 2.0 |");
}

// Every page of a document reads as it reads alone, whatever the pages
// before it held: tables, headings, long and short lines, in turn.
TEST(ExtractPdfText, EachPageOfADocumentReadsAsItReadsAlone) {
  PageSpec table;
  double y = 700;
  for (const char* row : {"Supply voltage", "Output current", "Standby current", "Temperature"}) {
    table.texts.push_back({72, y, 10, row});
    table.texts.push_back({250, y, 10, "4.5"});
    table.texts.push_back({350, y, 10, "36"});
    y -= 14;
  }
  PageSpec headings;
  headings.texts = {
      {72, 740, 26, "Motor Driver"},
      {72, 700, 10, "The supply voltage ranges from 4.5 V to 36 V at room temperature."},
      {72, 680, 16, "Electrical characteristics"},
      {72, 660, 10, "The output stage delivers up to 2 A per channel continuously."},
  };
  const PageSpec prose = marl_testing::text_page(
      {"A long line of prose that runs on across the page with many words in it,",
       "and another one after it that carries the sentence on to its very end.",
       "Short."});
  const PageSpec note = marl_testing::text_page({"A note."});
  const std::vector<PageSpec> pages = {table, prose, headings, note, table, headings, prose};
  DocSpec desc;
  desc.pages = pages;
  const ExtractorResult all = extract_ok(desc);
  ASSERT_EQ(all.pages.size(), pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const ExtractorResult alone = extract_ok(one_page(pages[i]));
    ASSERT_EQ(alone.pages.size(), 1u);
    EXPECT_EQ(all.pages[i].text, alone.pages[0].text) << "page " << i + 1;
  }
}

// Aligned lines that only look like a table stay lines: a list of titles
// with page numbers, or a numbered list of long items.
TEST(ExtractPdfText, LeavesTitlesWithPageNumbersAsLines) {
  PageSpec contents;
  PageSpec numbered;
  const char* titles[] = {"Document metadata interface", "A new mark mechanism for marks",
                          "A key/value approach to option handling"};
  double y = 700;
  for (int k = 0; k < 3; ++k) {
    contents.texts.push_back({72, y, 10, titles[k]});
    contents.texts.push_back({400, y, 10, std::to_string(74 + k)});
    numbered.texts.push_back({72, y, 10, std::to_string(k + 1)});
    numbered.texts.push_back({120, y, 10, titles[k]});
    y -= 11;
  }
  const std::pair<PageSpec, std::string> cases[] = {
      {contents,
       "Document metadata interface 74\nA new mark mechanism for marks 75\n"
       "A key/value approach to option handling 76"},
      {numbered,
       "1 Document metadata interface\n2 A new mark mechanism for marks\n"
       "3 A key/value approach to option handling"},
  };
  for (const auto& [page, text] : cases) {
    auto r = extract_ok(one_page(page));
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].text, text);
  }
}

struct LabelCase {
  const char* name;
  PageSpec page;
  std::vector<std::string> labels;
};

TEST(ExtractPdfText, LabelsPagesWhoseTextLayerCannotBeTrusted) {
  PageSpec vector_art = marl_testing::text_page({"Fig. 3"});
  vector_art.vector_paths = 400;
  PageSpec slide = marl_testing::image_page();
  for (auto& t : marl_testing::text_page(marl_testing::numbered_words(30)).texts) slide.texts.push_back(t);
  const LabelCase cases[] = {
      {"a picture without text is scanned", marl_testing::image_page(), {"scanned"}},
      {"an invisible layer over a scan", marl_testing::invisible_text_page(marl_testing::numbered_words(60)),
       {"invisible_text_layer", "scanned"}},
      {"junk Unicode mapping", marl_testing::garbled_text_page({"Supply voltage ranges from 4.5 V to 36 V"}),
       {"suspected_garbled_text"}},
      {"lines drawn as vector art", vector_art, {"vector_text"}},
      {"a picture under plenty of text is fine", slide, {}},
      {"plain text is fine", marl_testing::text_page({"Nothing special here at all."}), {}},
  };
  for (const auto& c : cases) {
    auto r = extract_ok(one_page(c.page));
    ASSERT_EQ(r.pages.size(), 1u) << c.name;
    auto it = r.labels.find(1);
    std::vector<std::string> got = it == r.labels.end() ? std::vector<std::string>{} : it->second;
    EXPECT_EQ(got, c.labels) << c.name;
    EXPECT_EQ(r.pages[0].needs_ocr, !c.labels.empty()) << c.name;
  }
}

TEST(ExtractPdfText, LeavesInvisibleTextOut) {
  PageSpec page = marl_testing::text_page({"Visible words"});
  page.texts.push_back(TextRun{72, 600, 12, "hidden words", false, 3});
  auto r = extract_ok(one_page(page));
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_EQ(r.pages[0].text, "Visible words");
}

// TeX ends a line with a hyphen inside a word; PDFium reports that hyphen as
// U+0002. The word is stored whole, on the line where it starts, and no
// other control character reaches the text.
TEST(ExtractPdfText, JoinsAWordHyphenatedAtTheLineEnd) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
    std::string text;
  } cases[] = {
      {"a word split over two lines", {"The r\xC3\xA9per-", "toire of the system is shown."},
       "The r\xC3\xA9pertoire\nof the system is shown."},
      {"the continuation is the whole next line", {"See the documen-", "tation"},
       "See the documentation"},
      {"a hyphen before a space is no split", {"a well- and ill-", "formed case"},
       "a well- and illformed\ncase"},
      {"a capital after the line end: two words, the hyphen stands", {"a well-", "Known case"},
       "a well-\n\nKnown case"},
      {"numbers: two words, the hyphen stands", {"pages 1-", "2 of the book"},
       "pages 1-\n2 of the book"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = extract_ok(one_page(marl_testing::text_page(c.lines)));
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].text, c.text);
  }
}

// PDFium's whole text of the page, which the second look stores, joins the
// word too: no hyphen mark and no line break inside it.
TEST(ComposedPageText, JoinsAWordHyphenatedAtTheLineEnd) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> holds;
  } cases[] = {
      {"a word split over two lines",
       {"The r\xC3\xA9per-", "toire of the system is shown."},
       {"The r\xC3\xA9pertoire", "of the system is shown."}},
      {"the continuation is the whole next line", {"See the documen-", "tation"},
       {"See the documentation"}},
      {"a hyphen before a space is no split", {"a well- and ill-", "formed case"},
       {"a well- and illformed", "case"}},
      {"a capital after the line end: two words, the hyphen stands", {"a well-", "Known case"},
       {"a well-", "Known case"}},
      {"numbers: two words, the hyphen stands", {"pages 1-", "2 of the book"},
       {"pages 1-", "2 of the book"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    marl_testing::TempDir dir;
    auto doc = testing::open_test_pdf(
        marl_testing::write_pdf(dir / "hyphen.pdf", one_page(marl_testing::text_page(c.lines))));
    auto p = PdfPage::load(doc, 0);
    ASSERT_TRUE(p);
    auto text_page = PdfTextPage::load(*p);
    ASSERT_TRUE(text_page);
    const std::string whole = composed_page_text(*text_page);
    EXPECT_EQ(whole.find('\x02'), std::string::npos) << whole;
    for (const auto& part : c.holds) EXPECT_NE(whole.find(part), std::string::npos) << whole;
  }
}

// A font's Unicode mapping may name characters beyond U+FFFF (mathematical
// letters, emoji, rare ideographs), which PDFium hands over as two UTF-16
// halves, and C1 control characters (a bullet of a font with a broken
// encoding). The first are read as the characters they are; the second
// separate words like the C0 controls and never reach the text.
TEST(ExtractPdfText, ReadsEveryCharacterAFontMapsTo) {
  using marl_testing::glyphs_of;
  const struct {
    const char* name;
    std::vector<TextRun> runs;
    std::string text;
  } cases[] = {
      {"a mathematical italic letter after a digit",
       {{72, 700, 12, "LaTeX"},
        {.x = 110, .y = 700, .size = 12, .glyphs = glyphs_of("2\U0001D700")}},
       "LaTeX 2\U0001D700"},
      {"letters, a sign and emoji",
       {{.x = 72,
         .y = 700,
         .size = 12,
         .glyphs = glyphs_of("\U0001D44E\u2260\U0001D400\U0001F600")}},
       "\U0001D44E\u2260\U0001D400\U0001F600"},
      {"an ideograph of the supplementary plane between two others",
       {{.x = 72, .y = 700, .size = 12, .glyphs = glyphs_of("\u6F22\U0002000B\u5B57")}},
       "\u6F22\U0002000B\u5B57"},
      {"half of a pair alone is no character",
       {{.x = 72, .y = 700, .size = 12, .glyphs = {"a", "\xED\xA0\xB5", "b"}}},
       "a\uFFFDb"},
      {"a C1 control between two words",
       {{72, 700, 12, "subjects"},
        {.x = 130, .y = 700, .size = 12, .glyphs = {"\u0088"}},
        {150, 700, 12, "subjects"}},
       "subjects subjects"},
      {"a C1 control inside a word",
       {{.x = 72, .y = 700, .size = 12, .glyphs = glyphs_of("ab\u0085\u009Fcd")}},
       "ab cd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PageSpec page;
    page.texts = c.runs;
    auto r = extract_ok(one_page(page));
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(text::collapse_white_space(r.pages[0].text), c.text);
    EXPECT_TRUE(r.labels.empty());
  }
}

// The pages of Debian's TeX documentation the faults were seen on, where the
// packages are installed: "LATEX 2𝜀" and "𝒜ℳ𝒮-TEX" in hitreport, a bullet
// mapped to U+009F in keyvaltable.
TEST(ExtractPdfText, RealPagesKeepTheirLettersAndDropControls) {
  const struct {
    const char* file;
    int page;
    std::string holds;
  } cases[] = {
      {"latex/hitreport/hitreport.pdf", 12, "2\U0001D700 kernel"},
      {"latex/hitreport/hitreport.pdf", 17, "\U0001D49C\u2133\U0001D4AE-TEX"},
      {"latex/keyvaltable/keyvaltable.pdf", 13, "The hoptionsi in"},
  };
  int read = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " p. " + std::to_string(c.page));
    const auto pdf = marl_testing::texlive_doc(c.file);
    if (!pdf) continue;
    ++read;
    auto doc = testing::open_test_pdf(*pdf);
    auto page = PdfPage::load(doc, c.page - 1);
    ASSERT_TRUE(page);
    const std::string text = read_page_text(*page).text;
    EXPECT_NE(text.find(c.holds), std::string::npos) << text;
    for (const auto& ch : text::decode_chars(text)) {
      EXPECT_NE(ch.ch, text::kReplacementChar);
      EXPECT_FALSE(text::is_control_char(ch.ch) && ch.ch != '\n')
          << std::hex << static_cast<std::uint32_t>(ch.ch);
    }
  }
  if (read == 0) GTEST_SKIP() << "the texlive documentation is not installed";
}

// Text of another size set close to a word is a word of its own, as the
// page's words have it: the stacked "plus minus" of fontsize's Table 2
// (page 20, where texlive-latex-extra-doc is installed) before a larger
// "1 pt"; a subscript stays in its word.
TEST(ExtractPdfText, SeparatesAWordFromTextOfAnotherSizeSetCloseToIt) {
  // Helvetica "minus" at 5 pt is 13.335 pt wide, "H" at 10 pt 7.22 pt, "2"
  // at 7 pt 3.892 pt.
  PageSpec page;
  page.texts = {{72, 700, 5, "minus"},
                {72 + 13.335 + 1, 700, 10.5, "1 pt"},
                {72, 680, 10, "H"},
                {72 + 7.22, 678.5, 7, "2"},
                {72 + 7.22 + 3.892 + 0.5, 680, 10, "O"}};
  auto r = extract_ok(one_page(page));
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_NE(r.pages[0].text.find("minus 1 pt"), std::string::npos) << r.pages[0].text;
  EXPECT_NE(r.pages[0].text.find("H2O"), std::string::npos) << r.pages[0].text;
  // PDFium's whole text, which the second look stores, breaks there too.
  {
    marl_testing::TempDir dir;
    auto doc = testing::open_test_pdf(marl_testing::write_pdf(dir / "sizes.pdf", one_page(page)));
    auto p = PdfPage::load(doc, 0);
    ASSERT_TRUE(p);
    auto text_page = PdfTextPage::load(*p);
    ASSERT_TRUE(text_page);
    const std::string whole = composed_page_text(*text_page);
    EXPECT_NE(whole.find("minus 1 pt"), std::string::npos) << whole;
    EXPECT_NE(whole.find("H2O"), std::string::npos) << whole;
  }

  const auto pdf = marl_testing::texlive_doc("latex/fontsize/fontsize.pdf");
  if (!pdf) GTEST_SKIP() << "texlive-latex-extra-doc is not installed";
  auto doc = testing::open_test_pdf(*pdf);
  auto real = PdfPage::load(doc, 19);
  ASSERT_TRUE(real);
  const std::string text = read_page_text(*real).text;
  EXPECT_NE(text.find("minus 1 pt)"), std::string::npos);
  EXPECT_EQ(text.find("minus1"), std::string::npos);
}

// Prose whose fonts are set at size 1 and scaled by the text matrix (as
// Acrobat Distiller and Ghostscript write them) is prose: its word spaces,
// a third of the drawn size, are no cell gaps, and no word is cut.
TEST(ExtractPdfText, ReadsProseSetAtSizeOneInItsMatrixAsProse) {
  auto r = extract_ok(one_page(marl_testing::distilled_prose_page()));
  ASSERT_EQ(r.pages.size(), 1u);
  std::string lines;
  for (const std::string& l : marl_testing::kDistilledProse) lines += (lines.empty() ? "" : "\n") + l;
  EXPECT_EQ(r.pages[0].text, lines);
}

// The pages of the TeX documentation stored as tables of broken words, or
// with a word space lost: each holds its phrase whole, and no line of them
// is a table row. The table of
// tabularray's page 39 keeps its cells.
TEST(ExtractPdfText, RealProsePagesAreProseAndRealTablesKeepTheirCells) {
  const struct {
    const char* file;
    int page;
    std::string holds;
  } cases[] = {
      {"latex/expdlist/expdlisg.pdf", 1, "eine Erweiterung der"},
      {"latex/codepage/codepage.pdf", 4, "Unix est un joli syst\u00e8me"},
      {"latex/mdwtools/sverb.pdf", 1, "standard verbatim package"},
      {"latex/frankenstein/unsupported/includex.pdf", 2, "\\include*"},
      {"latex/frankenstein/attrib.pdf", 1, "macro attributes block elements"},
      {"latex/eq-pin2corr/doc/eqpin2corrman.pdf", 3, "Discussion of PDF viewers"},
      // A word space PDFium generates where the next glyph's box starts a
      // little left of the space (the "A" of Utopia).
      {"latex/extract/extract.pdf", 1, "Hendri Adriaens"},
      {"latex/extract/extract.pdf", 26, "Hendri Adriaens. xkeyval package."},
  };
  int read = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " p. " + std::to_string(c.page));
    const auto pdf = marl_testing::texlive_doc(c.file);
    if (!pdf) continue;
    ++read;
    auto doc = testing::open_test_pdf(*pdf);
    auto page = PdfPage::load(doc, c.page - 1);
    ASSERT_TRUE(page);
    const std::string text = normalize_nfkc(read_page_text(*page).text);
    EXPECT_NE(text::collapse_white_space(text).find(c.holds), std::string::npos) << text;
    // Its lines of prose are no table rows (a list of contents may be).
    const std::size_t at = text.find(c.holds.substr(0, c.holds.find(' ')));
    ASSERT_NE(at, std::string::npos);
    const std::size_t line = text.rfind('\n', at);
    EXPECT_FALSE(text.substr(line == std::string::npos ? 0 : line + 1).starts_with("| ")) << text;
  }
  if (read == 0) GTEST_SKIP() << "the texlive documentation is not installed";
  const auto tabularray = marl_testing::texlive_doc("latex/tabularray/tabularray.pdf");
  if (!tabularray) return;
  auto doc = testing::open_test_pdf(*tabularray);
  auto page = PdfPage::load(doc, 38);
  ASSERT_TRUE(page);
  const std::string text = read_page_text(*page).text;
  EXPECT_NE(text.find("\n| "), std::string::npos) << text;
}

// Pages of the TeX documentation with text set sideways (a table or a
// figure turned a quarter): its lines read whole, not cut at every kern
// into lines of a few letters.
TEST(ExtractPdfText, TextSetSidewaysReadsInWholeWords) {
  const struct {
    const char* file;
    int page;
    std::string holds;
  } cases[] = {
      {"latex/carbohydrates/carbohydrates_en.pdf", 6, "Overview over the predefined aldoses."},
      {"latex/emulateapj/sample.pdf", 5, "Sample table taken from Treu et al."},
      {"latex/moderncv/manual/moderncv_userguide.pdf", 4, "Any intelligent fool can make things bigger"},
  };
  int read = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " p. " + std::to_string(c.page));
    const auto pdf = marl_testing::texlive_doc(c.file);
    if (!pdf) continue;
    ++read;
    auto doc = testing::open_test_pdf(*pdf);
    auto page = PdfPage::load(doc, c.page - 1);
    ASSERT_TRUE(page);
    const std::string text = normalize_nfkc(read_page_text(*page).text);
    EXPECT_NE(text::collapse_white_space(text).find(c.holds), std::string::npos) << text;
  }
  if (read == 0) GTEST_SKIP() << "the texlive documentation is not installed";
}

TEST(ExtractPdfText, ReportsEncryptedAndBrokenFiles) {
  marl_testing::TempDir dir;
  auto plain = marl_testing::write_pdf(dir / "plain.pdf", one_page(marl_testing::text_page({"Secret"})));
  auto locked = marl_testing::write_encrypted_pdf(plain, dir / "locked.pdf");
  std::ifstream in(locked, std::ios::binary);
  std::string locked_bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::pair<std::string, std::string> cases[] = {
      {locked_bytes, "PDF is encrypted"},
      {"This is not a PDF at all.", "Invalid PDF structure"},
      {"", "Invalid PDF structure"},
  };
  for (const auto& [bytes, message] : cases) {
    auto r = extract_pdf_text(testing::pdfium(), bytes_of(bytes));
    ASSERT_FALSE(r) << message;
    EXPECT_EQ(r.error().message, message);
  }
}

}  // namespace
}  // namespace marl_core::worker
