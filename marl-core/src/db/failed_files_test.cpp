/*
 * Tests the three write functions against a database supplied by the fixture, checking stored rows
 * with direct SQL rather than through other library calls. The cases cover the retry count, pages
 * kept after a failure, renames, deletes with dependent rows, and rollback. Failures inside a
 * transaction are forced with SQL triggers.
 */
#include "db/failed_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db/db_test_support.h"

namespace marl_core::db {
namespace {

using ::testing::ElementsAre;
using testing::IndexFixture;
using testing::must;

class FailedFilesTest : public IndexFixture {
 protected:
  paths::PathRecord rec(const std::string& p) { return paths::make_path_key(p); }
  std::string row(const std::string& key) {
    return text_value("SELECT status || '|' || mtime_secs || '|' || fail_count || '|' || page_count || '|' || "
                      "scanned_pages || '|' || COALESCE(error_msg, 'NULL') FROM files WHERE path_key = '" + key + "'")
        .value_or("<none>");
  }
};

TEST_F(FailedFilesTest, TransientFailuresStoreMtimeZeroUntilTheThird) {
  struct Step {
    bool transient;
    bool encrypted;
    std::string expected;  // status|mtime|fail_count|page_count|scanned|message
  };
  // The steps run in order on one path, so each expects the count left by the one before. The
  // fourth shows that counting goes on past the limit with the real mtime kept, and the last two
  // that a lasting failure leaves the count at 4.
  const std::vector<Step> ladder = {
      {true, false, "error|0|1|0|0|open failed"},
      {true, false, "error|0|2|0|0|open failed"},
      {true, false, "error|500|3|0|0|open failed"},
      {true, false, "error|500|4|0|0|open failed"},
      {false, false, "error|500|4|0|0|open failed"},
      {false, true, "encrypted|500|4|0|0|open failed"},
  };
  for (const Step& s : ladder) {
    must(record_failed_file(conn(), rec("/t.pdf"), 500, 10, "open failed", s.encrypted, s.transient));
    EXPECT_EQ(row("/t.pdf"), s.expected);
  }
  // A lasting failure on a new path stores its real mtime at once, with a count of 0.
  must(record_failed_file(conn(), rec("/enc.pdf"), 700, 10, "password", true, false));
  EXPECT_EQ(row("/enc.pdf"), "encrypted|700|0|0|0|password");
}

TEST_F(FailedFilesTest, FailureOfAnIndexedFileKeepsItsPagesButNotItsQueue) {
  // Page 2 is empty and listed for the queue, so there is a queue row for the failure to remove.
  const auto id = add_file("/idx.pdf", {"searchable words", ""}, {2});
  must(record_failed_file(conn(), rec("/idx.pdf"), 9, 9, "it's \"broken\"", false, false));
  // The page count stays 2 from the earlier indexing, and the quotes in the message come back
  // unchanged because it is bound as a parameter.
  EXPECT_EQ(row("/idx.pdf"), "error|9|0|2|0|it's \"broken\"");
  EXPECT_EQ(int_value("SELECT id FROM files"), id);
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM ocr_queue"), 0);
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH 'searchable'"), 1);
  // A later successful extraction clears the failure.
  add_file("/idx.pdf", {"again"});
  EXPECT_EQ(row("/idx.pdf"), "indexed|100|0|1|0|NULL");
}

TEST_F(FailedFilesTest, RenameMovesTheRowAndItsFileNameText) {
  const auto id = add_file("/old/a.pdf", {"alpha", "beta"}, {2});
  add_file("/other.pdf", {"gamma"});
  struct Case {
    std::string from;
    std::string to;
    bool moved;
  };
  // The two refused renames come first, while the source row is still at its old path, so the
  // first one fails only because the target is taken.
  const std::vector<Case> cases = {
      {"/old/a.pdf", "/other.pdf", false},    // key taken
      {"/missing.pdf", "/new.pdf", false},    // no row
      {"/old/a.pdf", "/new/報告書.pdf", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(must(rename_indexed_file(conn(), rec(c.from), rec(c.to))), c.moved) << c.from;
  }
  EXPECT_EQ(int_value("SELECT id FROM files WHERE path_key = '/new/報告書.pdf'"), id);
  EXPECT_EQ(text_value("SELECT file_name || '|' || display_path || '|' || status || '|' || mtime_secs FROM files "
                       "WHERE id = " + std::to_string(id)),
            "報告書.pdf|/new/報告書.pdf|partial_ocr|100");
  // The phrase has spaces between the characters because the index stores the segmented name. Both
  // pages of the file must match, hence 2.
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH 'file_name:\"報 告 書\"'"), 2);
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM ocr_queue WHERE file_id = " + std::to_string(id)), 1);
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM files WHERE path_key = '/old/a.pdf'"), 0);
}

TEST_F(FailedFilesTest, DeleteRemovesRowsPagesAndEverythingHangingOffThem) {
  const auto a = add_file("/a.pdf", {"one", "two"}, {2});
  const auto b = add_file("/b.pdf", {"three"});
  add_file("/c.pdf", {"four"});
  // Gives the files rows in the dependent tables, so the zero counts below show a removal and not
  // a table that was empty from the start.
  exec("INSERT INTO figures(file_id, page_num, label, x0, y0, x1, y1) VALUES (" + std::to_string(a) +
       ", 1, 'chart', 0, 0, 1, 1);"
       "INSERT INTO acronyms VALUES (" + std::to_string(b) + ", 'AB', 'Alpha Beta');"
       "INSERT INTO page_embeddings SELECT rowid, 'm' FROM pages_meta;"
       "INSERT INTO chunk_vectors(page_rowid, start_byte, end_byte, vec) SELECT rowid, 0, 1, x'00' FROM pages_meta;");
  // The unknown path sits between two known ones, so the count of 2 also proves that the loop
  // carries on after a skip.
  const std::vector<paths::PathRecord> gone = {rec("/a.pdf"), rec("/nope.pdf"), rec("/b.pdf")};
  EXPECT_EQ(must(delete_indexed_file(conn(), gone)), 2);
  EXPECT_THAT(text_column("SELECT path_key FROM files"), ElementsAre("/c.pdf"));
  // The one row left in each table belongs to the single page of /c.pdf.
  for (const char* t : {"pages_meta", "pages_fts", "page_embeddings", "chunk_vectors"}) {
    EXPECT_EQ(int_value(std::string("SELECT COUNT(*) FROM ") + t), 1) << t;
  }
  for (const char* t : {"ocr_queue", "figures", "acronyms"}) {
    EXPECT_EQ(int_value(std::string("SELECT COUNT(*) FROM ") + t), 0) << t;
  }
}

TEST_F(FailedFilesTest, WritesAreAllOrNothing) {
  add_file("/a.pdf", {"one"});
  add_file("/b.pdf", {"two"});
  // ABORT undoes only the failing statement and leaves the transaction open, so undoing the
  // earlier statements is up to the code under test. The status trigger fires on the conflict
  // branch, which is why the failure is recorded for a path that already has a row.
  exec("CREATE TRIGGER keep_b BEFORE DELETE ON files WHEN OLD.path_key = '/b.pdf' "
       "BEGIN SELECT RAISE(ABORT, 'forced'); END;"
       "CREATE TRIGGER no_rename BEFORE UPDATE OF path_key ON files "
       "BEGIN SELECT RAISE(ABORT, 'forced'); END;"
       "CREATE TRIGGER no_fail BEFORE UPDATE OF status ON files WHEN NEW.status = 'error' "
       "BEGIN SELECT RAISE(ABORT, 'forced'); END;");
  // /a.pdf comes first, so it has already been deleted when /b.pdf fails and has to be restored.
  const std::vector<paths::PathRecord> both = {rec("/a.pdf"), rec("/b.pdf")};
  EXPECT_FALSE(delete_indexed_file(conn(), both));
  EXPECT_FALSE(rename_indexed_file(conn(), rec("/a.pdf"), rec("/z.pdf")));
  EXPECT_FALSE(record_failed_file(conn(), rec("/a.pdf"), 1, 1, "x", false, true));
  // Being back in autocommit mode shows that none of the three failed calls left a transaction
  // open.
  EXPECT_TRUE(conn().is_autocommit());
  EXPECT_THAT(text_column("SELECT path_key || status FROM files ORDER BY id"), ElementsAre("/a.pdfindexed", "/b.pdfindexed"));
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM pages_fts"), 2);
}

}  // namespace
}  // namespace marl_core::db
