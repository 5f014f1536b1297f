/*
 * Runs the layout queries against a fixture index: listing in batches, the fields of a listed
 * page, storing results, and rollback. Tests add files through add_file, adjust single columns
 * with SQL where a special page is needed, then list a batch and pass it to store_figure_results
 * with made-up detection results. Checks read the tables directly, so they cover the figures rows,
 * the pages_fts columns and the layout_done flag together.
 */
#include "db/figures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cards/cards.h"
#include "db/db_test_support.h"
#include "db/failed_files.h"

namespace marl_core::db {
namespace {

using records::FigureBox;
using records::PageFigures;
using ::testing::ElementsAre;
using testing::IndexFixture;
using testing::must;

// Enough words that the page counts as a text page (short pages are
// "nearly empty" and never go through layout detection).
std::string text_page(const std::string& lead) {
  return lead + ". The regulator keeps the output voltage steady across the whole load range and "
                "the temperature span of the board, with margin for every input condition.";
}

class FiguresTest : public IndexFixture {
 protected:
  // Reduces a batch to its page numbers, in batch order, so tests can check selection and sorting
  // in one comparison.
  std::vector<std::uint32_t> page_nums(const LayoutCandidates& c) {
    std::vector<std::uint32_t> out;
    for (const auto& p : c.pages) out.push_back(p.page_num);
    return out;
  }
};

TEST_F(FiguresTest, NothingWaitingGivesNothing) {
  EXPECT_EQ(must(list_layout_candidates(conn(), 6)), std::nullopt);
  EXPECT_EQ(must(count_layout_pending(conn())), 0);
}

// Follows three files through repeated listing: ten plain pages, a mix of contents, OCR and text
// pages, and a failed file.
TEST_F(FiguresTest, CandidatesComeOneFileAtATimeInSmallBatches) {
  static const char* kTopics[] = {"amplifier", "battery", "capacitor", "diode", "emitter",
                                  "filter", "gate", "heatsink", "inductor", "jumper"};
  std::vector<std::string> ten;
  for (const char* topic : kTopics) {
    ten.push_back(std::string("The ") + topic + " section explains how the " + topic +
                  " behaves under load, why the " + topic + " matters for the board, and which " +
                  topic + " values the designer should pick for a quiet and stable circuit.");
  }
  const auto first = add_file("/first.pdf", ten);
  // Page 2 is empty and named in the last argument, which puts it in the OCR queue; only page 3 is
  // left to wait for layout detection once page 1 becomes kind 3.
  const auto second = add_file("/second.pdf", {text_page("A"), "", text_page("C")}, {2});
  // Kinds 3, 4 and 5 never wait, whatever the file's status.
  must(conn().execute("UPDATE pages_meta SET kind = 3 WHERE file_id = ?1 AND page_num = 1", second));
  const auto failed = add_file("/failed.pdf", {text_page("X"), text_page("Y")});
  must(conn().execute("UPDATE pages_meta SET kind = 5 WHERE file_id = ?1 AND page_num = 1", failed));
  must(record_failed_file(conn(), paths::make_path_key("/failed.pdf"), 1, 1, "bad", false, false));

  // Ten pages of the first file plus page 3 of the second. The failed file adds nothing. No
  // listing has run yet, so this also shows that the count skips kind 3 pages still at layout_done
  // = 0.
  EXPECT_EQ(must(count_layout_pending(conn())), 10 + 1);  // second/2 waits for OCR
  auto batch = must(list_layout_candidates(conn(), 6));
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->file_id, first);
  EXPECT_EQ(batch->path, "/first.pdf");
  EXPECT_THAT(page_nums(*batch), ElementsAre(1, 2, 3, 4, 5, 6));
  // The listing marked these pages as a side effect, including the kind 5 page set up in the
  // failed file.
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM pages_meta WHERE kind IN (3, 4, 5) AND layout_done = 0"), 0);
  std::vector<std::int64_t> rowids;
  for (const auto& p : batch->pages) rowids.push_back(p.rowid);
  must(mark_layout_done(conn(), rowids));
  // The first six are marked now, so the listing goes on at page 7. It returns four pages although
  // six are allowed, because a batch does not run on into the next file.
  batch = must(list_layout_candidates(conn(), 6));
  ASSERT_TRUE(batch);
  EXPECT_THAT(page_nums(*batch), ElementsAre(7, 8, 9, 10));
  // An empty result list still marks the four pages done; otherwise the next call would return
  // them again instead of moving to the second file.
  must(marl_testing::store_figure_results(conn(), *batch, {}));
  batch = must(list_layout_candidates(conn(), 6));
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->file_id, second);
  EXPECT_THAT(page_nums(*batch), ElementsAre(3));  // page 1 is contents, page 2 waits for OCR
  EXPECT_EQ(must(count_layout_pending(conn())), 1);
}

// Page 1 gets a two-line context, OCR source and a valid word blob; page 2 keeps its defaults
// except for a blob that cannot be decoded. Together they show both values of each flag.
TEST_F(FiguresTest, CandidatePagesCarryTheirContextShapeSourceAndWords) {
  const auto id = add_file("/c.pdf", {text_page("One"), text_page("Two")});
  const std::vector<records::OcrWordBox> words = {{"Amplifier", {0.1f, 0.1f, 0.3f, 0.2f}}};
  const auto blob = records::encode_word_box_list(words);
  must(conn().execute("UPDATE pages_meta SET source = 'ocr', ocr_boxes_blob = ?1 WHERE file_id = ?2 AND page_num = 1",
                      Blob{blob}, id));
  must(conn().execute("UPDATE pages_fts SET context = 'Section\nFigure 1 caption' WHERE rowid = ?1", page_rowid(id, 1)));
  // Bytes that read_word_box_list rejects: the page must still be listed, with no words.
  must(conn().execute("UPDATE pages_meta SET ocr_boxes_blob = x'0501' WHERE file_id = ?1 AND page_num = 2", id));
  const auto batch = must(list_layout_candidates(conn(), 6));
  ASSERT_TRUE(batch);
  ASSERT_EQ(batch->pages.size(), 2u);
  EXPECT_TRUE(batch->pages[0].multi_line_context);
  EXPECT_TRUE(batch->pages[0].is_ocr);
  EXPECT_EQ(batch->pages[0].word_boxes, words);
  EXPECT_FALSE(batch->pages[1].multi_line_context);
  EXPECT_FALSE(batch->pages[1].is_ocr);
  EXPECT_TRUE(batch->pages[1].word_boxes.empty());  // undecodable blob
}

// Stores one batch with three different cases: page 1 has a new figure, page 2 had an old figure
// but gets no result, and page 3 takes its figure text from its OCR words.
TEST_F(FiguresTest, StoringABatchWritesRowsFigureTextTagsAndTheDoneMark) {
  const auto id = add_file("/fig.pdf", {text_page("Output voltage versus load current"), text_page("Second"), text_page("Third")});
  const auto r1 = page_rowid(id, 1);
  const auto r2 = page_rowid(id, 2);
  const auto r3 = page_rowid(id, 3);
  // Page 2 had figures and duplicate tag words before.
  exec("INSERT INTO figures(file_id, page_num, label, x0, y0, x1, y1) VALUES (" + std::to_string(id) +
       ", 2, 'image', 0, 0, 1, 1);");
  must(conn().execute("UPDATE pages_fts SET tags = 'alpha  beta alpha', figure = 'old' WHERE rowid = ?1", r2));
  // Page 3 is a scanned page whose words lie inside its figure.
  const std::vector<records::OcrWordBox> words = {{"Gain", {0.2f, 0.2f, 0.3f, 0.25f}},
                                                  {"outside", {0.9f, 0.9f, 0.95f, 0.95f}}};
  must(conn().execute("UPDATE pages_meta SET source = 'ocr', ocr_boxes_blob = ?1 WHERE rowid = ?2",
                      Blob{records::encode_word_box_list(words)}, r3));
  const auto batch = must(list_layout_candidates(conn(), 6));
  ASSERT_TRUE(batch);
  // Page 2 is left out on purpose. The page_header box on page 1 must produce neither a figures
  // row nor searchable figure text.
  const std::vector<PageFigures> results = {
      {1, {FigureBox{"chart", {0.1f, 0.1f, 0.9f, 0.5f}, 0.9f, "Vout Iload"},
           FigureBox{"page_header", {0, 0, 1, 0.05f}, 0.8f, "header"}}},
      {3, {FigureBox{"image", {0.1f, 0.1f, 0.5f, 0.5f}, 0.9f, "worker text"}}},
  };
  must(marl_testing::store_figure_results(conn(), *batch, results));

  // Page 2's old row is gone. On page 3 the stored words win over "worker text": the box of "Gain"
  // (0.2 to 0.3) lies inside the figure (0.1 to 0.5), while "outside" starts at 0.9.
  EXPECT_THAT(text_column("SELECT page_num || ':' || label || ':' || text FROM figures ORDER BY page_num"),
              ElementsAre("1:chart:Vout Iload", "3:image:Gain"));
  // All three pages are done, including page 2, which had no result.
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM pages_meta WHERE layout_done = 1"), 3);
  // Page 2: no result, so no figures; tags kept once each.
  EXPECT_EQ(text_value("SELECT figure || '|' || tags FROM pages_fts WHERE rowid = " + std::to_string(r2)),
            "|alpha beta");
  // Page 1: the chart's words in the tags and its text in the figure column.
  const std::string tags1 = text_value("SELECT tags FROM pages_fts WHERE rowid = " + std::to_string(r1)).value_or("");
  // The added spaces make this a whole-word search that also works at either end of the tag list.
  EXPECT_NE((" " + tags1 + " ").find(" chart "), std::string::npos) << tags1;
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH 'figure:Iload'"), 1);
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH 'figure:header'"), 0);
}

// Each word has six characters, so 214 words with 213 spaces make 214 * 6 + 213 = 1497. One more
// word would need 1504, over the limit.
TEST_F(FiguresTest, RegionTextOfScannedFiguresIsCutTo1500Characters) {
  const auto id = add_file("/long.pdf", {text_page("Long")});
  std::vector<records::OcrWordBox> words;
  // The é takes two bytes in UTF-8, so a cut that counted bytes would give another length. The
  // zero-size box sits at the centre of the page, inside the full-page table below.
  for (int i = 0; i < 400; ++i) words.push_back({"wordé" + std::to_string(i % 10), {0.5f, 0.5f, 0.5f, 0.5f}});
  must(
      conn().execute("UPDATE pages_meta SET source = 'ocr', ocr_boxes_blob = ?1 WHERE file_id = ?2",
                     Blob{records::encode_word_box_list(words)}, id));
  const auto batch = must(list_layout_candidates(conn(), 6));
  ASSERT_TRUE(batch);
  must(marl_testing::store_figure_results(
      conn(), *batch, std::vector<PageFigures>{{1, {FigureBox{"table", {0, 0, 1, 1}, 1, ""}}}}));
  // 214 words of six letters with their spaces fit in 1500 characters; the
  // cut ends before the word it falls in, not inside it.
  EXPECT_EQ(int_value("SELECT length(text) FROM figures"), 1497);
  // The last word kept is number 214, index 213, and 213 % 10 gives the digit 3.
  const std::string text = text_value("SELECT text FROM figures").value_or("");
  EXPECT_TRUE(text.ends_with(" wordé3")) << text.substr(text.size() - 20);
}

// The trigger lets page 1 through and stops the insert for page 2. RAISE(ABORT) undoes just the
// failing statement, so the rows of page 1 can only vanish through the rollback of the whole
// transaction.
TEST_F(FiguresTest, AFailureOnTheSecondPageStoresNothingOfTheBatch) {
  const auto id = add_file("/two.pdf", {text_page("One"), text_page("Two")});
  exec("CREATE TRIGGER no_second BEFORE INSERT ON figures WHEN NEW.page_num = 2 "
       "BEGIN SELECT RAISE(ABORT, 'forced'); END;");
  const auto batch = must(list_layout_candidates(conn(), 6));
  ASSERT_TRUE(batch);
  const FigureBox fig{"image", {0, 0, 1, 1}, 1, "x"};
  auto r = marl_testing::store_figure_results(conn(), *batch,
                                              std::vector<PageFigures>{{1, {fig}}, {2, {fig}}});
  ASSERT_FALSE(r);
  // Autocommit is back on, so the failed store left no transaction open on the connection.
  EXPECT_TRUE(conn().is_autocommit());
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM figures"), 0);
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM pages_meta WHERE layout_done = 1"), 0);
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM pages_fts WHERE figure <> ''"), 0);
  (void)id;
}

}  // namespace
}  // namespace marl_core::db
