/*
 * Checks storing extracted files from end to end on a real index database: what a first store
 * writes, what a re-extraction carries over or replaces, and what a failure leaves behind. Most
 * tests store a file, change its rows by SQL to look like an earlier state, store the same path
 * again and compare the tables. Calls go through a helper in marl_testing rather than straight to
 * `store_extracted_file`, so working out the rows from earlier OCR work is covered too. Failures
 * are forced by triggers that abort a chosen statement. The last test checks the path columns
 * without a database.
 */
#include "db/extracted_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "cards/cards.h"
#include "db/cjk_segment.h"
#include "db/db_test_support.h"
#include "db/file_rows.h"
#include "db/ocr_queue.h"

namespace marl_core::db {
namespace {

using records::ExtractedPage;
using records::OcrWordBox;
using ::testing::ElementsAre;
using testing::IndexFixture;
using testing::must;

// Pages have a sound text layer unless the caller says they need OCR.
ExtractedPage page(std::uint32_t n, std::string text, bool needs_ocr = false) {
  return ExtractedPage{n, std::move(text), needs_ocr};
}

// Digests of two different contents of a file.
const std::string kBytes = std::string(64, 'a');
// 64 characters is the length of a SHA-256 in hex. The tests only need the two values to differ.
const std::string kOtherBytes = std::string(64, 'b');

// Holds the defaults the tests count on: modification time 100, size 5000, priority 7 and the
// digest `kBytes`. Storing a path again with them stands for a re-extraction of an unchanged file.
class StoreExtractedTest : public IndexFixture {
 protected:
  paths::PathRecord rec(const std::string& p) { return paths::make_path_key(p); }

  // Returns the file's id. A second call with the same path is a re-extraction, whose differences
  // from the first are given by the later arguments.
  std::int64_t store(const std::string& path, std::vector<ExtractedPage> pages, std::int64_t mtime = 100,
                     std::int64_t size = 5000, const std::string& digest = kBytes) {
    return must(marl_testing::store_extracted(conn(), rec(path), mtime, size, std::move(pages), {},
                                              7, {}, std::nullopt, digest));
  }
  std::string body_of(std::int64_t file_id, int page_num) {
    return text_value("SELECT f.body FROM pages_meta m JOIN pages_fts f ON f.rowid = m.rowid "
                      "WHERE m.file_id = " + std::to_string(file_id) +
                      " AND m.page_num = " + std::to_string(page_num))
        .value_or("<none>");
  }
  std::string source_of(std::int64_t file_id, int page_num) {
    return text_value("SELECT source FROM pages_meta WHERE file_id = " + std::to_string(file_id) +
                      " AND page_num = " + std::to_string(page_num))
        .value_or("<none>");
  }
  // Counts whole pages and picture areas alike, as each has its own queue row.
  std::int64_t queued(std::int64_t id) {
    return int_value("SELECT COUNT(*) FROM ocr_queue WHERE file_id = " + std::to_string(id));
  }
  // Makes page `n` of the file look like an earlier OCR result.
  void mark_ocr(std::int64_t id, int n, const std::string& text, const std::vector<OcrWordBox>& words) {
    const auto blob = records::encode_word_box_list(words);
    // The text is written straight into the full-text table, without going through a page card or
    // segmentation.
    must(conn().execute("UPDATE pages_fts SET body = ?1 WHERE rowid = (SELECT rowid FROM pages_meta "
                        "WHERE file_id = ?2 AND page_num = ?3)",
                        text, id, n));
    // Source and boxes are set together, since a page read by OCR is expected to have both when it
    // is carried over.
    must(conn().execute("UPDATE pages_meta SET source = 'ocr', ocr_boxes_blob = ?1 WHERE file_id = ?2 "
                        "AND page_num = ?3",
                        Blob{blob}, id, n));
    // A page that has its reading no longer waits; a leftover row would disturb the later queue
    // counts.
    must(conn().execute("DELETE FROM ocr_queue WHERE file_id = ?1 AND page_num = ?2", id, n));
  }
};

// Page 2 is a scan without text, so one store shows both outcomes: native pages that are finished
// and one page that waits.
TEST_F(StoreExtractedTest, FirstStoreWritesFilePagesAndQueue) {
  const auto id = store("/docs/東京 report.pdf",
                        {page(1, "Supply voltage and current ratings"), page(2, "", true),
                         page(3, "Mechanical drawing of the housing")});
  // The single queue row is enough to make the file "partial_ocr".
  EXPECT_EQ(text_value("SELECT status FROM files WHERE id = " + std::to_string(id)), "partial_ocr");
  EXPECT_EQ(int_value("SELECT scanned_pages FROM files"), 1);
  EXPECT_EQ(int_value("SELECT page_count FROM files"), 3);
  EXPECT_EQ(int_value("SELECT extract_version * 10 + ocr_version FROM files"), kExtractVersion * 10 + kOcrVersion);
  EXPECT_EQ(int_value("SELECT error_msg IS NULL AND fail_count = 0 FROM files"), 1);
  EXPECT_EQ(text_value("SELECT file_name FROM files"), "東京 report.pdf");
  EXPECT_EQ(text_value("SELECT display_path FROM files"), "/docs/東京 report.pdf");
  // The waiting scan is counted here too. It has a page row from the start, with source "native"
  // and no boxes, until a reading arrives.
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM pages_meta WHERE source = 'native' AND ocr_boxes_blob IS NULL"), 3);
  // Priority and size are checked in one number: 7 * 100000 + 5000 = 705000.
  EXPECT_EQ(int_value("SELECT priority * 100000 + size_bytes FROM ocr_queue WHERE page_num = 2"), 7 * 100000 + 5000);
  EXPECT_EQ(int_value("SELECT attempts = 0 AND regions IS NULL FROM ocr_queue"), 1);
  // Every page row pairs with its full-text row; the file name is segmented.
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM pages_meta m JOIN pages_fts f ON f.rowid = m.rowid"), 3);
  // The quoted phrase finds two neighbouring tokens, which works only if the name was split
  // between the two characters. All 3 pages match because each carries the file name.
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH 'file_name:\"東 京\"'"), 3);
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH 'housing'"), 1);
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM pages_fts WHERE figure <> ''"), 0);
}

// The status depends on whether anything is queued, not on whether there is text.
TEST_F(StoreExtractedTest, StatusFollowsPagesThatNeedOcr) {
  struct Case {
    std::vector<ExtractedPage> pages;
    std::string status;
    int scanned;
  };
  // A file without any page has an empty queue and so is "indexed" with 0 scanned pages, like one
  // whose pages all have text.
  const std::vector<Case> cases = {
      {{page(1, "text")}, "indexed", 0},
      {{}, "indexed", 0},
      {{page(1, "", true), page(2, "", true)}, "partial_ocr", 2},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A fresh path for each case keeps the stores from being re-extractions of one another.
    const auto id = store("/case" + std::to_string(n++) + ".pdf", c.pages);
    EXPECT_EQ(text_value("SELECT status FROM files WHERE id = " + std::to_string(id)), c.status);
    EXPECT_EQ(int_value("SELECT scanned_pages FROM files WHERE id = " + std::to_string(id)), c.scanned);
    // The number of scanned pages in the file row and the queue rows have to agree.
    EXPECT_EQ(queued(id), c.scanned);
  }
  // No pages: no title, language undecided.
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM files WHERE page_count = 0 AND title IS NULL AND english = -1"), 1);
}

// OCR work is carried by the file's bytes: their digest, stored with the
// row, must be that of the re-extraction; when both have one, the
// modification time and size do not count.
TEST_F(StoreExtractedTest, ReExtractionCarriesEarlierOcrWorkOfTheSameBytes) {
  // The first fields describe the stored row and the re-extraction, `source` to `status` what is
  // expected of page 2 and the file. `queued` is compared with both the queue and scanned_pages.
  struct Case {
    std::string name;
    int stored_ocr_version;
    bool still_needs_ocr;
    std::int64_t mtime;  // of the re-extraction; 100 is unchanged
    std::string source;
    bool body_is_ocr_text;
    int queued;
    std::string status;
    std::string first_page = "first page words";  // the re-extraction's text of page 1
    std::int64_t size = 5000;                     // of the re-extraction; 5000 is unchanged
    std::string digest = kBytes;                  // of the re-extraction; kBytes is unchanged
    bool stored_without_digest = false;           // the row is from before digests
  };
  // Stale OCR keeps its text and is queued as well: source "ocr" with 1 row waiting. Other bytes
  // lose the text, even when time, size and page count are the same. For a row without a digest,
  // time 101 instead of 100 or size 5001 instead of 5000 is enough to lose it.
  const std::vector<Case> cases = {
      {"unchanged, current OCR", 1, true, 100, "ocr", true, 0, "indexed"},
      {"unchanged, stale OCR", 0, true, 100, "ocr", true, 1, "partial_ocr"},
      {"now has a text layer", 1, false, 100, "native", false, 0, "indexed"},
      {"touched: another time, the same bytes", 1, true, 101, "ocr", true, 0, "indexed"},
      {"other bytes at the same size, time and pages", 1, true, 100, "native", false, 1,
       "partial_ocr", "first page words", 5000, kOtherBytes},
      {"other bytes at the same size", 1, true, 101, "native", false, 1, "partial_ocr", "new words",
       5000, kOtherBytes},
      {"changed size", 1, true, 100, "native", false, 1, "partial_ocr", "first page words", 5001,
       kOtherBytes},
      {"bytes that could not be read through", 1, true, 100, "native", false, 1, "partial_ocr",
       "first page words", 5000, ""},
      // A row from before digests (an index that gained the column) knows its
      // bytes only by their time and size: unchanged, as a newer extraction
      // re-reads every file, it keeps its OCR work; touched or resized, the
      // bytes cannot be known to be the same, so it is read again.
      {"a row stored before digests, unchanged", 1, true, 100, "ocr", true, 0, "indexed",
       "first page words", 5000, kBytes, true},
      {"a row stored before digests, unchanged, stale OCR", 0, true, 100, "ocr", true, 1,
       "partial_ocr", "first page words", 5000, kBytes, true},
      {"a row stored before digests, touched", 1, true, 101, "native", false, 1, "partial_ocr",
       "first page words", 5000, kBytes, true},
      {"a row stored before digests, resized", 1, true, 100, "native", false, 1, "partial_ocr",
       "first page words", 5001, kBytes, true},
      {"a row stored before digests, bytes that could not be read through", 1, true, 100,
       "native", false, 1, "partial_ocr", "first page words", 5000, "", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/carry" + std::to_string(n++) + ".pdf";
    // Page 2 starts as a scan; `mark_ocr` then gives it a reading as if OCR had already run.
    const auto id = store(path, {page(1, "first page words"), page(2, "", true)});
    mark_ocr(id, 2, "recognised scanned words", {{"recognised", {0.1f, 0.1f, 0.2f, 0.2f}}});
    // Besides the OCR version, this plants values in columns the store leaves alone. Read back as
    // one number at the end of the round they give 1 + 5 * 10 + 1 * 100 = 151.
    must(conn().execute("UPDATE files SET ocr_version = ?1, author = 'Ann', created_secs = 5, info_read = 1 "
                        "WHERE id = ?2",
                        c.stored_ocr_version, id));
    if (c.stored_without_digest)
      must(conn().execute("UPDATE files SET content_sha256 = NULL WHERE id = ?1", id));
    // Page 2 either still lacks text or now brings its own layer, which then wins over the carried
    // reading.
    const auto again = store(path, {page(1, c.first_page),
                                    page(2, c.still_needs_ocr ? "" : "fresh layer text", c.still_needs_ocr)},
                             c.mtime, c.size, c.digest);
    // The update in place keeps the id, so rows elsewhere that refer to the file stay valid.
    EXPECT_EQ(again, id);
    // The row names the bytes it now holds.
    EXPECT_EQ(text_value("SELECT COALESCE(content_sha256, '') FROM files WHERE id = " +
                         std::to_string(id)),
              c.digest);
    EXPECT_EQ(source_of(id, 2), c.source);
    // One word is searched for, so the check does not depend on how the card lays out the rest.
    EXPECT_EQ(body_of(id, 2).find("recognised") != std::string::npos, c.body_is_ocr_text) << body_of(id, 2);
    EXPECT_EQ(queued(id), c.queued);
    EXPECT_EQ(int_value("SELECT scanned_pages FROM files WHERE id = " + std::to_string(id)), c.queued);
    EXPECT_EQ(text_value("SELECT status FROM files WHERE id = " + std::to_string(id)), c.status);
    // Boxes belong to the reading: they are kept with a carried text and gone when the page falls
    // back to native.
    EXPECT_EQ(int_value("SELECT ocr_boxes_blob IS NOT NULL FROM pages_meta WHERE file_id = " +
                        std::to_string(id) + " AND page_num = 2"),
              c.source == "ocr" ? 1 : 0);
    // The row takes the current OCR version even when the carried text is stale. From then on it
    // is the queue row that makes sure of a new reading.
    EXPECT_EQ(int_value("SELECT ocr_version FROM files WHERE id = " + std::to_string(id)), 1);
    // Columns this call never writes keep their values.
    EXPECT_EQ(int_value("SELECT (author = 'Ann') + created_secs * 10 + info_read * 100 FROM files WHERE id = " +
                        std::to_string(id)),
              151);
  }
}

// A recognised word or phrase at a fixed place on the page; the same box serves for each of them.
OcrWordBox word(std::string text) { return OcrWordBox{std::move(text), {0.1f, 0.1f, 0.2f, 0.2f}}; }

// A page read again by OCR (the file had an older OCR) takes the new
// reading: an OCR text is no text layer to keep, and the words an earlier
// reading added to a kept layer are not kept beside the new reading's.
TEST_F(StoreExtractedTest, ANewReadingReplacesAnEarlierOne) {
  // Expected texts pass through the same card builder as stored ones, so the test does not repeat
  // the builder's own changes to the text.
  const auto card_body = [](const std::string& text) {
    return cards::build_page_card(text, {}, "", "").body;
  };
  // For the page with a layer, "Pin notes" is already in the layer and is not added again, while
  // "Thermal shutdown" follows on a line of its own.
  const struct {
    const char* name;
    std::string layer;  // the page's text layer; empty for a scan
    records::OcrPageOutput first, second;
    std::string after_first, after_second;
  } rows[] = {
      {"a scan",
       "",
       {1, "Tbe quick brown fox", {word("Tbe quick"), word("brown fox")}},
       {1, "The quick brown fox", {word("The quick"), word("brown fox")}},
       "Tbe quick brown fox",
       "The quick brown fox"},
      {"a sound layer with words OCR added",
       "Pin notes",
       {1, "Pin notes Thermal shutdown", {word("Pin notes"), word("Thermal shutdown")}},
       {1, "Pin notes Thermal cutoff", {word("Pin notes"), word("Thermal cutoff")}},
       "Pin notes\nThermal shutdown",
       "Pin notes\nThermal cutoff"},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = "/again" + std::to_string(n++) + ".pdf";
    // Both kinds of page are stored as needing OCR; only the text of the layer differs.
    const auto id = store(path, {page(1, row.layer, true)});
    ASSERT_TRUE(must(marl_testing::store_ocr_result(conn(), id, row.first)));
    EXPECT_EQ(body_of(id, 1), card_body(row.after_first));
    // Version 0 lies below the current one, so the next store finds the first reading stale.
    must(conn().execute("UPDATE files SET ocr_version = 0 WHERE id = ?1", id));
    store(path, {page(1, row.layer, true)});  // the same bytes, read again
    // The stale reading is what puts the page back in the queue; a current one would have been
    // carried without a row.
    ASSERT_EQ(queued(id), 1);
    // The old text stays in place while the page waits, so a search can still find it.
    EXPECT_EQ(body_of(id, 1), card_body(row.after_first)) << "searchable meanwhile";
    ASSERT_TRUE(must(marl_testing::store_ocr_result(conn(), id, row.second)));
    // For the layered page, "Thermal shutdown" has to be gone. Left beside "Thermal cutoff", words
    // from an outdated reading would pile up.
    EXPECT_EQ(body_of(id, 1), card_body(row.after_second));
    EXPECT_EQ(source_of(id, 1), "ocr");
  }
}

// A new extraction of the same bytes (a raised extraction version) gives a
// page whose sound layer was kept by OCR that extraction's layer, with the
// words the reading added that the new layer still lacks; so also a row
// from before the index told kept layers apart. A layer that is no longer
// found sound has no OCR text to fall back on: the page is read again.
TEST_F(StoreExtractedTest, ANewExtractionReachesAPageWhoseLayerOcrKept) {
  // The reading corrects the layer's "Tbe" to "The" and adds a phrase the layer lacks.
  const records::OcrPageOutput reading{
      1, "The notes Thermal shutdown", {word("The notes"), word("Thermal shutdown")}};
  // `older_row` and `now_unsound` choose the situation, `body` and `queued` say what the second
  // store must leave.
  const struct {
    const char* name;
    bool older_row;    // stored before kept layers were told apart
    bool now_unsound;  // the new extractor finds the layer unsound
    std::string body;  // after the new extraction
    std::int64_t queued;
  } rows[] = {
      {"a kept layer", false, false, "The notes\nThermal shutdown", 0},
      {"a row from before", true, false, "The notes\nThermal shutdown", 0},
      {"a kept layer now found unsound", false, true, "Tbe notes\nThe notes\nThermal shutdown", 1},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = "/layer" + std::to_string(n++) + ".pdf";
    const auto id = store(path, {page(1, "Tbe notes", true)});
    ASSERT_TRUE(must(marl_testing::store_ocr_result(conn(), id, reading)));
    // "The notes" is not found in the layer "Tbe notes", so it is added next to it. The page then
    // holds three lines: the layer and both phrases of the reading.
    ASSERT_EQ(body_of(id, 1),
              cards::build_page_card("Tbe notes\nThe notes\nThermal shutdown", {}, "", "").body);
    // Without a WHERE clause this reaches the pages of earlier rounds too, which are not looked at
    // again.
    if (row.older_row) must(conn().execute("UPDATE pages_meta SET kept_layer = 0"));
    // The new layer already says "The notes", so only "Thermal shutdown" is left to add: two lines
    // in place of three.
    ExtractedPage better = page(1, "The notes", true);
    better.unsound_text = row.now_unsound;
    store(path, {better});
    // When the new layer is unsound it is not used, and the three lines from before remain until
    // the page is read again.
    EXPECT_EQ(body_of(id, 1), cards::build_page_card(row.body, {}, "", "").body);
    EXPECT_EQ(source_of(id, 1), "ocr");
    // Only the unsound layer queues the page. In the other cases the reading's words are reused
    // and OCR has nothing to do.
    EXPECT_EQ(queued(id), row.queued);
    if (row.now_unsound) {
      // The reading replaces the layer.
      ASSERT_TRUE(must(marl_testing::store_ocr_result(conn(), id, reading)));
      // This time the layer counts as unsound, so the body is the reading's text alone, without
      // the misread "Tbe notes".
      EXPECT_EQ(body_of(id, 1), cards::build_page_card(reading.text, {}, "", "").body);
    }
  }
}

// An index written before kept layers were told apart, opened now: its
// "ocr" page whose sound layer its reading kept is still known as a kept
// layer, so a new extraction that finds that layer unsound reads the page
// again; a page whose body is its reading's text keeps that text.
TEST_F(StoreExtractedTest, AKeptLayerStoredBeforeTheIndexToldThemApartIsReadAgainWhenFoundUnsound) {
  // Two pages with the same stored source "ocr" but different bodies: here the layer was kept and
  // words were added to it, below the body is the reading itself.
  const records::OcrPageOutput reading{
      1, "The notes Thermal shutdown", {word("The notes"), word("Thermal shutdown")}};
  const records::OcrPageOutput scan_reading{1, "Scanned memo text", {word("Scanned memo text")}};
  // The layer is sound when first stored, so the reading adds to it instead of replacing it.
  const auto layer_id = store("/older-layer.pdf", {page(1, "Tbe notes", true)});
  ASSERT_TRUE(must(marl_testing::store_ocr_result(conn(), layer_id, reading)));
  const auto scan_id = store("/older-scan.pdf", {page(1, "", true)});
  ASSERT_TRUE(must(marl_testing::store_ocr_result(conn(), scan_id, scan_reading)));

  // The file in the shape of the release before the column, then opened.
  exec("ALTER TABLE pages_meta DROP COLUMN kept_layer");
  // The path of the fixture's own database file, needed to open the same data a second time.
  const std::filesystem::path file = dir_ / "data" / "index_v2.db";
  // An empty handle replaces the old one first, so the file is not still held by it when it is
  // opened again.
  db_ = IndexDb{};
  // Opening brings the missing column back and fills it for the rows already there.
  db_ = must(open_index_db(file));
  // The column was dropped with its values, so this 1 has to come from what the page still holds:
  // a body that differs from its reading's text.
  EXPECT_EQ(int_value("SELECT kept_layer FROM pages_meta WHERE file_id = " + std::to_string(layer_id)), 1);
  // Here body and reading agree, so the page is not taken for one with a kept layer.
  EXPECT_EQ(int_value("SELECT kept_layer FROM pages_meta WHERE file_id = " + std::to_string(scan_id)), 0);

  // The same file again, now with a layer the extractor does not accept.
  ExtractedPage unsound = page(1, "The notes", true);
  unsound.unsound_text = true;
  store("/older-layer.pdf", {unsound});
  // Had the page been taken for a plain OCR text, it would have been carried over without being
  // read again.
  EXPECT_EQ(queued(layer_id), 1) << "the layer now found unsound is read again";
  EXPECT_EQ(body_of(layer_id, 1),
            cards::build_page_card("Tbe notes\nThe notes\nThermal shutdown", {}, "", "").body)
      << "searchable meanwhile";
  ASSERT_TRUE(must(marl_testing::store_ocr_result(conn(), layer_id, reading)));
  // With the layer found unsound, the new reading takes over the whole body.
  EXPECT_EQ(body_of(layer_id, 1), cards::build_page_card(reading.text, {}, "", "").body);

  // A page that was a scan now comes with a garbled layer. This must not displace the good reading
  // it already has.
  ExtractedPage garbled = page(1, "Scnaned", true);
  garbled.unsound_text = true;
  store("/older-scan.pdf", {garbled});
  EXPECT_EQ(queued(scan_id), 0) << "an OCR text is carried, not read again";
  EXPECT_EQ(body_of(scan_id, 1), cards::build_page_card(scan_reading.text, {}, "", "").body);
}

// A native page can hold words that OCR found in its pictures. They are not in the text layer, so
// a new extraction has to add them again from the stored boxes.
TEST_F(StoreExtractedTest, NativePageKeepsItsPictureWordsAcrossReExtraction) {
  const auto id = store("/pictures.pdf", {page(1, "Page text")});
  const std::vector<OcrWordBox> words = {{"Label", {0, 0, 1, 1}}, {"Caption", {0, 0, 1, 1}}};
  const auto blob = records::encode_word_box_list(words);
  // Only the boxes are set and the source stays "native", which makes the page one that
  // `read_earlier_ocr` picks by its boxes alone.
  must(conn().execute("UPDATE pages_meta SET ocr_boxes_blob = ?1 WHERE file_id = ?2", Blob{blob}, id));
  store("/pictures.pdf", {page(1, "New page text")});
  // The new text comes first, then each picture word on its own line.
  const cards::PageCard expected = cards::build_page_card("New page text\nLabel\nCaption", {}, "", "");
  // The stored body is the segmented form, so the expected card is segmented before the
  // comparison.
  EXPECT_EQ(body_of(id, 1), segment_cjk_for_fts(expected.body).view());
  EXPECT_EQ(source_of(id, 1), "native");
  auto stmt = must(conn().prepare("SELECT ocr_boxes_blob FROM pages_meta WHERE file_id = ?1"));
  must(stmt.bind_all(id));
  ASSERT_TRUE(must(stmt.step()));
  const auto stored = stmt.blob_view(0);
  // The boxes are compared byte for byte: they are passed on as stored, so a further extraction
  // can use them again.
  EXPECT_EQ(std::vector<std::uint8_t>(stored.begin(), stored.end()), blob);

  // A blob that does not decode: no words, written back unchanged.
  const std::vector<std::uint8_t> junk = {0xFF, 0xFF, 0xFF};
  must(conn().execute("UPDATE pages_meta SET ocr_boxes_blob = ?1 WHERE file_id = ?2", Blob{junk}, id));
  store("/pictures.pdf", {page(1, "Third text")});
  EXPECT_NE(body_of(id, 1).find("Third text"), std::string::npos);
  // The words are taken from the boxes at each extraction, not from the old body, so they
  // disappear with a blob that gives none.
  EXPECT_EQ(body_of(id, 1).find("Label"), std::string::npos);
  EXPECT_EQ(int_value("SELECT hex(ocr_boxes_blob) = 'FFFFFF' FROM pages_meta WHERE file_id = " + std::to_string(id)), 1);
}

// Rows are planted in the tables that hang on a file or its pages, so that each of them would show
// up if a re-extraction left it behind.
TEST_F(StoreExtractedTest, ReExtractionReplacesPagesFiguresAcronymsAndEmbeddings) {
  const auto id = store("/re.pdf", {page(1, "one"), page(2, "two")});
  // `layout_done` is set to 1 to tell old page rows from new ones.
  exec("INSERT INTO figures(file_id, page_num, label, x0, y0, x1, y1) VALUES (" + std::to_string(id) +
       ", 1, 'image', 0, 0, 1, 1);"
       "INSERT INTO acronyms VALUES (" + std::to_string(id) + ", 'XX', 'Ex Ex');"
       "UPDATE pages_meta SET layout_done = 1;"
       "INSERT INTO page_embeddings SELECT rowid, 'm' FROM pages_meta;"
       "INSERT INTO chunk_vectors(page_rowid, start_byte, end_byte, vec) SELECT rowid, 0, 1, x'00' FROM pages_meta;");
  // One page instead of two, so a page row that is not removed would also show in the counts.
  store("/re.pdf", {page(1, "uno")});
  // The store does not delete embeddings and vectors by name. They vanish with their pages_meta
  // rows, which needs the cascade to work on this connection.
  for (const char* table : {"figures", "page_embeddings", "chunk_vectors"}) {
    EXPECT_EQ(int_value(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  }
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM acronyms WHERE short = 'XX'"), 0);
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM pages_fts"), 1);
  // The page row is inserted anew and not updated, so `layout_done` is back at its default and the
  // layout work is due again.
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM pages_meta WHERE layout_done = 0"), 1);
  EXPECT_EQ(int_value("SELECT page_count FROM files"), 1);
}

// The same definition occurs twice on each of two pages, yet a pair may appear only once for the
// file.
TEST_F(StoreExtractedTest, AcronymPairsAreStoredOnce) {
  const std::string body =
      "The Pulse Width Modulation (PWM) output drives the fan. The PWM signal is set by the "
      "controller. Pulse Width Modulation (PWM) is also used for the LEDs.";
  const auto id = store("/acr.pdf", {page(1, body), page(2, body)});
  // The expected count is built along the same path: cards from the page texts, then pairs from
  // the card bodies.
  const auto doc = cards::build_page_contexts(
      std::vector<cards::DocumentPage>{{1, body}, {2, body}}, {});
  std::vector<std::string> bodies;
  for (const auto& c : doc.cards) bodies.push_back(c.body);
  auto pairs = cards::extract_acronyms(bodies);
  // std::unique drops only equal neighbours, so the pairs are sorted by both forms first.
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    return std::tie(a.short_form, a.long_form) < std::tie(b.short_form, b.long_form);
  });
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM acronyms WHERE file_id = " + std::to_string(id)),
            static_cast<std::int64_t>(pairs.size()));
}

// The column `english` is 1 for English, 0 for another language and -1 when undecided.
TEST_F(StoreExtractedTest, LanguageVoteUsesAtMost20000BytesOfText) {
  struct Case {
    std::string name;
    std::vector<ExtractedPage> pages;
    int english;
  };
  // 10000 times two bytes fills the cap of 20000 exactly, so whatever follows lies beyond it.
  std::string filler;
  for (int i = 0; i < 10000; ++i) filler += "x ";
  std::string multibyte;  // 19999 bytes of "x" then a 3-byte character straddling the cap
  // The next character takes bytes 20000 to 20002 and so crosses the cap, where the cut must not
  // leave part of it.
  multibyte.assign(19999, 'x');
  // Nine votes decide nothing, while ten do. Five against five counts as English. Votes add up
  // over pages: 1 English against 5 others on the first page and 5 more on the second give 1 to
  // 10, so 0. In the last two cases the English words lie past the cap and are not counted.
  const std::vector<Case> cases = {
      {"nine votes", {page(1, "the the the the the the the the the")}, -1},
      {"tie of ten", {page(1, "the and with this from de la el les des")}, 1},
      {"mostly other", {page(1, "the de la el les des"), page(2, "und der ist mit von")}, 0},
      {"only the first 20000 bytes", {page(1, filler + std::string(50, ' ') + "the the the the the the the the the the"),
                                      page(2, "the the the the the the the the the the the")}, -1},
      {"cut at a character boundary", {page(1, multibyte + "東 the the the the the the the the the the")}, -1},
  };
  int n = 0;
  for (const Case& c : cases) {
    const auto id = store("/lang" + std::to_string(n++) + ".pdf", c.pages);
    EXPECT_EQ(int_value("SELECT english FROM files WHERE id = " + std::to_string(id)), c.english) << c.name;
  }
}

// The trigger fails the third page, when the file row has been written and, for the existing file,
// its old pages have been deleted.
TEST_F(StoreExtractedTest, AFailingStatementLeavesNoPartialRows) {
  store("/keep.pdf", {page(1, "old one"), page(2, "old two")});
  exec("CREATE TRIGGER fail_page BEFORE INSERT ON pages_meta WHEN NEW.page_num = 3 "
       "BEGIN SELECT RAISE(ABORT, 'forced failure'); END;");
  // Taken before the failing calls; status and page count would give away a file row that was
  // updated and not rolled back.
  const auto before_files = text_column("SELECT path_key || status || page_count FROM files ORDER BY id");
  // An existing file has to get its old rows back, and a new one must not appear at all.
  for (const std::string path : {"/keep.pdf", "/new.pdf"}) {
    auto r = marl_testing::store_extracted(conn(), rec(path), 200, 1,
                                           {page(1, "a"), page(2, "b"), page(3, "c", true)}, {}, 0);
    ASSERT_FALSE(r) << path;
    // RAISE(ABORT) is reported as a constraint error with a more detailed extended code, hence the
    // comparison of the primary code.
    EXPECT_EQ(r.error().primary_code(), SQLITE_CONSTRAINT);
    EXPECT_TRUE(conn().is_autocommit());
  }
  EXPECT_EQ(text_column("SELECT path_key || status || page_count FROM files ORDER BY id"), before_files);
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM pages_fts"), 2);
  // The old words are still found, so the full-text index was rolled back along with the tables.
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH 'old'"), 2);
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM ocr_queue"), 0);
}

// A file is stored with its facts, pages, acronyms and queue rows (whole
// pages and picture areas) in one transaction: whichever of them fails, none
// of them is there, and a file stored earlier keeps what it had.
TEST_F(StoreExtractedTest, AFailureAnywhereInTheStoreLeavesNothingOfTheFile) {
  // Page 1 defines one acronym and has a picture area to read, page 2 is a scan. One call
  // therefore writes to each of the tables that the triggers below can block.
  const std::vector<ExtractedPage> pages = {
      page(1,
           "The Pulse Width Modulation (PWM) output drives the fan. The PWM duty sets the speed."),
      page(2, "", true)};
  const std::vector<records::PageRegions> regions = {{1, {{0.1f, 0.1f, 0.5f, 0.5f}}}};
  // Giving document facts makes the store write author and title as well, a separate statement
  // after the file row.
  const records::PdfInfo info{"Ann Writer", 1234, "A Proper Document Title"};
  auto store_all = [&](const std::string& path) {
    return marl_testing::store_extracted(conn(), rec(path), 200, 1, pages, {}, 3, regions, info);
  };
  ASSERT_TRUE(store_all("/keep.pdf"));
  // COALESCE is needed because joining with NULL gives NULL in SQL, which would hide the other
  // columns.
  const std::string rows_sql =
      "SELECT path_key || status || page_count || scanned_pages || COALESCE(author, '') || "
      "COALESCE(title, '') || "
      "info_read || mtime_secs FROM files ORDER BY id";
  const auto files_before = text_column(rows_sql);
  const std::string counts_sql =
      "SELECT (SELECT COUNT(*) FROM pages_meta) || ' ' || (SELECT COUNT(*) FROM pages_fts) || ' ' "
      "|| "
      "(SELECT COUNT(*) FROM ocr_queue) || ' ' || (SELECT COUNT(*) FROM acronyms)";
  // Two page rows, two full-text rows, two queue rows (one area, one whole page) and one acronym.
  EXPECT_EQ(text_value(counts_sql), "2 2 2 1");

  // Each trigger stops the store at a different point. Acronyms are written before the pages and
  // the queue after them. The last one fires only for a statement that sets `info_read`, which the
  // upsert of the file row does not.
  const char* triggers[] = {
      "BEFORE INSERT ON ocr_queue WHEN NEW.regions IS NOT NULL",
      "BEFORE INSERT ON ocr_queue WHEN NEW.regions IS NULL",
      "BEFORE INSERT ON acronyms",
      "BEFORE UPDATE OF info_read ON files",
  };
  for (const char* trigger : triggers) {
    SCOPED_TRACE(trigger);
    exec(std::string("CREATE TRIGGER fail_store ") + trigger +
         " BEGIN SELECT RAISE(ABORT, 'forced'); END;");
    // The same call is made for a file that is already there and for one that is not.
    for (const std::string path : {"/keep.pdf", "/new.pdf"}) {
      auto r = store_all(path);
      ASSERT_FALSE(r) << path;
      EXPECT_EQ(r.error().primary_code(), SQLITE_CONSTRAINT);
      EXPECT_TRUE(conn().is_autocommit());
    }
    // Time and facts are compared too, so an update of the file row that outlived the failure
    // would be noticed.
    EXPECT_EQ(text_column(rows_sql), files_before);
    EXPECT_EQ(text_value(counts_sql), "2 2 2 1");
    // Removed before the next round, since the triggers share a name and each is to act alone.
    exec("DROP TRIGGER fail_store");
  }
  // With the fault gone the same call stores the whole file.
  const auto id = must(store_all("/new.pdf"));
  // The joined columns read: status, 2 pages, 2 scanned, author, title, and 1 for `info_read`.
  EXPECT_EQ(
      text_value(
          "SELECT status || page_count || scanned_pages || author || title || info_read FROM files "
          "WHERE id = " +
          std::to_string(id)),
      "partial_ocr22Ann WriterA Proper Document Title1");
  // The picture area of page 1 and the whole of page 2.
  EXPECT_EQ(queued(id), 2);
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM acronyms WHERE file_id = " + std::to_string(id)), 1);
}

// Names and texts that tend to break quoting, case handling or encoding have to come back exactly,
// or in the documented display form.
TEST_F(StoreExtractedTest, AwkwardPathsAndTextsRoundTrip) {
  // The first two differ only in case and have to stay two files. The quotes and SQL words would
  // do harm if a path were pasted into a statement instead of bound.
  const std::vector<std::string> paths = {
      "/a/Report.pdf",
      "/a/report.pdf",
      "/a/it's \"quoted\"; DROP TABLE files; --.pdf",
      "/a/tab\there\x01\x1f.pdf",
      "/a/中文 한국어 日本語.pdf",
      "/a/cafe\xCC\x81 e\xCC\x88.pdf",  // combining marks, not normalised
      "/a/bad\xff\xfe name\x80.pdf",     // not UTF-8
  };
  const std::string text = "It's \"quoted\" \x01 tab\t 中文 cafe\xCC\x81 bad\xff byte";
  std::vector<std::int64_t> ids;
  // Each page is stored as needing OCR, so that each path also has a queue row to come back from.
  for (const auto& p : paths) ids.push_back(store(p, {page(1, text, true)}));
  // As many ids as paths: no two of these names were folded into one key.
  EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.end()).size(), paths.size());
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM files"), static_cast<std::int64_t>(paths.size()));

  const IndexedFileMap all = must(list_all_indexed_files(conn()));
  ASSERT_EQ(all.size(), paths.size());
  for (const auto& p : paths) {
    // Looked up by a key made afresh from the path, so the stored key and the computed one have to
    // agree.
    auto it = all.find(rec(p));
    ASSERT_NE(it, all.end()) << p;
    EXPECT_EQ(it->first.path.native(), p);  // byte-exact
  }
  // The last path holds three bytes that are not UTF-8, and each becomes one U+FFFD. The display
  // column therefore cannot give the path back; the exact bytes need the raw column.
  EXPECT_EQ(text_value("SELECT display_path FROM files WHERE id = " + std::to_string(ids.back())),
            "/a/bad\uFFFD\uFFFD name\uFFFD.pdf");
  EXPECT_EQ(text_value("SELECT file_name FROM files WHERE id = " + std::to_string(ids.back())),
            "bad\uFFFD\uFFFD name\uFFFD.pdf");
  // The queue hands back the exact path too.
  std::set<std::string> from_queue;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // Each file put one page in the queue, so there are as many entries as paths.
    auto next = must(next_ocr_page(conn()));
    ASSERT_TRUE(next);
    from_queue.insert(next->path.native());
    // The entry is dropped so that the next call comes to another file.
    must(drop_ocr_queue_entry(conn(), next->file_id, next->page_num));
  }
  // Compared as sets, because the order in which the queue serves the files is not the point here.
  EXPECT_EQ(from_queue, std::set<std::string>(paths.begin(), paths.end()));
  // Texts reach the full-text table unchanged apart from the CJK separators
  // and the control characters, which become spaces.
  auto stmt = must(conn().prepare("SELECT body FROM pages_fts LIMIT 1"));
  ASSERT_TRUE(must(stmt.step()));
  std::string shown = text;
  // The control character is replaced in the expected text, too, before the card is built from it.
  shown[shown.find('\x01')] = ' ';
  EXPECT_EQ(strip_cjk_separators(stmt.text_view(0)).view(),
            cards::build_page_contexts(std::vector<cards::DocumentPage>{{1, shown}}, {}).cards[0].body);
}

// Each UTF-16 unit is written low byte first, so "a" becomes 0x61, 0x00 and U+6771 becomes 0x71,
// 0x67.
TEST(PathColumnsTest, RawBlobIsLittleEndianUtf16WithEscapes) {
  EXPECT_TRUE(path_to_raw_blob("").empty());
  EXPECT_EQ(path_to_raw_blob("/a"), (std::vector<std::uint8_t>{'/', 0, 'a', 0}));
  EXPECT_EQ(path_to_raw_blob("\xE6\x9D\xB1"), (std::vector<std::uint8_t>{0x71, 0x67}));  // 東
  // A byte that is not valid UTF-8 is stored as the lone surrogate 0xDC00 plus its value: 0xFF
  // gives 0xDCFF, written FF DC. Valid UTF-8 cannot contain surrogates, so the escape is
  // unambiguous.
  EXPECT_EQ(path_to_raw_blob("\xff"), (std::vector<std::uint8_t>{0xFF, 0xDC}));
  // A path ending in a slash has no file name, and the column is then empty rather than "b".
  EXPECT_EQ(path_file_name_column("/a/b/"), "");
  EXPECT_EQ(path_file_name_column("/a/b.pdf"), "b.pdf");
}

}  // namespace
}  // namespace marl_core::db
