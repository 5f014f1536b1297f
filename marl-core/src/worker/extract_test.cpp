/*
 * Checks text extraction at three depths: the small rules on strings and labels,
 * combine_extraction on hand-written extractor outcomes, and handle_extract_request on files on
 * disk. The combine tests pair a made-up ExtractorResult with a generated PDF that PDFium really
 * opens, so the two readers can be made to disagree and the reply shows whose text won. The file
 * tests go through the whole path from opening and digesting the bytes to the reply, and so cover
 * read errors, damaged files and repeated page objects. Tests that need a FUSE mount or the TeX
 * documentation skip themselves where those are absent.
 */
#include "worker/extract.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "embed/file_digest.h"
#include "testing/pdf_fixtures.h"
#include "testing/texlive_docs.h"
#include "testing/temp_dir.h"
#include "worker/failing_reads_mount.h"
#include "worker/pdf_test_env.h"

namespace marl_core::worker {

using records::ExtractedPage;
using records::OutlineEntry;
using records::PdfInfo;
namespace {

using marl_testing::DocSpec;
using marl_testing::PageSpec;

// `n` counts copies of `s`, not bytes: repeat("é", 21) is 42 bytes long but 21 letters, so a count
// made on bytes would give other results than the table below expects.
std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The limit is met at the 21st counted character, so cases come in pairs around it: 20 is sparse,
// 21 is not. The punctuation case holds exactly the 20 letters a to t; if even one of the signs
// between them counted, it would reach 21 and fail.
TEST(IsSparseText, CountsLettersAndDigitsOfEveryScript) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"abcdefghij klmnopqrst", true},                   // 20 letters
      {"abcdefghij klmnopqrstu", false},                 // 21
      {"12345 67890 12345 67890", true},                 // 20 digits
      {"12345 67890 12345 67890 1", false},              // 21
      {"a.b,c;d!e?f-g(h)i[j]k{l}m<n>o/p\\q|r~s@t", true}, // punctuation is not counted
      {repeat("é", 21), false},                          // accented letters are
      {repeat("Ж", 21), false},                          // other scripts are
      {repeat("\u0663", 21), false},                     // Arabic-Indic digits are
      {repeat("\u2167", 21), false},                     // letter numbers (Nl)
      {repeat("\u00BD", 21), false},                     // other numbers (No)
      {repeat("\u2022 ", 30), true},                     // bullets are not
  };
  // The text itself is the failure message, as the cases carry no names.
  for (const auto& [text, sparse] : cases) EXPECT_EQ(is_sparse_text(text), sparse) << text;
}

// The cases reach each way through normalize_nfkc: pure ASCII returns early, well-formed UTF-8 is
// normalised directly, and the stray \xFF byte fails the UTF-8 check and goes through UTF-16,
// where it turns into U+FFFD. The half sign becomes 1, U+2044, 2: the fraction slash, not the
// ASCII one.
TEST(NormalizeNfkc, FoldsCompatibilityForms) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain ASCII stays", "plain ASCII stays"},
      {"\uFB01le", "file"},            // ligature
      {"\u2460 and \u00BD", "1 and 1\u20442"},
      {"\uFF21\uFF22\uFF23", "ABC"},   // full-width letters
      {"e\u0301", "\u00E9"},           // composed
      {"bad \xFF byte", "bad \uFFFD byte"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_nfkc(in), out) << in;
}

// One row of the decision table: the inputs of decide_second_look and the answer they must give.
struct LookCase {
  const char* name;
  std::vector<std::string> labels;
  bool pdfium_sparse;
  // What the callback answers if it is asked; it has no influence on rows that are settled before
  // the "scanned" rule.
  bool large_picture;
  SecondLook expected;
};

// Rules are tried in a fixed order: no labels, sparse PDFium text, invisible layer, vector or
// garbled text, scanned, anything else. The row with two labels lists the garbled one first and
// still expects Replace, so the order of the rules decides and not the order of the labels.
TEST(DecideSecondLook, TakesTheFirstRuleThatApplies) {
  const LookCase cases[] = {
      {"no labels, rich PDFium text", {}, false, false, SecondLook::Replace},
      {"no labels, sparse PDFium text", {}, true, false, SecondLook::Keep},
      {"sparse PDFium text whatever the label", {"invisible_text_layer"}, true, false, SecondLook::Keep},
      {"invisible layer", {"invisible_text_layer"}, false, false, SecondLook::Replace},
      {"invisible layer wins over garbled", {"suspected_garbled_text", "invisible_text_layer"}, false, false,
       SecondLook::Replace},
      {"vector text", {"vector_text"}, false, false, SecondLook::Keep},
      {"garbled text", {"suspected_garbled_text"}, false, false, SecondLook::Keep},
      {"scanned with a large picture", {"scanned"}, false, true, SecondLook::Keep},
      {"scanned without a large picture", {"scanned"}, false, false, SecondLook::Replace},
      {"another label", {"rotated"}, false, false, SecondLook::Replace},
  };
  for (const auto& c : cases) {
    // Records whether the picture test was run. In combine_extraction that test may have to go
    // through the objects of a loaded page, so it should be asked for only when the answer depends
    // on it.
    bool asked = false;
    auto look = decide_second_look(c.labels, c.pdfium_sparse, [&] {
      asked = true;
      return c.large_picture;
    });
    EXPECT_EQ(look, c.expected) << c.name;
    // Only a lone "scanned" label with rich PDFium text may ask. That it really asks follows from
    // the two scanned rows, which differ in large_picture alone and expect opposite answers. A new
    // row that joins "scanned" with another label needs this condition widened if it gets as far
    // as the callback.
    if (!(c.labels.size() == 1 && c.labels[0] == "scanned" && !c.pdfium_sparse)) {
      EXPECT_FALSE(asked) << c.name;
    }
  }
}

// Drives combine_extraction directly, with the extractor's side written by hand. No test here
// passes first_uses, so no page is left out as a repeat.
class CombineTest : public ::testing::Test {
 protected:
  // Each call writes a file of its own (c0.pdf, c1.pdf and so on), so a loop that opens several
  // documents does not write over an earlier one.
  PdfDocument open(const DocSpec& desc) {
    return testing::open_test_pdf(marl_testing::write_pdf(dir_ / ("c" + std::to_string(n_++) + ".pdf"), desc));
  }
  // Mind the two numberings: ExtractorPage counts pages from 0, while the label map is keyed by
  // page number from 1, because combine_extraction looks labels up by index + 1. No image
  // candidates are supplied.
  static ExtractorResult result(std::vector<ExtractorPage> pages,
                                std::map<std::uint32_t, std::vector<std::string>> labels = {}) {
    return ExtractorResult{std::move(pages), std::move(labels), {}};
  }
  // Uses EXPECT because a gtest ASSERT can only stand in a function that returns void. On the
  // wrong alternative the failure is recorded, an empty reply comes back and the calling test
  // carries on.
  static response::Extracted extracted(const WorkerResponse& r) {
    EXPECT_TRUE(std::holds_alternative<response::Extracted>(r));
    if (auto* e = std::get_if<response::Extracted>(&r)) return *e;
    return {};
  }
  static response::Error error(const WorkerResponse& r) {
    EXPECT_TRUE(std::holds_alternative<response::Error>(r));
    if (auto* e = std::get_if<response::Error>(&r)) return *e;
    return {};
  }
  marl_testing::TempDir dir_;
  // Number of the next file that open() writes.
  int n_ = 0;
};

// The extractor's texts differ from the numbered words drawn in the PDF, so the reply shows which
// reader they came from. Both have more than 20 letters and neither page is flagged, so the second
// look is skipped and PDFium only adds the info, the outline and the regions.
TEST_F(CombineTest, ATextOnlyDocumentTakesFactsOutlineAndRegionsFromPdfium) {
  DocSpec desc;
  desc.pages.push_back(marl_testing::text_page(marl_testing::numbered_words(40)));
  PageSpec with_figure = marl_testing::text_page(marl_testing::numbered_words(40));
  with_figure.images.push_back({100, 200, 400, 300, 400, 300});
  desc.pages.push_back(with_figure);
  desc.info = {{"Title", "Quarterly report"}, {"Author", "Finance"}, {"CreationDate", "D:20240115103000Z"}};
  desc.outline = {{"Summary", 1, false, {}}, {"Figures", 2, false, {}}};
  auto doc = open(desc);
  auto r = extracted(combine_extraction(
      {&doc, {}, {}}, result({{0, "Rich text of page one with many words in it.", false},
                              {1, "Rich text of page two with many words in it.", false}})));
  EXPECT_EQ(r.page_count, 2u);
  ASSERT_EQ(r.pages.size(), 2u);
  EXPECT_EQ(r.pages[0], (ExtractedPage{1, "Rich text of page one with many words in it.", false}));
  EXPECT_FALSE(r.pages[1].needs_ocr);
  EXPECT_FALSE(r.encrypted);
  EXPECT_EQ(r.info.title, "Quarterly report");
  EXPECT_EQ(r.info.author, "Finance");
  // 2024-01-15 10:30:00 UTC in seconds since the Unix epoch, from the CreationDate above.
  EXPECT_EQ(r.info.created_secs, 1705314600);
  EXPECT_EQ(r.outline, (std::vector<OutlineEntry>{{"Summary", 1, 0}, {"Figures", 2, 0}}));
  // Only the second page has a picture, so one entry is expected, and it carries the page number
  // counted from 1.
  ASSERT_EQ(r.ocr_regions.size(), 1u);
  EXPECT_EQ(r.ocr_regions[0].page_num, 2u);
}

// One flagged page as both readers see it, and what must become of it.
struct SecondLookCase {
  const char* name;
  PageSpec page;                     // what PDFium reads
  // Index 0, with no whole_text or large_picture set, which makes combine_extraction load the page
  // through PDFium.
  ExtractorPage from_extractor;
  std::vector<std::string> labels;
  // The optional fourth value is unsound_text, set when the page is kept for OCR and labelled
  // vector_text or suspected_garbled_text.
  ExtractedPage expected;
};

// Two steps are at work. Replace takes PDFium's text and clears needs_ocr; Keep leaves the flag
// set, and only a blank extractor text is then filled from PDFium. The blank garbled page shows
// the second step: its label keeps it for OCR, yet it gets the readable text meanwhile.
TEST_F(CombineTest, PdfiumTakesASecondLookAtPagesLeftWithoutUsableText) {
  // 51 letters and digits (nine words of 5 and one of 6), so a single line of it is well above the
  // limit of 21.
  const std::string rich = "word1 word2 word3 word4 word5 word6 word7 word8 word9 word10";
  const std::string garbled_own = "x%$ab &c#de";
  // PDFium's page text separates lines with CR LF, and normalisation leaves that alone, hence the
  // "\r\n" in the expected text of the three-line page.
  const SecondLookCase cases[] = {
      {"a scan whose PDFium text is empty too", marl_testing::image_page(), {0, "", true}, {"scanned"},
       {1, "", true}},
      {"an invisible layer with plenty of letters", marl_testing::invisible_text_page({rich, rich, rich}),
       {0, "", true}, {"invisible_text_layer"}, {1, rich + "\r\n" + rich + "\r\n" + rich, false}},
      {"garbled text that is not blank stays, for OCR to replace", marl_testing::text_page({rich, rich}),
       {0, garbled_own, true}, {"suspected_garbled_text"}, {1, garbled_own, true, true}},
      {"garbled text that is blank takes PDFium's text but still needs OCR", marl_testing::text_page({rich}),
       {0, "  \n ", true}, {"suspected_garbled_text"}, {1, rich, true, true}},
      {"text drawn as outlines stays, for OCR to replace", marl_testing::text_page({"Fig 3"}),
       {0, "Fig 3", true}, {"vector_text"}, {1, "Fig 3", true, true}},
      {"a flagged page without labels takes rich PDFium text", marl_testing::text_page({rich}),
       {0, "Fig. 2", true}, {}, {1, rich, false}},
      {"a scan label without a large picture takes rich PDFium text", marl_testing::text_page({rich}),
       {0, "", true}, {"scanned"}, {1, rich, false}},
  };
  for (const auto& c : cases) {
    DocSpec desc;
    desc.pages.push_back(c.page);
    auto doc = open(desc);
    std::map<std::uint32_t, std::vector<std::string>> labels;
    // An unlabelled page gets no map entry at all, rather than an empty list, so the lookup that
    // finds nothing is exercised.
    if (!c.labels.empty()) labels[1] = c.labels;
    auto r = extracted(combine_extraction({&doc, {}, {}}, result({c.from_extractor}, labels)));
    ASSERT_EQ(r.pages.size(), 1u) << c.name;
    EXPECT_EQ(r.pages[0], c.expected) << c.name;
  }
}

// The reading takes what the checks after it need of a short page while the
// page is loaded; the checks must come to what loading the page again gives.
TEST_F(CombineTest, WhatTheReadingTookOfShortPagesGivesWhatLoadingThemAgainGives) {
  // Far above the sparse limit, so pages built from it differ from the short ones by a wide
  // margin.
  const std::string rich = "word1 word2 word3 word4 word5 word6 word7 word8 word9 word10";
  DocSpec desc;
  desc.pages.push_back(marl_testing::image_page());
  desc.pages.push_back(marl_testing::invisible_text_page({rich, rich, rich}));
  desc.pages.push_back(marl_testing::text_page({"Fig 3"}));
  // These words hold 22 letters and digits, one more than is_sparse_text calls sparse. The reading
  // is still expected to take whole_text here, so its idea of a short page is wider than that
  // limit.
  PageSpec few_words_over_a_picture = marl_testing::text_page({"Plate 4: the harbour at dawn"});
  // Placed at the origin with the numbers of a 612 by 792 point page, so that the words lie over a
  // picture as large as the page.
  few_words_over_a_picture.images.push_back({0, 0, 612, 792, 1200, 1600});
  desc.pages.push_back(few_words_over_a_picture);
  desc.pages.push_back(marl_testing::text_page({rich, rich, rich, rich}));
  auto doc = open(desc);
  const ExtractorResult read = extract_pdf_text(doc);
  ASSERT_EQ(read.pages.size(), 5u);
  // Both values must be there: combine_extraction uses what was taken only when whole_text and
  // large_picture are both set, and loads the page again otherwise.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(read.pages[i].whole_text.has_value()) << "page " << i + 1;
    EXPECT_TRUE(read.pages[i].large_picture.has_value()) << "page " << i + 1;
  }
  EXPECT_FALSE(read.pages[4].whole_text.has_value()) << "a page of plenty of text is not read twice";
  // The same reading with the taken values removed, which forces the second look to load each
  // flagged page through PDFium. Everything else stays equal, so a difference in the replies can
  // only come from that choice.
  ExtractorResult without = read;
  for (ExtractorPage& p : without.pages) {
    p.whole_text.reset();
    p.large_picture.reset();
  }
  const auto taken = extracted(combine_extraction({&doc, {}, {}}, read));
  const auto loaded_again = extracted(combine_extraction({&doc, {}, {}}, without));
  EXPECT_EQ(taken.pages, loaded_again.pages);
  EXPECT_EQ(taken.ocr_regions, loaded_again.ocr_regions);
  // Two equal replies could still be equally wrong, so the outcome of two pages is pinned as well.
  EXPECT_TRUE(taken.pages[0].needs_ocr);
  EXPECT_FALSE(taken.pages[1].needs_ocr) << "the invisible layer's own text is taken";
}

// With no extractor result there are no labels either, so needs_ocr rests on is_sparse_text alone:
// the blank scan is flagged and the page of words is not. The extractor's message does not reach
// the reply as long as PDFium has the document.
TEST_F(CombineTest, WhenTheExtractorFailsPdfiumGivesEveryPageText) {
  DocSpec desc;
  desc.pages.push_back(marl_testing::text_page({"A page with plenty of readable words on it."}));
  desc.pages.push_back(marl_testing::image_page());
  auto doc = open(desc);
  auto r = extracted(combine_extraction({&doc, {}, {}}, std::unexpected(ExtractorError{"Invalid PDF structure"})));
  EXPECT_EQ(r.page_count, 2u);
  EXPECT_EQ(r.pages[0], (ExtractedPage{1, "A page with plenty of readable words on it.", false}));
  EXPECT_EQ(r.pages[1], (ExtractedPage{2, "", true}));
  EXPECT_FALSE(r.encrypted);
}

// Both readers have failed: side.doc is null, and either bind_error or load_error says why.
struct FailCase {
  const char* name;
  PdfiumSide side;
  std::string extractor_error;
  // The order here is message, encrypted, transient. error_response takes its two flags the other
  // way round, transient first.
  response::Error expected;
};

// A failed binding is transient unless the extractor's message speaks of encryption; then the
// reply is a fixed text with encrypted set. A failed load is never transient, and counts as
// encrypted when either the extractor's message or PDFium's own is a password error, which is why
// each is tried alone.
TEST_F(CombineTest, FailuresOfBothReadersTellEncryptedFilesFromOthers) {
  const FailCase cases[] = {
      {"no PDFium, encrypted", {nullptr, "Failed to load Pdfium: gone", {}}, "PDF is encrypted",
       {"PDF is password-protected or encrypted", true, false}},
      {"no PDFium, other", {nullptr, "Failed to load Pdfium: gone", {}}, "Invalid PDF structure",
       {"Inspection failed (Invalid PDF structure) and Failed to load Pdfium: gone", false, true}},
      {"load failed, extractor says encrypted", {nullptr, {}, "unknown error (PDFium error 1)"}, "PDF is encrypted",
       {"Pdfium open failed: unknown error (PDFium error 1)", true, false}},
      {"load failed with a password error", {nullptr, {}, "password required or incorrect (PDFium error 4)"},
       "Invalid PDF structure", {"Pdfium open failed: password required or incorrect (PDFium error 4)", true, false}},
      {"load failed, not encrypted", {nullptr, {}, "not a PDF or corrupted (PDFium error 3)"}, "Invalid PDF structure",
       {"Pdfium open failed: not a PDF or corrupted (PDFium error 3)", false, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error(combine_extraction(c.side, std::unexpected(ExtractorError{c.extractor_error}))), c.expected)
        << c.name;
  }
}

// Without a document the second look does not run, so page 2 keeps its flag and its empty text,
// and info, outline and regions stay at their defaults. The texts are normalised all the same: the
// ligature in the first one comes out as "fi".
TEST_F(CombineTest, WithoutPdfiumTheExtractorTextsStandAlone) {
  auto r = extracted(combine_extraction({nullptr, "Failed to load Pdfium: gone", {}},
                                        result({{0, "\uFB01ne text with enough letters to count", false}, {1, "", true}},
                                               {{2, {"scanned"}}})));
  EXPECT_EQ(r.pages, (std::vector<ExtractedPage>{{1, "fine text with enough letters to count", false}, {2, "", true}}));
  EXPECT_EQ(r.info, PdfInfo{});
  EXPECT_TRUE(r.outline.empty());
  EXPECT_TRUE(r.ocr_regions.empty());
}

// The load error is read only when the extractor has failed. Here the extractor succeeded with no
// pages, so the answer is an empty document and not an error.
TEST_F(CombineTest, ADocumentWithoutPagesGivesNoEntries) {
  auto r = extracted(combine_extraction({nullptr, {}, "x"}, result({})));
  EXPECT_EQ(r.page_count, 0u);
  EXPECT_TRUE(r.pages.empty());
}

// The same limit as in IsSparseText, seen through the reply. The extractor flags neither page and
// there is no PDFium document to clear a flag, so needs_ocr comes from the letter count alone.
TEST_F(CombineTest, ExactlyTwentyLettersNeedOcrAndTwentyOneDoNot) {
  auto r = extracted(combine_extraction({nullptr, "x", {}}, result({{0, "abcde fghij klmno pqrst", false},
                                                                       {1, "abcde fghij klmno pqrstu", false}})));
  ASSERT_EQ(r.pages.size(), 2u);
  EXPECT_TRUE(r.pages[0].needs_ocr);
  EXPECT_FALSE(r.pages[1].needs_ocr);
}

// Runs the whole request on a path, with the real PDFium binding and the shared test worker state.
class ExtractFileTest : public ::testing::Test {
 protected:
  WorkerResponse run(const std::filesystem::path& path) {
    testing::pdfium();
    return handle_extract_request(testing::pdf_test_state(), path);
  }
  marl_testing::TempDir dir_;
};

// One document with the four kinds of page that part ways: text with a figure, a bare scan, a scan
// with an invisible text layer, and garbled text. Pages 2 and 4 stay flagged for OCR and are
// expected to add no region of their own.
TEST_F(ExtractFileTest, ReadsRealFilesOfEveryKind) {
  DocSpec desc;
  PageSpec with_figure = marl_testing::text_page({"# not a heading, just text", "Ordinary words on a text page."});
  with_figure.images.push_back({100, 200, 400, 300, 400, 300});
  desc.pages.push_back(with_figure);
  desc.pages.push_back(marl_testing::image_page());
  desc.pages.push_back(marl_testing::invisible_text_page(marl_testing::numbered_words(40)));
  desc.pages.push_back(marl_testing::garbled_text_page({"Junk that no reader can use at all, really"}));
  desc.info = {{"Title", "Mixed"}};
  auto path = marl_testing::write_pdf(dir_ / "mixed.pdf", desc);
  auto r = run(path);
  auto* e = std::get_if<response::Extracted>(&r);
  ASSERT_TRUE(e);
  ASSERT_EQ(e->page_count, 4u);
  EXPECT_FALSE(e->pages[0].needs_ocr);
  EXPECT_NE(e->pages[0].text.find("Ordinary words on a text page."), std::string::npos);
  EXPECT_TRUE(e->pages[1].needs_ocr);       // a scan
  EXPECT_FALSE(e->pages[2].needs_ocr);      // its invisible layer is taken
  EXPECT_NE(e->pages[2].text.find("word40"), std::string::npos);
  EXPECT_TRUE(e->pages[3].needs_ocr);       // garbled
  EXPECT_EQ(e->info.title, "Mixed");
  // The figure inside the text page, and the scan under the invisible layer
  // now that the page keeps that layer's text.
  ASSERT_EQ(e->ocr_regions.size(), 2u);
  EXPECT_EQ(e->ocr_regions[0].page_num, 1u);
  EXPECT_EQ(e->ocr_regions[1].page_num, 3u);
  ASSERT_EQ(e->ocr_regions[0].rects.size(), 1u);
  // Region corners are fractions of the page size, not points: 100 of 612 points is about 0.163.
  EXPECT_NEAR(e->ocr_regions[0].rects[0].x0, 100.0 / 612, 0.01);
}

// The two halves fail at different stages. The locked and junk files are read through for the
// digest and then refused by PDFium, which is final; the missing file and the folder fail before
// that and are transient, because only a NotRegular error rules out another try.
TEST_F(ExtractFileTest, ReportsFilesThatCannotBeRead) {
  auto plain = marl_testing::write_pdf(dir_ / "plain.pdf", DocSpec{{marl_testing::text_page({"Secret words"})}, {}, {}, false});
  auto locked = marl_testing::write_encrypted_pdf(plain, dir_ / "locked.pdf");
  auto junk = marl_testing::write_not_a_pdf(dir_ / "junk.pdf");
  struct Case {
    const char* name;
    std::filesystem::path path;
    // Only the start is compared, since the messages go on with details such as PDFium's error
    // number.
    std::string prefix;
    bool encrypted;
    bool transient;
  };
  const Case cases[] = {
      {"password protected", locked, "Pdfium open failed: password", true, false},
      {"not a PDF", junk, "Pdfium open failed: not a PDF", false, false},
      {"missing", dir_ / "missing.pdf", "Failed to read PDF file: No such file", false, true},
      {"a folder", dir_.path(), "Failed to read PDF file: Is a directory", false, true},
  };
  for (const auto& c : cases) {
    auto r = run(c.path);
    auto* e = std::get_if<response::Error>(&r);
    ASSERT_TRUE(e) << c.name;
    EXPECT_TRUE(e->message.starts_with(c.prefix)) << c.name << ": " << e->message;
    EXPECT_EQ(e->encrypted, c.encrypted) << c.name;
    EXPECT_EQ(e->transient, c.transient) << c.name;
  }
}

// The reply names the bytes it was read from by their SHA-256, over the
// whole file: a file of several read blocks whose copies differ in one byte
// past the first block has two digests, a copy of the same bytes the same.
TEST_F(ExtractFileTest, TheReplyNamesTheBytesItWasReadFrom) {
  DocSpec desc;
  desc.pages.push_back(marl_testing::text_page({"Words on a page of a long file."}));
  std::string bytes = marl_testing::make_pdf(desc);
  // 3 MiB of spaces make the file span several of the 1 MiB read blocks. They go in front of the
  // last "startxref", behind the objects and the cross-reference table, so the offsets recorded in
  // the file still hold.
  bytes.insert(bytes.rfind("startxref"), std::string(3 << 20, ' '));
  std::string other = bytes;
  // Offset 3145721, seven bytes before the end of the third block and inside the padding. A
  // newline is white space just like the space it replaces, so the document reads the same and
  // only the digest can tell the files apart.
  other[(3 << 20) - 7] = '\n';
  // Hashes the whole string in one call, as a check on the digest the worker builds up block by
  // block. Lower-case hex, like the reply.
  auto sha256 = [](const std::string& b) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(b.data(), b.size(), md, &len, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < len; ++i) hex += fmt::format("{:02x}", md[i]);
    return hex;
  };
  const struct {
    const char* name;
    const std::string& bytes;
  } cases[] = {{"the file", bytes}, {"a copy", bytes}, {"one byte changed", other}};
  std::set<std::string> digests;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = run(marl_testing::write_bytes(dir_ / (std::string(c.name) + ".pdf"), c.bytes));
    auto* e = std::get_if<response::Extracted>(&r);
    ASSERT_TRUE(e);
    ASSERT_EQ(e->page_count, 1u);
    EXPECT_EQ(e->content_sha256, sha256(c.bytes));
    digests.insert(e->content_sha256);
  }
  // Three replies but two digests: the copy agrees with the first file and the changed one does
  // not.
  EXPECT_EQ(digests.size(), 2u);
}

// Nothing to read is not a failure: the request gives a normal reply with no pages.
TEST_F(ExtractFileTest, ADocumentWithoutPagesIsExtractedAsEmpty) {
  auto path = marl_testing::write_pdf(dir_ / "empty.pdf", DocSpec{});
  auto r = run(path);
  auto* e = std::get_if<response::Extracted>(&r);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->page_count, 0u);
  EXPECT_TRUE(e->pages.empty());
}

TEST_F(ExtractFileTest, TruncatedFilesAreReadWhenPdfiumCanRepairThem) {
  DocSpec desc;
  desc.pages.push_back(marl_testing::text_page({"Words that survive the cut at the end of the file."}));
  const std::string bytes = marl_testing::make_pdf(desc);
  auto full = marl_testing::write_bytes(dir_ / "full.pdf", bytes);
  struct Case {
    const char* name;
    // Number of bytes kept from the start of the full file.
    std::size_t keep;
    bool readable;
  };
  // The first cut loses only the pointer to the cross-reference table; the table and the trailer
  // are still there to rebuild from. The second ends 30 bytes after the table begins, so the
  // trailer is gone. The third ends 8 bytes before the first Tj, the operator that shows text;
  // finding it in the raw bytes relies on the page content being written uncompressed.
  const Case cases[] = {
      {"cut before the cross-reference offset", bytes.rfind("startxref"), true},
      {"cut inside the cross-reference table, trailer lost", bytes.rfind("xref\n0 ") + 30, false},
      {"cut in the middle of the first page's content", bytes.find("Tj") - 8, false},
  };
  for (const auto& c : cases) {
    auto cut = marl_testing::write_truncated_pdf(full, dir_ / "cut.pdf", c.keep);
    auto r = run(cut);
    if (c.readable) {
      auto* e = std::get_if<response::Extracted>(&r);
      ASSERT_TRUE(e) << c.name;
      ASSERT_EQ(e->page_count, 1u) << c.name;
      EXPECT_NE(e->pages[0].text.find("Words that survive"), std::string::npos) << c.name;
    } else {
      auto* e = std::get_if<response::Error>(&r);
      ASSERT_TRUE(e) << c.name;
      // This prefix shows that the file was read through and that PDFium refused it; a read error
      // would begin with "Failed to read PDF file" and be transient.
      EXPECT_TRUE(e->message.starts_with("Pdfium open failed: ")) << e->message;
      EXPECT_FALSE(e->encrypted) << c.name;
      EXPECT_FALSE(e->transient) << c.name;
    }
  }
}


// A page object that the page tree lists again is the same page: it is read
// once, at its first use, and the reply still counts every page as the user
// sees it. A hostile file of one small page listed thousands of times costs
// what its three distinct pages cost.
TEST_F(ExtractFileTest, APageObjectListedAgainIsReadOnceAtItsFirstUse) {
  // The two texts have 23 letters each, just enough not to be sparse, while the empty page is
  // flagged for OCR.
  const std::vector<std::string> texts = {"Alpha page words stand here", "",
                                          "Gamma page words stand here"};
  const auto path =
      marl_testing::write_bytes(dir_ / "repeated.pdf", marl_testing::make_repeated_pages_pdf(texts, 1000));
  auto r = run(path);
  auto* e = std::get_if<response::Extracted>(&r);
  // The message asks get_if first, because std::get throws when the reply holds another
  // alternative.
  ASSERT_TRUE(e) << (std::get_if<response::Error>(&r) ? std::get<response::Error>(r).message : "");
  // 3 page objects listed 1000 times each. The count comes from PDFium's document, the list below
  // only from first uses.
  EXPECT_EQ(e->page_count, 3000u);
  ASSERT_EQ(e->pages.size(), 3u);
  for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(e->pages[i].page_num, i + 1);
  EXPECT_NE(e->pages[0].text.find("Alpha page"), std::string::npos);
  EXPECT_TRUE(e->pages[1].needs_ocr);
  EXPECT_FALSE(e->pages[2].needs_ocr);

  // Pages that are objects of their own are each read.
  const auto distinct = marl_testing::write_bytes(
      dir_ / "distinct.pdf", marl_testing::make_repeated_pages_pdf(texts, 1));
  // Listed once each, the same three pages give three entries, so the shorter list above is due to
  // the repeats.
  auto d = run(distinct);
  ASSERT_TRUE(std::get_if<response::Extracted>(&d));
  EXPECT_EQ(std::get<response::Extracted>(d).pages.size(), 3u);
}

// Pages that read alike are not the same page object for that: only the
// page tree says which are, however the pages before them read. Each case
// lists the page objects in page-tree order; the reply lists the pages met
// first, by number, and counts every page.
TEST_F(ExtractFileTest, PagesThatReadAlikeAreReadEachUnlessThePageTreeListsOneAgain) {
  // Entries 0 and 4 read the same, and so do the blank entries 1 and 2, but each entry is a page
  // object of its own.
  const std::vector<std::string> texts = {"Alpha page words stand here", "", "",
                                          "Delta page words stand here",
                                          "Alpha page words stand here"};
  const struct {
    const char* name;
    // Indexes into `texts`, one for each page of the document; an index that comes back is the
    // same page object listed again.
    std::vector<std::size_t> order;
    // Page numbers from 1 of the first uses. For the order 1, 2, 1, 2, 0, 4, 4, 0, pages 3 and 4
    // repeat 1 and 2, page 5 is object 0, page 6 is object 4 (alike, but its own), and 7 and 8
    // repeat those, which leaves 1, 2, 5, 6.
    std::vector<std::uint32_t> listed;
  } cases[] = {
      {"two blank objects, then repeats", {0, 1, 2, 3, 1, 0, 3}, {1, 2, 3, 4}},
      {"a repeat right after its first use", {0, 0, 3}, {1, 3}},
      {"objects of their own that read alike", {0, 4, 1, 2}, {1, 2, 3, 4}},
      {"alike objects, then each again", {1, 2, 1, 2, 0, 4, 4, 0}, {1, 2, 5, 6}},
      {"no repeat, nothing alike", {0, 1, 3}, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = marl_testing::write_bytes(dir_ / "listed.pdf",
                                                marl_testing::make_listed_pages_pdf(texts, c.order));
    auto r = run(path);
    auto* e = std::get_if<response::Extracted>(&r);
    ASSERT_TRUE(e) << (std::get_if<response::Error>(&r) ? std::get<response::Error>(r).message : "");
    EXPECT_EQ(e->page_count, c.order.size());
    std::vector<std::uint32_t> listed;
    for (const auto& p : e->pages) {
      listed.push_back(p.page_num);
      const std::string& text = texts[c.order[p.page_num - 1]];
      // A blank page cannot be checked by searching for its empty text, which is found anywhere.
      // It is searched for "page words" instead, which all the other texts contain, and must not
      // have it.
      EXPECT_EQ(p.text.find(text.empty() ? "page words" : text) != std::string::npos, !text.empty())
          << "page " << p.page_num << ": " << p.text;
    }
    EXPECT_EQ(listed, c.listed);
  }
}

// A file that opens but whose bytes cannot be read through is a read error,
// worth trying again later: never a broken PDF, nor a document of empty
// pages. The file is larger than one read block, so a failure past the first
// block is seen too.
TEST_F(ExtractFileTest, AFileWhoseReadsFailAfterTheOpenIsAReadError) {
#ifndef MARL_FAILING_READS_FS
  // Built without the failing file system there is nothing to mount, so the test reports itself as
  // skipped rather than passed.
  GTEST_SKIP() << "libfuse3 is not installed: no file system whose reads fail";
#else
  DocSpec desc;
  desc.pages.push_back(marl_testing::text_page({"Words on a page of a long file."}));
  std::string bytes = marl_testing::make_pdf(desc);
  bytes.insert(bytes.rfind("startxref"), std::string(3 << 20, ' '));
  const auto source = marl_testing::write_bytes(dir_ / "long.pdf", bytes);
  const struct {
    const char* name;
    // Byte offset from which reads of the mounted file fail.
    std::uint64_t fail_from;
  } cases[] = {
      {"the first block fails", 0},
      {"a later block fails", (2 << 20) + 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one case only, so it is gone before the next case mounts at the same "mnt".
    FailingReadsMount mount(dir_ / "mnt", source, c.fail_from);
    if (!mount.mounted()) GTEST_SKIP() << "cannot mount a FUSE file system here";
    auto r = run(mount.file());
    auto* e = std::get_if<response::Error>(&r);
    ASSERT_TRUE(e) << "extracted although its bytes could not be read";
    // The digest pass reads every byte before PDFium is given the file, so the failure shows
    // there, with the system's text for EIO. The second case fails at offset 2097157, in the third
    // block, after two blocks have been read without trouble.
    EXPECT_EQ(e->message, "Failed to read PDF file: Input/output error");
    EXPECT_TRUE(e->transient);
    EXPECT_FALSE(e->encrypted);
  }
  // The same bytes, read through, are a document.
  auto r = run(source);
  // Proves that the long padded file is itself readable, so the errors above come from the failing
  // reads.
  ASSERT_TRUE(std::get_if<response::Extracted>(&r));
#endif
}


// What real files read as, page by page (number, text, OCR marks), stands
// as it was recorded: the reading is made faster without changing a byte.
// The files are those of the TeX documentation where the costly parts of
// the reading meet their rarer cases: letters drawn with accents apart (some
// with no composed form), pages whose text sets two sizes equally often
// (the body size is the smaller), tables, headings, Japanese text, pages
// that read alike. A change of the reading that is meant (a text fix) records
// the new digest printed here.
TEST(ExtractRealFiles, WhatEachPageReadsAsStaysByteForByte) {
  const struct {
    const char* file;
    // Pages as the user counts them, repeats included; the digest covers only the pages the reply
    // lists.
    std::uint32_t pages;
    const char* digest;
  } cases[] = {
      {"latex/tipa-de/tipaman-de.pdf", 91,
       "9337418798b8f97eb454e430d90a84c2ce9c162640403b103cb26575e74a4b52"},
      {"latex/testidx/samples/sample-idx-t1.pdf", 14,
       "ed14bf53450b10d8e86fd25ef7e66462125aeadefeabf39b3d557be002f9e159"},
      {"latex/metre/demo.pdf", 4,
       "a033a988620a71b74939a673c0938859fd5f8a9e1ef4b297e10f59932454dcbd"},
      {"fonts/knitting/knitkey.pdf", 12,
       "e81ff9df7fd434d43c4e2b2d9d1897e6f5679ffac01a2dd1a37704354cf97b8b"},
      {"latex/dot2texi/examples/docgraphsorig.pdf", 20,
       "a25366dcf5475c7df5b2c99e981fad6bfb9b637f5209fb686bc1c8c04da86a06"},
      {"latex/fncychap/fncychap.pdf", 11,
       "c31b39af70cac07512d2d96e50eaf0e4f12e7a786f4d72931d131419081be089"},
      {"lualatex/wallcalendar/doc/examples/cal-burst/cal-showtrims-03.pdf", 1,
       "fa8d727d32354f969d88c25d762280f7775a1ca0d0f15faea8181150d5aa7504"},
      {"latex/mathfont/mathfont_symbol_list.pdf", 9,
       "6ead75853a5d64d37e380f7c7d660ef0812d171b14e26fcf84984191c91f42af"},
      {"latex/colortbl/colortbl.pdf", 19,
       "3c4e3a2c5fed240c6c96ce99146d5365966150fc7f27541b7d7427073dad1184"},
      {"generic/babel-japanese/babel-japanese.pdf", 8,
       "b1dade1557556afc2e1756690e2a8a3d44d229cdc5a17918a61ed48f8af5a5a9"},
  };
  testing::pdfium();
  // Files that are not installed are passed over one by one; only when none is found does the test
  // skip as a whole.
  std::size_t found = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto pdf = marl_testing::texlive_doc(c.file);
    if (!pdf) continue;
    ++found;
    const WorkerResponse r = handle_extract_request(testing::pdf_test_state(), *pdf);
    const auto* e = std::get_if<response::Extracted>(&r);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->page_count, c.pages);
    auto digest = embed::StreamDigest::sha256();
    // Puts the length before each piece, so that text moving from one piece to the next changes
    // the digest: "ab", "c" is hashed as 2:ab1:c and "a", "bc" as 1:a2:bc.
    const auto add = [&digest](std::string_view bytes) {
      const std::string size = std::to_string(bytes.size()) + ":";
      digest.update(std::as_bytes(std::span(size)));
      digest.update(std::as_bytes(std::span(bytes)));
    };
    for (const ExtractedPage& p : e->pages) {
      // The flags are written as 0 or 1, so an ordinary first page enters as "1 0 0". Info,
      // outline and OCR regions are not part of the digest, and a change in them goes unnoticed
      // here.
      add(fmt::format("{} {:d} {:d}", p.page_num, p.needs_ocr, p.unsound_text));
      add(p.text);
    }
    EXPECT_EQ(digest.finish_hex(), c.digest);
  }
  if (found == 0) GTEST_SKIP() << "the TeX documentation is not unpacked (scripts/setup)";
}

}  // namespace
}  // namespace marl_core::worker
