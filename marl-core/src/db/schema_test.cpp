#include "db/schema.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>

#include "db/db_test_support.h"

namespace marl_core::db {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::IndexFixture;
using testing::must;

// name, declared type, notnull, default, primary-key position
using ColumnInfo = std::tuple<std::string, std::string, int, std::string, int>;

class SchemaTest : public IndexFixture {
 protected:
  std::vector<ColumnInfo> columns(const std::string& table) {
    std::vector<ColumnInfo> out;
    // COALESCE makes "no default" an empty string. A column declared DEFAULT '' is still told
    // apart, because SQLite reports the default as source text: chrome_keys gives two quote
    // characters, error_msg gives nothing.
    auto stmt = must(conn().prepare("SELECT name, type, \"notnull\", COALESCE(dflt_value, ''), pk "
                                    "FROM pragma_table_info(?1) ORDER BY cid"));
    must(stmt.bind_all(table));
    while (must(stmt.step())) {
      // The text is copied into owned strings at once, since SQLite keeps column text valid only
      // until the statement is stepped again.
      out.emplace_back(std::string(stmt.text_view(0)), std::string(stmt.text_view(1)),
                       static_cast<int>(must(stmt.int64(2))), std::string(stmt.text_view(3)),
                       static_cast<int>(must(stmt.int64(4))));
    }
    return out;
  }
  // Gives the CREATE text that SQLite stored for an object, or an empty string when there is no
  // such object, so a missing table shows up as a failed search and not as a crash. The name is
  // pasted into the query, so it must not contain a single quote.
  std::string object_sql(const std::string& name) {
    return text_value("SELECT sql FROM sqlite_master WHERE name = '" + name + "'").value_or("");
  }
};

TEST_F(SchemaTest, TablesHaveEveryColumnInOrderWithItsDeclaration) {
  // The last number is the 1-based place in the primary key and 0 for columns outside it: acronyms
  // has 1, 2, 3 for its three-part key. An INTEGER PRIMARY KEY such as files.id shows notnull 0
  // because NOT NULL is not written in its declaration.
  const std::vector<std::pair<std::string, std::vector<ColumnInfo>>> expected = {
      {"files",
       {{"id", "INTEGER", 0, "", 1},
        {"path_key", "TEXT", 1, "", 0},
        {"display_path", "TEXT", 1, "", 0},
        {"file_name", "TEXT", 1, "", 0},
        {"mtime_secs", "INTEGER", 1, "", 0},
        {"size_bytes", "INTEGER", 1, "", 0},
        {"page_count", "INTEGER", 1, "0", 0},
        {"scanned_pages", "INTEGER", 1, "0", 0},
        {"status", "TEXT", 1, "", 0},
        {"error_msg", "TEXT", 0, "", 0},
        {"path_raw", "BLOB", 0, "", 0},
        {"fail_count", "INTEGER", 1, "0", 0},
        {"extract_version", "INTEGER", 1, "0", 0},
        {"chrome_keys", "TEXT", 1, "''", 0},
        {"author", "TEXT", 0, "", 0},
        {"created_secs", "INTEGER", 0, "", 0},
        {"info_read", "INTEGER", 1, "0", 0},
        {"english", "INTEGER", 0, "", 0},
        {"title", "TEXT", 0, "", 0},
        {"ocr_version", "INTEGER", 1, "0", 0},
        {"content_sha256", "TEXT", 0, "", 0}}},
      {"pages_meta",
       {{"rowid", "INTEGER", 0, "", 1},
        {"file_id", "INTEGER", 1, "", 0},
        {"page_num", "INTEGER", 1, "", 0},
        {"source", "TEXT", 1, "", 0},
        {"ocr_boxes_blob", "BLOB", 0, "", 0},
        {"layout_done", "INTEGER", 1, "0", 0},
        {"kind", "INTEGER", 1, "0", 0},
        {"kept_layer", "INTEGER", 1, "0", 0}}},
      {"ocr_queue",
       {{"file_id", "INTEGER", 1, "", 1},
        {"page_num", "INTEGER", 1, "", 2},
        {"priority", "INTEGER", 1, "0", 0},
        {"attempts", "INTEGER", 1, "0", 0},
        {"size_bytes", "INTEGER", 1, "0", 0},
        {"regions", "BLOB", 0, "", 0},
        {"unsound_text", "INTEGER", 1, "0", 0}}},
      {"page_embeddings", {{"page_rowid", "INTEGER", 0, "", 1}, {"model", "TEXT", 1, "", 0}}},
      {"chunk_vectors",
       {{"id", "INTEGER", 0, "", 1},
        {"page_rowid", "INTEGER", 1, "", 0},
        {"start_byte", "INTEGER", 1, "", 0},
        {"end_byte", "INTEGER", 1, "", 0},
        {"vec", "BLOB", 1, "", 0}}},
      {"figures",
       {{"id", "INTEGER", 0, "", 1},
        {"file_id", "INTEGER", 1, "", 0},
        {"page_num", "INTEGER", 1, "", 0},
        {"label", "TEXT", 1, "", 0},
        {"x0", "REAL", 1, "", 0},
        {"y0", "REAL", 1, "", 0},
        {"x1", "REAL", 1, "", 0},
        {"y1", "REAL", 1, "", 0},
        {"caption", "TEXT", 1, "''", 0},
        {"text", "TEXT", 1, "''", 0}}},
      {"acronyms",
       {{"file_id", "INTEGER", 1, "", 1}, {"short", "TEXT", 1, "", 2}, {"long", "TEXT", 1, "", 3}}},
  };
  for (const auto& [table, cols] : expected) {
    // The match covers order and length, so an extra column at the end fails just as a missing one
    // does.
    EXPECT_THAT(columns(table), ElementsAreArray(cols)) << table;
  }
}

TEST_F(SchemaTest, DeclarationsConstraintsAndForeignKeys) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> fragments = {
      {"files",
       {"path_key TEXT UNIQUE NOT NULL",
        "status TEXT NOT NULL CHECK(status IN ('indexed', 'partial_ocr', 'cloud_only', "
        "'encrypted', 'error'))",
        "`author` TEXT", "`ocr_version` INTEGER NOT NULL DEFAULT 0"}},
      {"pages_meta",
       {"file_id INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE",
        "source TEXT NOT NULL CHECK(source IN ('native', 'ocr'))", "UNIQUE(file_id, page_num)"}},
      {"ocr_queue", {"PRIMARY KEY (file_id, page_num)"}},
      {"page_embeddings",
       {"page_rowid INTEGER PRIMARY KEY REFERENCES pages_meta(rowid) ON DELETE CASCADE"}},
      {"chunk_vectors",
       {"id INTEGER PRIMARY KEY AUTOINCREMENT",
        "page_rowid INTEGER NOT NULL REFERENCES pages_meta(rowid) ON DELETE CASCADE"}},
      {"figures", {"file_id INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE"}},
      {"acronyms", {"PRIMARY KEY(file_id, short, long)"}},
      {"pages_fts",
       {"USING fts5(", "body,", "context,", "chrome,", "file_name,", "tags,", "figure,",
        "tokenize = 'unicode61 remove_diacritics 2'", "prefix = '2 3'"}},
      {"pages_vocab", {"USING fts5vocab(pages_fts, 'row')"}},
  };
  for (const auto& [name, parts] : fragments) {
    const std::string sql = object_sql(name);
    for (const std::string& part : parts) {
      // ALTER TABLE ADD COLUMN keeps the column name unquoted in the stored SQL.
      std::string want = part;
      // The backticks in the expectations are dropped before the search, so `author` TEXT is
      // looked up as author TEXT.
      std::erase(want, '`');
      EXPECT_NE(sql.find(want), std::string::npos) << name << " lacks " << want << "\n" << sql;
    }
  }
  // The full-text table is checked by exact column order as well, because the fragments above
  // would be found in any order. Its hidden columns are not listed by table_info.
  EXPECT_THAT(text_column("SELECT name FROM pragma_table_info('pages_fts')"),
              ElementsAre("body", "context", "chrome", "file_name", "tags", "figure"));
}

TEST_F(SchemaTest, IndexesAreTheEightDeclaredOnes) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"idx_acronyms_long", "ON acronyms(long COLLATE NOCASE)"},
      {"idx_acronyms_short", "ON acronyms(short COLLATE NOCASE)"},
      {"idx_chunk_vectors_page", "ON chunk_vectors(page_rowid)"},
      {"idx_figures_page", "ON figures(file_id, page_num)"},
      {"idx_files_size", "ON files(size_bytes, page_count)"},
      {"idx_ocr_queue_next", "ON ocr_queue(priority DESC, size_bytes, page_num)"},
      {"idx_pages_meta_file", "ON pages_meta(file_id)"},
      {"idx_pages_meta_ocr", "ON pages_meta(file_id) WHERE source = 'ocr'"},
  };
  // Indexes that SQLite builds by itself for UNIQUE and PRIMARY KEY constraints have a NULL sql
  // and are filtered out, which leaves those made by CREATE INDEX. The name order makes the list
  // comparable with the literals.
  EXPECT_THAT(text_column("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                          "ORDER BY name"),
              ElementsAre("idx_acronyms_long", "idx_acronyms_short", "idx_chunk_vectors_page",
                          "idx_figures_page", "idx_files_size", "idx_ocr_queue_next",
                          "idx_pages_meta_file", "idx_pages_meta_ocr"));
  for (const auto& [name, on] : expected) {
    // The search starts at "ON", so it covers the table, the column order, collation, sort
    // direction and, for idx_pages_meta_ocr, the WHERE clause that limits it to OCR pages.
    EXPECT_NE(object_sql(name).find(on), std::string::npos) << name << ": " << object_sql(name);
  }
  // The schema holds no triggers or views. Adding one would fail here even if each table and index
  // stayed the same.
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM sqlite_master WHERE type IN ('trigger', 'view')"), 0);
  // The version number stored in the database header must be changed here together with the schema
  // version.
  EXPECT_EQ(must(read_user_version(conn())), 5);
}

TEST_F(SchemaTest, CreatingAgainOnACompleteFileChangesNothing) {
  // The snapshot joins type, name and SQL for each object. COALESCE is needed because joining with
  // NULL gives NULL in SQLite, which would hide the type and name of automatic indexes.
  const auto before = text_column("SELECT type || name || COALESCE(sql, '') FROM sqlite_master ORDER BY name");
  must(create_index_schema(conn()));
  // add_missing_columns returns the names of the columns it added, so an empty result means that
  // nothing was missing. The snapshot taken afterwards confirms that the stored SQL did not change
  // either.
  EXPECT_TRUE(must(add_missing_columns(conn(), "files", files_added_columns())).empty());
  EXPECT_TRUE(must(add_missing_columns(conn(), "pages_meta", pages_meta_added_columns())).empty());
  EXPECT_TRUE(must(add_missing_columns(conn(), "ocr_queue", ocr_queue_added_columns())).empty());
  EXPECT_EQ(text_column("SELECT type || name || COALESCE(sql, '') FROM sqlite_master ORDER BY name"),
            before);
}

TEST_F(SchemaTest, OldFilesTableGainsMissingColumnsAtItsEnd) {
  // Builds a files table with 17 of the 21 current columns, some of them in another order
  // (path_raw comes after info_read). The row is inserted before the upgrade so that the values
  // given to existing rows can be checked.
  exec("DROP TABLE files;"
       "CREATE TABLE files (id INTEGER PRIMARY KEY, path_key TEXT UNIQUE NOT NULL, "
       "display_path TEXT NOT NULL, file_name TEXT NOT NULL, mtime_secs INTEGER NOT NULL, "
       "size_bytes INTEGER NOT NULL, page_count INTEGER NOT NULL DEFAULT 0, "
       "scanned_pages INTEGER NOT NULL DEFAULT 0, status TEXT NOT NULL, error_msg TEXT, "
       "author TEXT, created_secs INTEGER, info_read INTEGER NOT NULL DEFAULT 0, path_raw BLOB, "
       "fail_count INTEGER NOT NULL DEFAULT 0, extract_version INTEGER NOT NULL DEFAULT 0, "
       "chrome_keys TEXT NOT NULL DEFAULT '');"
       "INSERT INTO files(path_key, display_path, file_name, mtime_secs, size_bytes, status) "
       "VALUES ('/a.pdf', '/a.pdf', 'a.pdf', 1, 2, 'indexed');");
  EXPECT_THAT(must(add_missing_columns(conn(), "files", files_added_columns())),
              ElementsAre("english", "title", "ocr_version", "content_sha256"));
  const auto names = text_column("SELECT name FROM pragma_table_info('files') ORDER BY cid");
  // Guards the iterator arithmetic below: names.end() - 4 is valid only with at least four names.
  ASSERT_GE(names.size(), 4u);
  // SQLite's ALTER TABLE ADD COLUMN appends, so the new columns stand last, in the order they were
  // added, whatever the order of the old ones.
  EXPECT_THAT(std::vector<std::string>(names.end() - 4, names.end()),
              ElementsAre("english", "title", "ocr_version", "content_sha256"));
  // The old row reads NULL in the nullable columns and 0 in ocr_version. SQLite accepts a NOT NULL
  // column in ADD COLUMN only with a non-NULL default, so such a column needs one.
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM files WHERE english IS NULL AND title IS NULL AND "
                      "ocr_version = 0 AND content_sha256 IS NULL"),
            1);
}

TEST_F(SchemaTest, OldQueueGainsSizeFromItsFileAndTheQueueIndex) {
  // File 7 has size 4242, and two of its pages wait in a queue table that has no size_bytes
  // column. Dropping the current queue also drops its index.
  exec("INSERT INTO files(id, path_key, display_path, file_name, mtime_secs, size_bytes, status) "
       "VALUES (7, '/q.pdf', '/q.pdf', 'q.pdf', 1, 4242, 'partial_ocr');"
       "DROP TABLE ocr_queue;"
       "CREATE TABLE ocr_queue (file_id INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE, "
       "page_num INTEGER NOT NULL, priority INTEGER NOT NULL DEFAULT 0, "
       "PRIMARY KEY (file_id, page_num));"
       "INSERT INTO ocr_queue(file_id, page_num) VALUES (7, 1), (7, 2);");
  // Confirms the starting state, so that the index found at the end must come from the call below.
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_ocr_queue_next'"), 0);
  // The queue index names size_bytes, so the column has to be added before the index can be built
  // on the old table.
  must(create_index_schema(conn()));
  // A column default alone would leave 0 in both rows. Finding 4242 twice shows that the size was
  // copied from the files row with the matching id.
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM ocr_queue WHERE size_bytes = 4242"), 2);
  EXPECT_TRUE(must(index_table_exists(conn(), "idx_ocr_queue_next")));
}

TEST(FileStatusTest, ParsesExactTextsOnly) {
  // Error is both the meaning of "error" and the answer for unknown text. Other case, a trailing
  // space and the empty string therefore all end up as Error.
  const std::vector<std::pair<std::string, FileStatus>> cases = {
      {"indexed", FileStatus::Indexed},      {"partial_ocr", FileStatus::PartialOcr},
      {"cloud_only", FileStatus::CloudOnly}, {"encrypted", FileStatus::Encrypted},
      {"error", FileStatus::Error},          {"Indexed", FileStatus::Error},
      {"", FileStatus::Error},               {"indexed ", FileStatus::Error},
  };
  for (const auto& [text, status] : cases) {
    EXPECT_EQ(parse_file_status(text), status) << "'" << text << "'";
  }
  // Each status must survive the way to text and back. The list is written by hand, so a new
  // enumerator has to be added to it.
  for (auto s : {FileStatus::Indexed, FileStatus::PartialOcr, FileStatus::CloudOnly,
                 FileStatus::Encrypted, FileStatus::Error}) {
    EXPECT_EQ(parse_file_status(file_status_text(s)), s);
  }
}

TEST_F(SchemaTest, ProbesSeeTablesIndexesAndColumns) {
  // The probe finds indexes as well as tables. sqlite_sequence exists because chunk_vectors uses
  // AUTOINCREMENT, and the quoted entry must be treated as a plain name: pasted into a query, it
  // would make the condition true.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"pages_fts", true}, {"idx_files_size", true}, {"files", true},
      {"sqlite_sequence", true}, {"no_such_table", false}, {"' OR 1=1 --", false},
  };
  for (const auto& [name, exists] : cases) {
    EXPECT_EQ(must(index_table_exists(conn(), name)), exists) << name;
  }
  EXPECT_TRUE(must(fts_has_context_column(conn())));
  EXPECT_TRUE(must(fts_has_figure_column(conn())));
  // Rebuilds the full-text table with only body and file_name, so both column probes must turn
  // false. pages_vocab reads from pages_fts and is dropped along with it.
  exec("DROP TABLE pages_vocab; DROP TABLE pages_fts;"
       "CREATE VIRTUAL TABLE pages_fts USING fts5(body, file_name, "
       "tokenize = 'unicode61 remove_diacritics 2', prefix = '2 3');");
  EXPECT_FALSE(must(fts_has_context_column(conn())));
  EXPECT_FALSE(must(fts_has_figure_column(conn())));
}

}  // namespace
}  // namespace marl_core::db
