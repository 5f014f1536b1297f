/*
 * Checks the read side of `files` against the database that the fixture supplies. Tests about
 * paths, folders and status write bare rows with `insert_row`, which lets the stored key, the
 * display path and the raw path disagree with each other. The test of the status counts needs
 * pages and an OCR queue, so it builds its files with `add_file` and then changes them by SQL and
 * `record_failed_file`.
 */
#include "db/file_rows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "db/db_test_support.h"
#include "db/failed_files.h"

namespace marl_core::db {
namespace {

using testing::IndexFixture;
using testing::must;

class FileRowsTest : public IndexFixture {
 protected:
  // The fixed 11 and 22 are the time and size that the lookup test expects back. Without `raw` the
  // blob column is NULL, while an empty vector stores a blob of length zero; the path reader
  // treats the two differently.
  void insert_row(const std::string& key, const std::string& display, const std::string& status,
                  std::optional<std::vector<std::uint8_t>> raw = std::nullopt, std::int64_t version = kExtractVersion) {
    std::optional<Blob> blob;
    if (raw) blob = Blob{*raw};
    must(conn().execute("INSERT INTO files(path_key, display_path, file_name, mtime_secs, size_bytes, status, "
                        "path_raw, extract_version) VALUES (?1, ?2, 'f', 11, 22, ?3, ?4, ?5)",
                        key, display, status, blob, version));
  }
  // These are the keys recomputed from each row's path, not the `path_key` values in the table.
  std::set<std::string> keys(const IndexedFileMap& m) {
    std::set<std::string> out;
    for (const auto& [rec, facts] : m) out.insert(rec.key);
    return out;
  }
};

TEST_F(FileRowsTest, FolderListingHoldsExactlyTheFilesBelowIt) {
  // "/docs-old" and "/docs2" begin with the text "/docs" but are siblings of the folder. In byte
  // order '-' comes before '/' and '2' after it, so they lie on either side of the keys that start
  // with "/docs/".
  for (const std::string k : {"/docs/a.pdf", "/docs/sub/b.pdf", "/docs2/c.pdf", "/docs-old/d.pdf", "/docs", "/x.pdf"}) {
    insert_row(k, k, "indexed");
  }
  const std::set<std::string> below = {"/docs", "/docs/a.pdf", "/docs/sub/b.pdf"};
  // A trailing slash drops the row "/docs" from the result, since that row is then neither the
  // folder's own key nor below it. "/Docs" shows that case counts, and "/do" that a partial
  // component matches nothing.
  const std::vector<std::pair<std::string, std::set<std::string>>> cases = {
      {"/docs", below},
      {"/docs/", {"/docs/a.pdf", "/docs/sub/b.pdf"}},
      {"/docs//", {"/docs/a.pdf", "/docs/sub/b.pdf"}},
      {"/", {"/docs/a.pdf", "/docs/sub/b.pdf", "/docs2/c.pdf", "/docs-old/d.pdf", "/docs", "/x.pdf"}},
      {"/Docs", {}},
      {"/do", {}},
  };
  for (const auto& [folder, expected] : cases) {
    EXPECT_EQ(keys(must(list_files_under_folder(conn(), paths::make_path_key(folder)))), expected)
        << folder;
  }
}

TEST_F(FileRowsTest, PathIsRebuiltFromRawUnitsWhenUsable) {
  // These two bytes are not UTF-8, so the display text can only show replacement characters and
  // the blob alone can give the path back.
  const std::string bad = "/b/\xff\xfe.pdf";
  const auto bad_raw = path_to_raw_blob(bad);
  struct Case {
    std::string key;
    std::string display;
    std::optional<std::vector<std::uint8_t>> raw;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"k1", "/from/display.pdf", std::nullopt, "/from/display.pdf"},
      {"k2", "/from/display2.pdf", std::vector<std::uint8_t>{'/', 0, 'x'}, "/from/display2.pdf"},  // odd length
      {"k3", "/shown\uFFFD\uFFFD.pdf", bad_raw, bad},
      {"k4", "/ignored.pdf", std::vector<std::uint8_t>{}, ""},  // empty blob: the empty path
  };
  // Rows are read back by id, so inserting them in the order of `cases` keeps the two loops in
  // step.
  for (const Case& c : cases) insert_row(c.key, c.display, "indexed", c.raw);
  auto stmt = must(conn().prepare("SELECT display_path, path_raw, path_key FROM files ORDER BY id"));
  for (const Case& c : cases) {
    ASSERT_TRUE(must(stmt.step()));
    EXPECT_EQ(must(read_file_path_column(stmt, 0, 1)).native(), c.expected) << c.key;
  }
  // A column of the wrong type is an error.
  auto wrong = must(conn().prepare("SELECT 'text', 42"));
  // The integer 42 is neither NULL nor a blob, so the reader must report it and not fall back to
  // the valid text beside it.
  ASSERT_TRUE(must(wrong.step()));
  auto r = read_file_path_column(wrong, 0, 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, DbErrorKind::ColumnType);
}

TEST_F(FileRowsTest, LookupsReadFactsAndMissingFilesAreNotErrors) {
  insert_row("/a/Report.pdf", "/a/Report.pdf", "partial_ocr");
  exec("PRAGMA ignore_check_constraints = ON");  // an unknown status written by someone else
  insert_row("/a/report.pdf", "/a/report.pdf", "weird", std::nullopt, 1);
  exec("PRAGMA ignore_check_constraints = OFF");
  const auto upper = must(find_indexed_file(conn(), paths::make_path_key("/a/Report.pdf")));
  ASSERT_TRUE(upper);
  EXPECT_EQ(upper->status, FileStatus::PartialOcr);
  // One sum checks both fields: 11 * 100 + 22 = 1122.
  EXPECT_EQ(upper->mtime_secs * 100 + upper->size_bytes, 1122);
  const auto lower = must(find_indexed_file(conn(), paths::make_path_key("/a/report.pdf")));
  ASSERT_TRUE(lower);
  EXPECT_NE(lower->id, upper->id);
  // A status text the program does not know reads as Error, and the lookup still succeeds.
  EXPECT_EQ(lower->status, FileStatus::Error);
  EXPECT_EQ(lower->extract_version, 1);
  EXPECT_EQ(must(find_indexed_file(conn(), paths::make_path_key("/a/REPORT.pdf"))), std::nullopt);
}

TEST_F(FileRowsTest, RowsWhosePathsGiveOneKeyLeaveOneEntry) {
  // The stored keys differ, so both rows fit in the table, but the map's key comes from the path
  // they share.
  insert_row("stored-1", "/same.pdf", "indexed");
  insert_row("stored-2", "/same.pdf", "error", std::nullopt, 2);
  const auto all = must(list_all_indexed_files(conn()));
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all.begin()->first.path, "/same.pdf");
  EXPECT_EQ(all.begin()->second.status, FileStatus::Error);
  EXPECT_EQ(all.begin()->second.extract_version, 2);
}

TEST_F(FileRowsTest, CountsForTheStatusDisplay) {
  EXPECT_EQ(must(read_index_counts(conn())), IndexCounts{});
  EXPECT_EQ(count_indexed_files(conn()), 0);
  const auto scanned = add_file("/s.pdf", {"", "", "text"}, {1, 2});
  add_file("/t.pdf", {"text"});
  const auto failed = add_file("/f.pdf", {"x", "y"});
  must(conn().execute("UPDATE pages_meta SET source = 'ocr' WHERE file_id = ?1", failed));
  must(record_failed_file(conn(), paths::make_path_key("/f.pdf"), 1, 1, "gone bad", false, false));
  must(conn().execute("UPDATE pages_meta SET source = 'ocr' WHERE file_id = ?1 AND page_num = 3", scanned));
  // Indexed are /s.pdf and /t.pdf; files with scans are /s.pdf and the failed /f.pdf, so text-only
  // is 2 - 2 = 0. Two pages are queued, and the OCR pages are both of /f.pdf plus page 3 of
  // /s.pdf.
  EXPECT_EQ(must(read_index_counts(conn())), (IndexCounts{2, 0, 2, 2, 3}));
  EXPECT_EQ(count_indexed_files(conn()), 2);
  const OcrWork work = count_ocr_work(conn());
  EXPECT_EQ(work.ocr_pages, 3);
  EXPECT_EQ(work.queued_pages, 2);
  // Text-only files can go below zero: failed files with OCR pages count as
  // files with scans but not as indexed.
  must(record_failed_file(conn(), paths::make_path_key("/s.pdf"), 1, 1, "bad", false, false));
  // The failure also empties the queue of /s.pdf, so scanned pages drop from 2 to 0, while its OCR
  // page 3 still counts it as a file with scans.
  EXPECT_EQ(must(read_index_counts(conn())), (IndexCounts{1, -1, 2, 0, 3}));
}

TEST_F(FileRowsTest, OutdatedExtractionsCountOnlyIndexedFiles) {
  insert_row("/a", "/a", "indexed", std::nullopt, 2);
  insert_row("/b", "/b", "partial_ocr", std::nullopt, 0);
  insert_row("/c", "/c", "indexed", std::nullopt, kExtractVersion);
  insert_row("/d", "/d", "error", std::nullopt, 1);
  insert_row("/e", "/e", "encrypted", std::nullopt, 0);
  // Only /a and /b count: /c has the current version, and the old versions of /d and /e are
  // ignored because of their status.
  EXPECT_EQ(must(count_outdated_extractions(conn())), 2);
}

}  // namespace
}  // namespace marl_core::db
