/*
 * Checks the schema migration and the index reset on an index opened through the shared fixture.
 * Tests of the migration first rebuild parts of a current index in an older shape and seed two
 * embedded pages with fixed ids, then migrate and compare tables, rows and ids. SQLite's commit
 * hook counts the committed transactions, which makes the one-transaction-per-step rule visible.
 * The reset tests look at what must survive: the chunk id sequence after success, and the whole
 * old content after a failure.
 */
#include "db/migrate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db/db_test_support.h"

namespace marl_core::db {
namespace {

using ::testing::ElementsAre;
using testing::IndexFixture;
using testing::must;

// The separator that segmentation puts between neighbouring CJK characters: a segmented 東京 is
// stored as 東, Z, 京.
const std::string Z = "\xE2\x80\x8B";

// SQLite calls this at each commit; returning 0 lets the commit go on, while a non-zero value
// would turn it into a rollback.
int count_commit(void* counter) {
  ++*static_cast<int*>(counter);
  return 0;
}

class MigrateTest : public IndexFixture {
 protected:
  // Turns the fresh index into a file as an older version wrote it, with one
  // CJK page (rowid 10) and one Latin page (rowid 20), both embedded.
  void make_version(int version) {
    // Versions 0 to 3 share the two-column table, and version 4 has all the current columns except
    // figure.
    std::string fts_columns = "body, file_name";
    if (version == 4) fts_columns = "body, context, chrome, file_name, tags";
    const std::string options = version == 0 ? "" : ", tokenize = 'unicode61 remove_diacritics 2', prefix = '2 3'";
    // pages_vocab reads its terms out of pages_fts, so the two are replaced together.
    exec("DROP TABLE pages_vocab; DROP TABLE pages_fts;"
         "CREATE VIRTUAL TABLE pages_fts USING fts5(" + fts_columns + options + ");"
         "CREATE VIRTUAL TABLE pages_vocab USING fts5vocab(pages_fts, 'row');");
    // The older vector table lacks AUTOINCREMENT. Dropping a table takes its indexes with it, so
    // the migration has to bring those back as well.
    if (version <= 1) {
      exec("DROP INDEX idx_pages_meta_ocr; DROP TABLE chunk_vectors;"
           "CREATE TABLE chunk_vectors (id INTEGER PRIMARY KEY, page_rowid INTEGER NOT NULL REFERENCES "
           "pages_meta(rowid) ON DELETE CASCADE, start_byte INTEGER NOT NULL, end_byte INTEGER NOT NULL, "
           "vec BLOB NOT NULL);");
    }
    // Parents go in before children, as chunk_vectors refers to pages_meta. The pages_fts insert
    // names just the two columns that all the versions share. Chunk ids 7 and 8 are given
    // explicitly, so a copied row can be told from a renumbered one. The CJK text goes in
    // unsegmented for every version, which shows whether a step touched it.
    exec("INSERT INTO files(id, path_key, display_path, file_name, mtime_secs, size_bytes, status) "
         "VALUES (1, '/東京 guide.pdf', '/東京 guide.pdf', '東京 guide.pdf', 1, 1, 'indexed');"
         "INSERT INTO pages_meta(rowid, file_id, page_num, source) VALUES (10, 1, 1, 'native'), (20, 1, 2, 'ocr');"
         "INSERT INTO pages_fts(rowid, body, file_name) VALUES (10, '東京の地図 map', '東京 guide.pdf'), "
         "(20, 'plain latin page', '東京 guide.pdf');"
         "INSERT INTO page_embeddings VALUES (10, 'm'), (20, 'm');"
         "INSERT INTO chunk_vectors(id, page_rowid, start_byte, end_byte, vec) VALUES (7, 10, 0, 3, x'01'), "
         "(8, 20, 0, 5, x'02');"
         "PRAGMA user_version = " + std::to_string(version) + ";");
  }
  // The hook points at a local counter, so it is removed before returning; left in place, the next
  // commit would write to a dead stack variable.
  int migrate_counting_commits() {
    int commits = 0;
    sqlite3_commit_hook(conn().raw(), count_commit, &commits);
    must(migrate_index_schema(conn()));
    sqlite3_commit_hook(conn().raw(), nullptr, nullptr);
    return commits;
  }
  std::vector<std::string> fts_columns() { return text_column("SELECT name FROM pragma_table_info('pages_fts')"); }
};

// A version above the current one also means there is nothing to do: 9 is neither lowered nor
// rejected.
TEST_F(MigrateTest, CurrentFileIsLeftAloneWithoutATransaction) {
  EXPECT_EQ(migrate_counting_commits(), 0);
  exec("PRAGMA user_version = 9");
  EXPECT_EQ(migrate_counting_commits(), 0);
  EXPECT_EQ(must(read_user_version(conn())), 9);
}

// Each case expects 5 minus its starting version commits, so version 2 takes three: to 3, to 4 and
// to 5.
TEST_F(MigrateTest, EveryOlderVersionEndsAtTheCurrentSchema) {
  struct Case {
    int from;
    int commits;
    bool vectors_rebuilt;
    bool cjk_vectors_dropped;
  };
  const std::vector<Case> cases = {{0, 5, true, true}, {1, 4, true, true}, {2, 3, false, true},
                                   {3, 2, false, false}, {4, 1, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("from version " + std::to_string(c.from));
    db_ = must(open_index_db(dir_ / ("v" + std::to_string(c.from)) / "index_v2.db"));  // a fresh index per case
    make_version(c.from);
    EXPECT_EQ(migrate_counting_commits(), c.commits);
    EXPECT_EQ(must(read_user_version(conn())), 5);
    EXPECT_THAT(fts_columns(), ElementsAre("body", "context", "chrome", "file_name", "tags", "figure"));
    // Version 0 is built without tokenizer options, so for that case these settings can only come
    // from the migration.
    const std::string fts_sql = text_value("SELECT sql FROM sqlite_master WHERE name = 'pages_fts'").value_or("");
    EXPECT_NE(fts_sql.find("remove_diacritics 2"), std::string::npos);
    EXPECT_NE(fts_sql.find("prefix = '2 3'"), std::string::npos);
    EXPECT_NE(text_value("SELECT sql FROM sqlite_master WHERE name = 'chunk_vectors'").value_or("").find("AUTOINCREMENT"),
              std::string::npos);
    EXPECT_TRUE(must(index_table_exists(conn(), "idx_pages_meta_ocr")));
    EXPECT_TRUE(must(index_table_exists(conn(), "idx_chunk_vectors_page")));
    EXPECT_TRUE(must(index_table_exists(conn(), "pages_vocab")));
    // Rows keep their rowids; CJK text is segmented only by the steps that
    // segment it (files of version 3 and up were written segmented).
    const bool resegmented = c.from <= 2;
    // File names are segmented on the way from 2 to 3 and bodies on the way from 1 to 2. A file
    // starting at 2 therefore gets a segmented name and keeps its body as seeded.
    EXPECT_EQ(text_value("SELECT file_name FROM pages_fts WHERE rowid = 10"),
              resegmented ? "東" + Z + "京 guide.pdf" : "東京 guide.pdf");
    EXPECT_EQ(text_value("SELECT body FROM pages_fts WHERE rowid = 10"),
              c.from <= 1 ? "東" + Z + "京" + Z + "の" + Z + "地" + Z + "図 map" : "東京の地図 map");
    EXPECT_EQ(text_value("SELECT body FROM pages_fts WHERE rowid = 20"), "plain latin page");
    // A page whose text was segmented loses its vectors and its embedding mark, even from version
    // 2, where just the file name changed. The Latin page keeps its vector under the old id.
    EXPECT_EQ(int_value("SELECT COUNT(*) FROM chunk_vectors WHERE page_rowid = 10"), c.cjk_vectors_dropped ? 0 : 1);
    EXPECT_EQ(int_value("SELECT COUNT(*) FROM page_embeddings WHERE page_rowid = 10"), c.cjk_vectors_dropped ? 0 : 1);
    EXPECT_EQ(int_value("SELECT COUNT(*) FROM chunk_vectors WHERE page_rowid = 20"), 1);
    EXPECT_EQ(int_value("SELECT id FROM chunk_vectors WHERE page_rowid = 20"), 8);
    if (c.vectors_rebuilt) {
      // The sequence continues above the copied ids.
      exec("INSERT INTO chunk_vectors(page_rowid, start_byte, end_byte, vec) VALUES (20, 0, 1, x'03')");
      EXPECT_EQ(int_value("SELECT MAX(id) FROM chunk_vectors"), 9);
    }
    // The phrase needs 東 and 京 as two adjacent tokens. Without separators the tokenizer takes
    // 東京の地図 as one token and finds nothing; the body filter keeps a segmented file name from
    // matching instead.
    EXPECT_EQ(int_value("SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH 'body:\"東 京\"'"), c.from <= 1 ? 1 : 0);
  }
}

// SQLite stores the CREATE statement with its comments, so finding the marker afterwards proves
// that the table was not built again.
TEST_F(MigrateTest, StepOneKeepsAVectorTableThatAlreadyCountsUp) {
  make_version(1);
  exec("DROP TABLE chunk_vectors;"
       "CREATE TABLE chunk_vectors (id INTEGER PRIMARY KEY AUTOINCREMENT, page_rowid INTEGER NOT NULL, "
       "start_byte INTEGER NOT NULL, end_byte INTEGER NOT NULL, vec BLOB NOT NULL /* kept as written */)");
  must(migrate_index_schema(conn()));
  EXPECT_NE(text_value("SELECT sql FROM sqlite_master WHERE name = 'chunk_vectors'").value_or("").find("kept as written"),
            std::string::npos);
  EXPECT_EQ(text_value("SELECT body FROM pages_fts WHERE rowid = 20"), "plain latin page");
  EXPECT_NE(text_value("SELECT body FROM pages_fts WHERE rowid = 10").value_or("").find(Z), std::string::npos);
}

// The step from 2 to 3 commits, then the step from 3 to 4 fails because DROP TABLE does not remove
// a view. The version stays at 3 with the file names already segmented, and the second run needs
// just the two remaining commits.
TEST_F(MigrateTest, AFailedStepIsRolledBackAndTheNextRunResumesThere) {
  make_version(2);
  // Something named like the step's scratch table that the step cannot drop.
  exec("CREATE VIEW pages_fts_v4 AS SELECT 1");
  auto r = migrate_index_schema(conn());
  ASSERT_FALSE(r);
  EXPECT_TRUE(conn().is_autocommit());
  EXPECT_EQ(must(read_user_version(conn())), 3);
  EXPECT_EQ(text_value("SELECT file_name FROM pages_fts WHERE rowid = 10"), "東" + Z + "京 guide.pdf");
  EXPECT_FALSE(must(fts_has_context_column(conn())));
  exec("DROP VIEW pages_fts_v4");
  int commits = 0;
  sqlite3_commit_hook(conn().raw(), count_commit, &commits);
  must(migrate_index_schema(conn()));
  sqlite3_commit_hook(conn().raw(), nullptr, nullptr);
  EXPECT_EQ(commits, 2);
  EXPECT_EQ(must(read_user_version(conn())), 5);
  EXPECT_TRUE(must(fts_has_figure_column(conn())));
}

// Counting from -2 to 5 takes seven commits. The tables already have the shape of version 4, so
// the early steps must cope with columns and tables that are newer than their version number says.
TEST_F(MigrateTest, NegativeVersionsCountUpOneTransactionAtATime) {
  make_version(4);
  exec("PRAGMA user_version = -2");
  EXPECT_EQ(migrate_counting_commits(), 7);
  EXPECT_EQ(must(read_user_version(conn())), 5);
  EXPECT_THAT(fts_columns(), ElementsAre("body", "context", "chrome", "file_name", "tags", "figure"));
}

// Dropping an AUTOINCREMENT table also deletes its row in sqlite_sequence, so the reset has to
// carry the value over: after id 41 the next chunk gets 42.
TEST_F(MigrateTest, ResetEmptiesTheIndexButChunkIdsKeepCountingUp) {
  const auto id = add_file("/r.pdf", {"text"});
  exec("INSERT INTO chunk_vectors(id, page_rowid, start_byte, end_byte, vec) SELECT 41, rowid, 0, 1, x'00' FROM pages_meta");
  must(reset_index(conn()));
  EXPECT_EQ(must(read_user_version(conn())), 5);
  for (const char* t : {"files", "pages_meta", "pages_fts", "chunk_vectors", "ocr_queue"}) {
    EXPECT_EQ(int_value(std::string("SELECT COUNT(*) FROM ") + t), 0) << t;
  }
  const auto again = add_file("/r.pdf", {"text"});
  (void)id;
  must(conn().execute("INSERT INTO chunk_vectors(page_rowid, start_byte, end_byte, vec) VALUES (?1, 0, 1, x'00')",
                      page_rowid(again, 1)));
  EXPECT_EQ(int_value("SELECT id FROM chunk_vectors"), 42);

  // No vector ever stored: ids start at 1.
  exec("DELETE FROM sqlite_sequence");
  // Chunk 42 is still stored here, yet the ids restart at 1: the carried value comes from the
  // sequence, not from the highest id present.
  must(reset_index(conn()));
  const auto third = add_file("/r.pdf", {"text"});
  must(conn().execute("INSERT INTO chunk_vectors(page_rowid, start_byte, end_byte, vec) VALUES (?1, 0, 1, x'00')",
                      page_rowid(third, 1)));
  EXPECT_EQ(int_value("SELECT id FROM chunk_vectors"), 1);
}

// The view takes a name that the schema needs, so the failure comes while the schema is being
// created again. The file row and the search hit show that the drops before it were undone too.
TEST_F(MigrateTest, AFailedResetLeavesTheOldIndexInPlace) {
  add_file("/keep.pdf", {"kept words"});
  exec("DROP INDEX idx_files_size");
  exec("CREATE VIEW idx_files_size AS SELECT 1");  // the schema cannot be created again
  auto r = reset_index(conn());
  ASSERT_FALSE(r);
  EXPECT_TRUE(conn().is_autocommit());
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM files"), 1);
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH 'kept'"), 1);
}

}  // namespace
}  // namespace marl_core::db
