/*
 * Checks which facts reach the files row, which files are listed as lacking them, and that a
 * failed batch leaves no trace. Each test works on a fixture index and reads the row back with
 * SQL.
 */
#include "db/file_info.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "db/db_test_support.h"
#include "db/failed_files.h"

namespace marl_core::db {
namespace {

using testing::IndexFixture;
using testing::must;

class FileInfoTest : public IndexFixture {
 protected:
  // Joins the four columns into one string. Every nullable one goes through COALESCE, because ||
  // with a NULL operand would make the whole result NULL.
  std::string facts(std::int64_t id) {
    return text_value("SELECT COALESCE(author, 'NULL') || '|' || COALESCE(created_secs, 'NULL') || '|' || info_read "
                      "|| '|' || COALESCE(title, 'NULL') FROM files WHERE id = " + std::to_string(id))
        .value_or("<none>");
  }
};

TEST_F(FileInfoTest, FactsAreWrittenAndOnlyUsableTitlesReplaceTheStoredOne) {
  struct Case {
    std::string name;
    FileInfoUpdate update;  // file_id filled in below
    std::string expected;   // author|created|info_read|title
  };
  // Covers both rules side by side: absent author and date erase the stored ones, but an absent or
  // unusable title keeps the old one. The -5 shows that a date before 1970 passes through
  // unchanged.
  const std::vector<Case> cases = {
      {"unusable title keeps the old one", {0, "Ann O'Neil", 1700000000, "report.pdf"}, "Ann O'Neil|1700000000|1|Old Title Here"},
      {"no author overwrites the stored one", {0, std::nullopt, std::nullopt, std::nullopt}, "NULL|NULL|1|Old Title Here"},
      {"title is trimmed", {0, "Bo", -5, "  \u3000A Proper Document Title\t\n"}, "Bo|-5|1|A Proper Document Title"},
      {"application default title", {0, "Cy", 1, "Microsoft Word - notes"}, "Cy|1|1|Old Title Here"},
      {"quotes and CJK", {0, "\"Dee\"; DROP TABLE files;", 2, "東京 の 技術 資料 です"}, "\"Dee\"; DROP TABLE files;|2|1|東京 の 技術 資料 です"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto id = add_file("/f" + std::to_string(n++) + ".pdf", {"text"});
    // Gives each file known old values, so an overwritten field can be told from an untouched one.
    must(conn().execute("UPDATE files SET author = 'Stored', title = 'Old Title Here' WHERE id = ?1", id));
    FileInfoUpdate u = c.update;
    u.file_id = id;
    must(update_file_info(conn(), std::span(&u, 1)));
    EXPECT_EQ(facts(id), c.expected);
  }
}

TEST_F(FileInfoTest, StoreFileInfoCopiesThePdfFacts) {
  const auto id = add_file("/p.pdf", {"text"});
  must(store_file_info(conn(), id,
                       records::PdfInfo{"Author Name", 1234, "Design Guide for Boards"}));
  EXPECT_EQ(facts(id), "Author Name|1234|1|Design Guide for Boards");
}

TEST_F(FileInfoTest, OnlyIndexedFilesWithoutFactsAreListedInBatches) {
  std::set<std::int64_t> waiting;
  for (int i = 0; i < 100; ++i) waiting.insert(add_file("/w" + std::to_string(i) + ".pdf", {"text"}));
  add_file("/err.pdf", {"text"});
  // Turns an already indexed file into a failed one; /enc.pdf below fails without ever having been
  // indexed. Neither may be listed.
  must(record_failed_file(conn(), paths::make_path_key("/err.pdf"), 1, 1, "bad", false, false));
  must(record_failed_file(conn(), paths::make_path_key("/enc.pdf"), 1, 1, "locked", true, false));
  std::set<std::int64_t> seen;
  // 100 waiting files at 64 per call give 64, then 36, then none.
  for (std::size_t expected : {64u, 36u, 0u}) {
    const auto batch = must(list_files_without_info(conn(), 64));
    EXPECT_EQ(batch.size(), expected);
    std::vector<FileInfoUpdate> updates;
    for (const auto& [id, path] : batch) {
      EXPECT_TRUE(waiting.contains(id));
      // insert() reports false for an id seen before, so a file listed twice fails here.
      EXPECT_TRUE(seen.insert(id).second);
      // Relies on ids being given out from 1 in the order of adding, so /w0.pdf has id 1.
      EXPECT_EQ(path, "/w" + std::to_string(id - 1) + ".pdf");
      // Even a record without any facts must take its file off the list.
      updates.push_back(FileInfoUpdate{id, std::nullopt, std::nullopt, std::nullopt});
    }
    must(update_file_info(conn(), updates));
  }
  EXPECT_EQ(seen, waiting);
}

TEST_F(FileInfoTest, AFailedBatchWritesNoRecord) {
  const auto a = add_file("/a.pdf", {"text"});
  const auto b = add_file("/b.pdf", {"text"});
  // Fails on the second record, after the first was written, so the final count of 0 proves that
  // the write to /a.pdf was rolled back.
  exec("CREATE TRIGGER no_b BEFORE UPDATE OF info_read ON files WHEN OLD.path_key = '/b.pdf' "
       "BEGIN SELECT RAISE(ABORT, 'forced'); END;");
  const std::vector<FileInfoUpdate> updates = {{a, "A", 1, std::nullopt}, {b, "B", 2, std::nullopt}};
  ASSERT_FALSE(update_file_info(conn(), updates));
  EXPECT_TRUE(conn().is_autocommit());
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM files WHERE info_read = 1 OR author IS NOT NULL"), 0);
}

}  // namespace
}  // namespace marl_core::db
