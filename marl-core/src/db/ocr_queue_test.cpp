/*
 * Checks the OCR queue against a real index database: the order in which pages are served, the
 * retry limit, which pages are accepted and how the file's status and count follow the rows. The
 * tests act through the public queue functions and then read the tables directly with SQL, so that
 * a wrong side effect shows even where the return value is right.
 */
#include "db/ocr_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db/db_test_support.h"

namespace marl_core::db {
namespace {

using records::NormRect;
using records::PageRegions;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::IndexFixture;
using testing::must;

class OcrQueueTest : public IndexFixture {
 protected:
  // Drains the queue, returning (file id, page) in serving order.
  std::vector<std::pair<std::int64_t, std::uint32_t>> drain() {
    std::vector<std::pair<std::int64_t, std::uint32_t>> order;
    // Ends only because each served page is dropped; serving alone does not remove it.
    while (auto next = must(next_ocr_page(conn()))) {
      order.emplace_back(next->file_id, next->page_num);
      must(drop_ocr_queue_entry(conn(), next->file_id, next->page_num));
    }
    return order;
  }
};

TEST_F(OcrQueueTest, ServesHigherPriorityThenSmallerFileThenLowerPage) {
  // Each rule of the order decides once: priority 5 goes before 1 although the last file is
  // smallest at 10 bytes, size 100 goes before 9000 at equal priority, and page 1 goes before page
  // 2 although it was listed second.
  const auto big_high = add_file("/big.pdf", {"", "", ""}, {2, 3}, 9000, 5);
  const auto small_low = add_file("/small.pdf", {""}, {1}, 10, 1);
  const auto small_high = add_file("/tiny.pdf", {"", ""}, {2, 1}, 100, 5);
  EXPECT_THAT(drain(), ElementsAre(std::pair{small_high, 1u}, std::pair{small_high, 2u},
                                   std::pair{big_high, 2u}, std::pair{big_high, 3u},
                                   std::pair{small_low, 1u}));
  EXPECT_EQ(must(next_ocr_page(conn())), std::nullopt);
  for (auto id : {big_high, small_low, small_high}) EXPECT_EQ(status_of(id), "indexed");
}

TEST_F(OcrQueueTest, FailedPageMovesBackAndIsDroppedAfterTheThirdFailure) {
  const auto a = add_file("/a.pdf", {"", ""}, {1, 2}, 100, 2000);
  const auto b = add_file("/b.pdf", {""}, {1}, 100, 1001);
  struct Step {
    bool stays;
    std::int64_t attempts;  // of a/1 afterwards, -1 when gone
    std::int64_t scanned;   // of file a afterwards
  };
  // The third failure removes the entry, so the count for file a drops from 2 to 1, which leaves
  // page 2.
  const std::vector<Step> ladder = {{true, 1, 2}, {true, 2, 2}, {false, -1, 1}};
  for (const Step& s : ladder) {
    EXPECT_EQ(must(defer_ocr_page(conn(), a, 1)), s.stays);
    EXPECT_EQ(int_value("SELECT COALESCE((SELECT attempts FROM ocr_queue WHERE file_id = " +
                        std::to_string(a) + " AND page_num = 1), -1)"),
              s.attempts);
    EXPECT_EQ(int_value("SELECT scanned_pages FROM files WHERE id = " + std::to_string(a)), s.scanned);
  }
  // After the first failure (2000 - 1000 = 1000) page a/1 sat behind b (1001).
  EXPECT_THAT(drain(), ElementsAre(std::pair{a, 2u}, std::pair{b, 1u}));
  // An entry that is gone: false, nothing changes.
  const auto before = int_value("SELECT total_changes()");
  EXPECT_FALSE(must(defer_ocr_page(conn(), a, 1)));
  EXPECT_EQ(int_value("SELECT total_changes()"), before);
}

TEST_F(OcrQueueTest, RegionsAreQueuedOnlyForNativePagesWithoutWords) {
  // Only page 1 should be accepted. Page 2 is given OCR boxes below, page 3 becomes an OCR page,
  // page 4 is queued beforehand and page 99 does not exist.
  const auto id = add_file("/r.pdf", {"native one", "native two", "scanned", "native four"}, {3}, 777);
  must(conn().execute("UPDATE pages_meta SET ocr_boxes_blob = x'00' WHERE file_id = ?1 AND page_num = 2", id));
  // Page 3 starts out queued by the fixture; clearing the queue and the file row makes sure that
  // the later counts come from the call under test.
  exec("DELETE FROM ocr_queue; UPDATE files SET status = 'indexed', scanned_pages = 0;");
  must(conn().execute("UPDATE pages_meta SET source = 'ocr' WHERE file_id = ?1 AND page_num = 3", id));
  // Leaves regions NULL and the priority at its default, so an overwrite by the enqueue below
  // would show.
  must(conn().execute("INSERT INTO ocr_queue(file_id, page_num, size_bytes) VALUES (?1, 4, 1)", id));
  const std::vector<NormRect> rects = {{0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.5f, 1.0f, 1.0f}};
  const std::vector<PageRegions> regions = {
      {1, rects}, {2, rects}, {3, rects}, {4, rects}, {99, rects}};
  must(enqueue_ocr_pages(conn(), id, regions, 3));
  // The fields are page, priority, size and whether regions is NULL. Page 1 took 777 from the file
  // row, while page 4 kept its planted size of 1 and its NULL regions.
  EXPECT_THAT(text_column("SELECT page_num || ':' || priority || ':' || size_bytes || ':' || "
                          "(regions IS NULL) FROM ocr_queue ORDER BY page_num"),
              ElementsAre("1:3:777:0", "4:0:1:1"));
  EXPECT_EQ(status_of(id), "partial_ocr");
  EXPECT_EQ(int_value("SELECT scanned_pages FROM files"), 2);
  EXPECT_THAT(must(read_ocr_regions(conn(), id, 1)), ElementsAreArray(rects));
  EXPECT_TRUE(must(read_ocr_regions(conn(), id, 4)).empty());   // whole page
  EXPECT_TRUE(must(read_ocr_regions(conn(), id, 42)).empty());  // no entry
  must(conn().execute("UPDATE ocr_queue SET regions = x'05ff' WHERE page_num = 1"));
  EXPECT_TRUE(must(read_ocr_regions(conn(), id, 1)).empty());  // undecodable
  // Removing the entries one by one brings the file back to "indexed".
  must(drop_ocr_queue_entry(conn(), id, 1));
  EXPECT_EQ(int_value("SELECT scanned_pages FROM files"), 1);
  must(drop_ocr_queue_entry(conn(), id, 4));
  EXPECT_EQ(status_of(id), "indexed");
  EXPECT_EQ(int_value("SELECT scanned_pages FROM files"), 0);
}

TEST_F(OcrQueueTest, EmptyRegionListChangesNothing) {
  const auto id = add_file("/e.pdf", {"text"});
  const auto before = int_value("SELECT total_changes()");
  must(enqueue_ocr_pages(conn(), id, {}, 1));
  EXPECT_EQ(int_value("SELECT total_changes()"), before);
  EXPECT_EQ(status_of(id), "indexed");
}

TEST_F(OcrQueueTest, RefreshLeavesFailedFilesAlone) {
  for (const std::string status : {"error", "encrypted", "cloud_only"}) {
    const auto id = add_file("/f-" + status + ".pdf", {""}, {1});
    // The 9 is deliberately wrong: one page is queued, so a refresh that touched the row would
    // turn it into 1.
    must(conn().execute("UPDATE files SET status = ?1, scanned_pages = 9 WHERE id = ?2", status, id));
    must(refresh_file_ocr_status(conn(), id));
    EXPECT_EQ(status_of(id), status);
    EXPECT_EQ(int_value("SELECT scanned_pages FROM files WHERE id = " + std::to_string(id)), 9);
    EXPECT_EQ(must(count_file_ocr_queue(conn(), id)), 1);
  }
}

TEST_F(OcrQueueTest, AFailedEnqueueLeavesQueueAndStatusAsTheyWere) {
  const auto id = add_file("/t.pdf", {"one", "two"});
  // ABORT undoes just the failing statement, so the row already inserted for page 1 can vanish
  // only through the rollback of the whole transaction.
  exec("CREATE TRIGGER no_page_two BEFORE INSERT ON ocr_queue WHEN NEW.page_num = 2 "
       "BEGIN SELECT RAISE(ABORT, 'forced'); END;");
  const std::vector<PageRegions> regions = {{1, {{0, 0, 1, 1}}}, {2, {{0, 0, 1, 1}}}};
  auto r = enqueue_ocr_pages(conn(), id, regions, 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().primary_code(), SQLITE_CONSTRAINT);
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM ocr_queue"), 0);
  EXPECT_EQ(status_of(id), "indexed");
  // Autocommit is back on only when no transaction was left open by the failed call.
  EXPECT_TRUE(conn().is_autocommit());
}

}  // namespace
}  // namespace marl_core::db
