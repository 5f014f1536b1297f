/*
 * Feeds OCR output for queued pages through the store helper and compares the page's text, source,
 * word boxes, embeddings, queue rows and file status afterwards. The first tests cover how a
 * result meets the existing text: replaced, kept, extended with missing words, or inserted as a
 * new page. The later ones cover results that come too late and statements that fail midway, where
 * the earlier state must remain. Failures are forced with SQLite triggers that abort a chosen
 * statement. Expected bodies are built with the same card builder as real pages, so a change in
 * card layout does not break the comparisons.
 */
#include "db/ocr_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "cards/cards.h"
#include "db/cjk_segment.h"
#include "db/db_test_support.h"
#include "db/failed_files.h"
#include "db/ocr_queue.h"

namespace marl_core::db {
namespace {

using records::OcrPageOutput;
using records::OcrWordBox;
using testing::IndexFixture;
using testing::must;

// A list of one key, the shape that splitting a text without newlines gives; the expected cards
// are built with it.
const std::vector<std::string> kEmptyKeys = {""};

// A failed decode is recorded as a test failure and gives an empty list, so the comparison that
// follows can still run.
std::vector<OcrWordBox> decoded(records::Decoded<std::vector<OcrWordBox>> r) {
  EXPECT_TRUE(r);
  return r ? *r : std::vector<OcrWordBox>{};
}

// All the boxes share one rectangle, so comparing two lists comes down to their texts and order.
OcrWordBox box(std::string text) { return OcrWordBox{std::move(text), {0.1f, 0.1f, 0.2f, 0.2f}}; }

class StoreOcrPageTest : public IndexFixture {
 protected:
  // Returns the text as stored, separators included, so callers strip it before comparing it with
  // a card's body.
  std::string body(std::int64_t rowid) {
    return text_value("SELECT body FROM pages_fts WHERE rowid = " + std::to_string(rowid)).value_or("<none>");
  }
  // Joins the source and the blob's hex digits. In SQLite hex(NULL) is an empty string, so a page
  // without a blob reads "native:", while one with an empty word list reads "native:00".
  std::string meta(std::int64_t rowid) {
    return text_value("SELECT source || ':' || hex(ocr_boxes_blob) FROM pages_meta WHERE rowid = " +
                      std::to_string(rowid))
        .value_or("<none>");
  }
  // Adds one row to each embedding table, so embeddings_of gives 2 for an embedded page and 0 once
  // both are cleared.
  void embed(std::int64_t rowid) {
    must(conn().execute("INSERT INTO page_embeddings VALUES (?1, 'm')", rowid));
    must(conn().execute("INSERT INTO chunk_vectors(page_rowid, start_byte, end_byte, vec) VALUES (?1, 0, 1, x'01')", rowid));
  }
  std::int64_t embeddings_of(std::int64_t rowid) {
    return int_value("SELECT (SELECT COUNT(*) FROM page_embeddings WHERE page_rowid = " + std::to_string(rowid) +
                     ") + (SELECT COUNT(*) FROM chunk_vectors WHERE page_rowid = " + std::to_string(rowid) + ")");
  }
};

// Pages 1 and 2 are queued and page 3 is not. After the first result one page is left and the file
// stays "partial_ocr"; the second result empties the queue.
TEST_F(StoreOcrPageTest, WholePageResultReplacesTextAndTracksTheQueue) {
  const auto id = add_file("/scan.pdf", {"", "", "native text"}, {1, 2});
  const auto r1 = page_rowid(id, 1);
  embed(r1);
  const std::vector<OcrWordBox> words = {box("Recognised"), box("scan")};
  EXPECT_TRUE(must(
      marl_testing::store_ocr_result(conn(), id, OcrPageOutput{1, "Recognised scan text", words})));
  EXPECT_EQ(strip_cjk_separators(body(r1)).view(),
            cards::build_page_card("Recognised scan text", kEmptyKeys, "", "").body);
  {
    auto stmt = must(conn().prepare("SELECT ocr_boxes_blob FROM pages_meta WHERE rowid = ?1"));
    must(stmt.bind_all(r1));
    ASSERT_TRUE(must(stmt.step()));
    EXPECT_EQ(decoded(records::read_word_box_list(stmt.blob_view(0))), words);
  }
  EXPECT_EQ(meta(r1).substr(0, 4), "ocr:");
  EXPECT_EQ(embeddings_of(r1), 0);
  EXPECT_EQ(status_of(id), "partial_ocr");
  EXPECT_EQ(int_value("SELECT scanned_pages FROM files"), 1);
  EXPECT_EQ(int_value("SELECT english IS NULL FROM files"), 1);
  // The last page: the file is indexed.
  EXPECT_TRUE(must(marl_testing::store_ocr_result(conn(), id, OcrPageOutput{2, "second", {}})));
  EXPECT_EQ(status_of(id), "indexed");
  EXPECT_EQ(int_value("SELECT scanned_pages FROM files"), 0);
  // A result without boxes stores an encoded empty list rather than NULL.
  EXPECT_EQ(meta(page_rowid(id, 2)), "ocr:00");
}

// The text "... -- ,," has nothing searchable in it, so the old body must survive. The page still
// counts as read: its queue row and its embeddings go.
TEST_F(StoreOcrPageTest, ResultWithoutLettersOrDigitsKeepsTheOldText) {
  const auto id = add_file("/punct.pdf", {"old words here"}, {1});
  const auto r = page_rowid(id, 1);
  const std::string before = body(r);
  embed(r);
  EXPECT_TRUE(
      must(marl_testing::store_ocr_result(conn(), id, OcrPageOutput{1, "... -- ,,", {box("--")}})));
  EXPECT_EQ(body(r), before);
  // A sound text layer stays the page's own and the box adds no word; the
  // page, read whole, is an OCR page with the boxes read.
  EXPECT_EQ(meta(r).substr(0, 4), "ocr:");
  EXPECT_NE(meta(r), "ocr:00");
  EXPECT_EQ(embeddings_of(r), 0);
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM ocr_queue"), 0);
}

// Five private-use characters (U+E020..U+E024), as a font with a junk
// Unicode mapping extracts.
const std::string kPua = "\xEE\x80\xA0\xEE\x80\xA1\xEE\x80\xA2\xEE\x80\xA3\xEE\x80\xA4";

TEST_F(StoreOcrPageTest, AWholePageKeepsItsSoundTextAndGainsTheWordsItLacks) {
  // Few letters of native text send a page to OCR, which reads it worse.
  const auto id = add_file("/cjkname.pdf", {"cjkname"}, {1});
  const auto r = page_rowid(id, 1);
  // Of the three boxes, "cjkname" is already on the page; the other two are appended on lines of
  // their own, after the page's own text.
  const std::vector<OcrWordBox> words = {box("gjkname"), box("cjkname"), box("Thermal shutdown")};
  EXPECT_TRUE(
      must(marl_testing::store_ocr_result(conn(), id, OcrPageOutput{1, "gjkname Thermal shutdown", words})));
  EXPECT_EQ(strip_cjk_separators(body(r)).view(),
            cards::build_page_card("cjkname\ngjkname\nThermal shutdown", kEmptyKeys, "", "").body);
  auto stmt =
      must(conn().prepare("SELECT source, ocr_boxes_blob FROM pages_meta WHERE rowid = ?1"));
  must(stmt.bind_all(r));
  ASSERT_TRUE(must(stmt.step()));
  // Read whole, it is an OCR page, whose words are all the words OCR read.
  EXPECT_EQ(stmt.text_view(0), "ocr");
  // All three boxes are stored, including the one that added no text. This differs from a region
  // result, which stores just the words it added.
  EXPECT_EQ(decoded(records::read_word_box_list(stmt.blob_view(1))), words);
  // A SELECT that was stepped and not finished keeps its read open, so it is reset before the next
  // files are added and stored.
  stmt.reset();
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM ocr_queue"), 0);

  // A garbled text layer is replaced.
  const auto id2 = add_file("/junk.pdf", {kPua + kPua + kPua + " Wq"}, {1});
  // Fifteen private-use characters stand against the two letters of "Wq". The whole layer is
  // dropped, and not even those two letters stay in the body.
  EXPECT_TRUE(must(
      marl_testing::store_ocr_result(conn(), id2, OcrPageOutput{1, "Readable words", {box("Readable words")}})));
  EXPECT_EQ(strip_cjk_separators(body(page_rowid(id2, 1))).view(),
            cards::build_page_card("Readable words", kEmptyKeys, "", "").body);
  EXPECT_EQ(meta(page_rowid(id2, 1)).substr(0, 4), "ocr:");

  // A scanned page whose only text is its section heading (its context) has
  // no text layer of its own: the OCR text becomes its text.
  const auto id3 = add_file("/scan-in-section.pdf", {""}, {1});
  const auto r3 = page_rowid(id3, 1);
  // The heading is written straight into the context column, leaving the body without a text
  // layer.
  exec("UPDATE pages_fts SET context = 'Electrical characteristics' WHERE rowid = " +
       std::to_string(r3));
  EXPECT_TRUE(must(marl_testing::store_ocr_result(conn(), id3,
                                  OcrPageOutput{1, "calibration", {box("calibration")}})));
  EXPECT_EQ(meta(r3).substr(0, 4), "ocr:");
}

// A region result looks at the boxes and ignores the output's page text. "METER" is on the page
// already, as case does not count. "Ohm meter" is added whole because "Ohm" is new, even though
// "meter" is not. "R1" is left out although the page lacks it.
TEST_F(StoreOcrPageTest, RegionResultAddsOnlyNewWordsAndStaysNative) {
  const auto id = add_file("/regions.pdf", {"The meter reads volts"});
  const auto r = page_rowid(id, 1);
  // Queuing picture areas alone is enough to make an indexed file "partial_ocr".
  must(enqueue_ocr_pages(conn(), id, std::vector<records::PageRegions>{{1, {{0, 0, 1, 1}}}}, 0));
  EXPECT_EQ(status_of(id), "partial_ocr");
  const std::vector<OcrWordBox> words = {box("R1"), box("Ohm meter"), box("METER"), box("Thermal shutdown")};
  EXPECT_TRUE(must(marl_testing::store_ocr_result(
      conn(), id, OcrPageOutput{1, "ignored in the region case", words})));
  const std::vector<OcrWordBox> kept = {box("Ohm meter"), box("Thermal shutdown")};
  EXPECT_EQ(strip_cjk_separators(body(r)).view(),
            cards::build_page_card("The meter reads volts\nOhm meter\nThermal shutdown", kEmptyKeys, "", "").body);
  auto stmt = must(conn().prepare("SELECT source, ocr_boxes_blob FROM pages_meta WHERE rowid = ?1"));
  must(stmt.bind_all(r));
  ASSERT_TRUE(must(stmt.step()));
  EXPECT_EQ(stmt.text_view(0), "native");
  EXPECT_EQ(decoded(records::read_word_box_list(stmt.blob_view(1))), kept);
  stmt.reset();
  EXPECT_EQ(status_of(id), "indexed");

  // All words already on the page: nothing added, the blob is the empty list.
  const auto id2 = add_file("/regions2.pdf", {"Supply voltage range"});
  must(enqueue_ocr_pages(conn(), id2, std::vector<records::PageRegions>{{1, {{0, 0, 1, 1}}}}, 0));
  const std::string before = body(page_rowid(id2, 1));
  // Both boxes consist of words from "Supply voltage range", so the body stays the same to the
  // byte.
  EXPECT_TRUE(must(marl_testing::store_ocr_result(
      conn(), id2, OcrPageOutput{1, "", {box("SUPPLY voltage"), box("range")}})));
  EXPECT_EQ(body(page_rowid(id2, 1)), before);
  EXPECT_EQ(meta(page_rowid(id2, 1)), "native:00");
}

// The queue row for page 5 is inserted directly, so the page has an entry but no text or meta row.
// The new search row must carry the segmented file name, and the search for "fifth" shows that the
// text was indexed.
TEST_F(StoreOcrPageTest, PageWithoutARowIsInsertedAsOcr) {
  const auto id = add_file("/東京.pdf", {"first"});
  must(conn().execute("INSERT INTO ocr_queue(file_id, page_num) VALUES (?1, 5)", id));
  EXPECT_TRUE(must(marl_testing::store_ocr_result(
      conn(), id, OcrPageOutput{5, "fifth page text", {box("fifth")}})));
  const auto r = page_rowid(id, 5);
  EXPECT_EQ(meta(r).substr(0, 4), "ocr:");
  EXPECT_EQ(text_value("SELECT file_name FROM pages_fts WHERE rowid = " + std::to_string(r)),
            "東\xE2\x80\x8B京.pdf");
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH 'fifth'"), 1);
}

// A result that arrives after the file failed, was extracted again or lost
// its queue entry is not stored: the file's state stays as it is.
TEST_F(StoreOcrPageTest, LateResultsAreDropped) {
  // `meanwhile` runs between queuing the page and storing its result, and stands for whatever
  // overtook the OCR run.
  struct Case {
    std::string name;
    std::function<void(std::int64_t)> meanwhile;
    std::string status_after;
  };
  // The first two cases name their files by position: late0 and late1 come from the counter `n` in
  // the loop. Moving a case means changing its path too, or the failure is recorded for another
  // file.
  const std::vector<Case> cases = {
      {"file failed",
       [&](std::int64_t) {
         must(record_failed_file(conn(), paths::make_path_key("/late0.pdf"), 1, 1, "broken", false,
                                 true));
       },
       "error"},
      {"file encrypted",
       [&](std::int64_t) {
         must(record_failed_file(conn(), paths::make_path_key("/late1.pdf"), 1, 1, "locked", true,
                                 false));
       },
       "encrypted"},
      {"entry dropped", [&](std::int64_t id) { must(drop_ocr_queue_entry(conn(), id, 1)); },
       "indexed"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto id = add_file("/late" + std::to_string(n++) + ".pdf", {"old text"}, {1});
    c.meanwhile(id);
    // The page is looked up after the change, so `before` holds the state that the late result
    // must not touch.
    const auto r = page_rowid(id, 1);
    const std::string before = body(r) + meta(r);
    // A late result comes back as false, not as an error.
    EXPECT_FALSE(must(
        marl_testing::store_ocr_result(conn(), id, OcrPageOutput{1, "late text", {box("late")}})));
    EXPECT_EQ(body(r) + meta(r), before);
    EXPECT_EQ(status_of(id), c.status_after);
  }
  // An unknown file id is different from a late result: it gives a NoRow error.
  auto missing = marl_testing::store_ocr_result(conn(), 4242, OcrPageOutput{1, "x", {}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, DbErrorKind::NoRow);
}

// The trigger fires on the update of `source`, which comes after the queue row is deleted and the
// new text is written. Finding the old body, the queue row and a non-NULL `english` shows that the
// earlier writes were undone and the last one never took effect.
TEST_F(StoreOcrPageTest, AFailingStatementKeepsTheQueueEntry) {
  const auto id = add_file("/fail.pdf", {"old"}, {1});
  exec("CREATE TRIGGER no_source BEFORE UPDATE OF source ON pages_meta "
       "BEGIN SELECT RAISE(ABORT, 'forced'); END;");
  const auto r = page_rowid(id, 1);
  const std::string before = body(r) + meta(r);
  auto res = marl_testing::store_ocr_result(conn(), id, OcrPageOutput{1, "new text", {}});
  ASSERT_FALSE(res);
  EXPECT_EQ(body(r) + meta(r), before);
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM ocr_queue"), 1);
  EXPECT_EQ(status_of(id), "partial_ocr");
  EXPECT_EQ(int_value("SELECT english IS NOT NULL FROM files"), 1);
}

// The queue entry goes first and the file's counters last: a failure at
// either end (or for a page without a row) leaves the page, its embeddings,
// its entry and the file as they were.
TEST_F(StoreOcrPageTest, AFailureAnywhereInTheStoreKeepsThePageAndItsEntry) {
  struct Case {
    const char* trigger;
    std::uint32_t page;  // 2 has no row yet
  };
  const Case cases[] = {
      {"BEFORE DELETE ON ocr_queue", 1},
      {"BEFORE DELETE ON page_embeddings", 1},
      {"BEFORE UPDATE OF scanned_pages ON files", 1},
      {"BEFORE UPDATE OF scanned_pages ON files", 2},
      {"BEFORE INSERT ON pages_meta", 2},
  };
  // A page without a text layer of its own, so the OCR text becomes its text.
  const auto id = add_file("/fail.pdf", {""}, {1});
  must(conn().execute("INSERT INTO ocr_queue(file_id, page_num) VALUES (?1, 2)", id));
  const auto r = page_rowid(id, 1);
  // A row trigger fires only when a row is touched, so the case on page_embeddings needs this page
  // to be embedded.
  embed(r);
  // Packs what a store may change into one string, so a single comparison covers it.
  const auto state = [&] {
    return body(r) + meta(r) + status_of(id) + std::to_string(embeddings_of(r)) +
           std::to_string(int_value("SELECT COUNT(*) FROM ocr_queue")) +
           std::to_string(int_value("SELECT COUNT(*) FROM pages_meta"));
  };
  // Taken once for all the cases: each failure must leave nothing behind, so the next case starts
  // from the same state, and a leftover shows up in its own case.
  const std::string before = state();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trigger);
    exec(std::string("CREATE TRIGGER fail_store ") + c.trigger +
         " BEGIN SELECT RAISE(ABORT, 'forced'); END;");
    EXPECT_FALSE(marl_testing::store_ocr_result(conn(), id,
                                                OcrPageOutput{c.page, "new text", {box("new")}}));
    // Autocommit being on again means that the failed store left no transaction open.
    EXPECT_TRUE(conn().is_autocommit());
    EXPECT_EQ(state(), before);
    exec("DROP TRIGGER fail_store");
  }
  // With the triggers gone the result for page 1 goes through, so the queue entry that was kept is
  // still usable for a retry.
  EXPECT_TRUE(
      must(marl_testing::store_ocr_result(conn(), id, OcrPageOutput{1, "new text", {box("new")}})));
  EXPECT_NE(body(r).find("new text"), std::string::npos);
}

}  // namespace
}  // namespace marl_core::db
