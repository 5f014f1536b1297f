/*
 * Creates the tables, indexes and full-text table of the SQLite index, brings older databases up
 * to the same shape, and converts file states to and from their stored text. create_index_schema
 * drives the upgrade: base script first, then missing columns table by table, then the indexes
 * that rely on them. The names returned by add_missing_columns decide whether a one-time fill of
 * older rows runs. Failures travel back as std::unexpected values, and the schema version is read
 * and written separately, so a caller has to stamp it itself.
 */
#include "db/schema.h"

#include <algorithm>
#include <array>
#include <set>

#include <fmt/format.h>

#include "db/ocr_page.h"

namespace marl_core::db {
namespace {

// IF NOT EXISTS leaves an existing table exactly as it is, so a column written only here never
// reaches an older database; it must also stand in the column lists below. The cascades act only
// on a connection with SQLite's foreign_keys setting on, and they do not reach pages_fts, a
// virtual table whose rows have to be deleted on their own. The prefix option keeps extra indexes
// for prefixes of two and three characters.
constexpr std::string_view kCreateScript = R"sql(
CREATE TABLE IF NOT EXISTS files (
  id INTEGER PRIMARY KEY,
  path_key TEXT UNIQUE NOT NULL,
  display_path TEXT NOT NULL,
  file_name TEXT NOT NULL,
  mtime_secs INTEGER NOT NULL,
  size_bytes INTEGER NOT NULL,
  page_count INTEGER NOT NULL DEFAULT 0,
  scanned_pages INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL CHECK(status IN ('indexed', 'partial_ocr', 'cloud_only', 'encrypted', 'error')),
  error_msg TEXT,
  path_raw BLOB,
  fail_count INTEGER NOT NULL DEFAULT 0,
  extract_version INTEGER NOT NULL DEFAULT 0,
  chrome_keys TEXT NOT NULL DEFAULT ''
);
CREATE VIRTUAL TABLE IF NOT EXISTS pages_fts USING fts5(
  body,
  context,
  chrome,
  file_name,
  tags,
  figure,
  tokenize = 'unicode61 remove_diacritics 2',
  prefix = '2 3'
);
CREATE VIRTUAL TABLE IF NOT EXISTS pages_vocab USING fts5vocab(pages_fts, 'row');
CREATE TABLE IF NOT EXISTS pages_meta (
  rowid INTEGER PRIMARY KEY,
  file_id INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,
  page_num INTEGER NOT NULL,
  source TEXT NOT NULL CHECK(source IN ('native', 'ocr')),
  ocr_boxes_blob BLOB,
  layout_done INTEGER NOT NULL DEFAULT 0,
  kind INTEGER NOT NULL DEFAULT 0,
  UNIQUE(file_id, page_num)
);
CREATE INDEX IF NOT EXISTS idx_pages_meta_file ON pages_meta(file_id);
CREATE INDEX IF NOT EXISTS idx_pages_meta_ocr
  ON pages_meta(file_id) WHERE source = 'ocr';
CREATE TABLE IF NOT EXISTS ocr_queue (
  file_id INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,
  page_num INTEGER NOT NULL,
  priority INTEGER NOT NULL DEFAULT 0,
  attempts INTEGER NOT NULL DEFAULT 0,
  size_bytes INTEGER NOT NULL DEFAULT 0,
  regions BLOB,
  PRIMARY KEY (file_id, page_num)
);
CREATE TABLE IF NOT EXISTS page_embeddings (
  page_rowid INTEGER PRIMARY KEY REFERENCES pages_meta(rowid) ON DELETE CASCADE,
  model TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS chunk_vectors (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  page_rowid INTEGER NOT NULL REFERENCES pages_meta(rowid) ON DELETE CASCADE,
  start_byte INTEGER NOT NULL,
  end_byte INTEGER NOT NULL,
  vec BLOB NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_chunk_vectors_page ON chunk_vectors(page_rowid);
CREATE TABLE IF NOT EXISTS figures (
  id INTEGER PRIMARY KEY,
  file_id INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,
  page_num INTEGER NOT NULL,
  label TEXT NOT NULL,
  x0 REAL NOT NULL,
  y0 REAL NOT NULL,
  x1 REAL NOT NULL,
  y1 REAL NOT NULL,
  caption TEXT NOT NULL DEFAULT '',
  text TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_figures_page ON figures(file_id, page_num);
CREATE TABLE IF NOT EXISTS acronyms (
  file_id INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,
  short TEXT NOT NULL,
  long TEXT NOT NULL,
  PRIMARY KEY(file_id, short, long)
);
CREATE INDEX IF NOT EXISTS idx_acronyms_short ON acronyms(short COLLATE NOCASE);
CREATE INDEX IF NOT EXISTS idx_acronyms_long ON acronyms(long COLLATE NOCASE);
)sql";

// Runs after the columns were added: older files gain ocr_queue.size_bytes
// only then.
constexpr std::string_view kLateIndexScript = R"sql(
CREATE INDEX IF NOT EXISTS idx_ocr_queue_next
  ON ocr_queue(priority DESC, size_bytes, page_num);
CREATE INDEX IF NOT EXISTS idx_files_size ON files(size_bytes, page_count);
)sql";

// Added at the end of older tables in this order, so an index of any age
// gains them when opened. A row from before `content_sha256` has none: its
// OCR work is carried only while its time and size are unchanged (see
// db/extracted_file.h).
constexpr std::array<ColumnDecl, 11> kFilesColumns{{
    {"author", "TEXT"},
    {"created_secs", "INTEGER"},
    {"info_read", "INTEGER NOT NULL DEFAULT 0"},
    {"english", "INTEGER"},
    {"path_raw", "BLOB"},
    {"fail_count", "INTEGER NOT NULL DEFAULT 0"},
    {"extract_version", "INTEGER NOT NULL DEFAULT 0"},
    {"chrome_keys", "TEXT NOT NULL DEFAULT ''"},
    {"title", "TEXT"},
    {"ocr_version", "INTEGER NOT NULL DEFAULT 0"},
    {"content_sha256", "TEXT"},
}};

// `kept_layer`: an "ocr" page read whole whose own sound text layer was kept,
// its body that layer and then the words OCR added; 0 where the body is
// the OCR text (and for every row from before the column).
constexpr std::array<ColumnDecl, 3> kPagesMetaColumns{{
    {"kind", "INTEGER NOT NULL DEFAULT 0"},
    {"layout_done", "INTEGER NOT NULL DEFAULT 0"},
    {"kept_layer", "INTEGER NOT NULL DEFAULT 0"},
}};

// SQLite accepts a NOT NULL column in ALTER TABLE only with a non-null default, hence the DEFAULT
// 0 entries. The base script already creates the first three, so a new database gains only
// `unsound_text` from this list.
constexpr std::array<ColumnDecl, 4> kOcrQueueColumns{{
    {"attempts", "INTEGER NOT NULL DEFAULT 0"},
    {"size_bytes", "INTEGER NOT NULL DEFAULT 0"},
    {"regions", "BLOB"},
    {"unsound_text", "INTEGER NOT NULL DEFAULT 0"},
}};

// Any nonzero value counts as true. A failed prepare or read comes back as an error, so callers
// can tell it from a plain false.
DbResult<bool> single_bool(Connection& conn, std::string_view sql) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  auto v = single_int64(*stmt);
  if (!v) return std::unexpected(v.error());
  return *v != 0;
}

}  // namespace

// The spans view constexpr arrays of static lifetime, so they stay valid for the whole run.
std::span<const ColumnDecl> files_added_columns() { return kFilesColumns; }
std::span<const ColumnDecl> pages_meta_added_columns() { return kPagesMetaColumns; }
std::span<const ColumnDecl> ocr_queue_added_columns() { return kOcrQueueColumns; }

FileStatus parse_file_status(std::string_view text) {
  if (text == "indexed") return FileStatus::Indexed;
  if (text == "partial_ocr") return FileStatus::PartialOcr;
  if (text == "cloud_only") return FileStatus::CloudOnly;
  if (text == "encrypted") return FileStatus::Encrypted;
  return FileStatus::Error;
}

// These texts must match the CHECK on files.status letter for letter, or SQLite refuses the row;
// parse_file_status has to know them too, or a stored state reads back as Error.
std::string_view file_status_text(FileStatus status) {
  switch (status) {
    case FileStatus::Indexed: return "indexed";
    case FileStatus::PartialOcr: return "partial_ocr";
    case FileStatus::CloudOnly: return "cloud_only";
    case FileStatus::Encrypted: return "encrypted";
    // Leaves the switch so that Error and any value outside the enum share the return below.
    case FileStatus::Error: break;
  }
  return "error";
}

DbResult<std::vector<std::string>> add_missing_columns(Connection& conn, std::string_view table,
                                                       std::span<const ColumnDecl> columns) {
  // The transparent comparator lets contains() take a string_view without building a string.
  std::set<std::string, std::less<>> present;
  {
    auto stmt = conn.prepare(fmt::format("PRAGMA table_info({})", table));
    if (!stmt) return std::unexpected(stmt.error());
    for (;;) {
      auto row = stmt->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      // Column 0 of table_info is the position, column 1 the name.
      auto name = stmt->text(1);
      if (!name) return std::unexpected(name.error());
      present.insert(std::move(*name));
    }
  }
  std::vector<std::string> added;
  for (const ColumnDecl& col : columns) {
    if (present.contains(col.name)) continue;
    // If a later column fails, earlier ones stay unless the caller rolls back; a second run skips
    // them and goes on with the rest.
    auto r = conn.execute_batch(
        fmt::format("ALTER TABLE {} ADD COLUMN {} {}", table, col.name, col.declaration));
    if (!r) return std::unexpected(r.error());
    added.emplace_back(col.name);
  }
  return added;
}

DbStatus create_index_schema(Connection& conn) {
  if (auto r = conn.execute_batch(std::string(kCreateScript)); !r) return r;
  if (auto r = add_missing_columns(conn, "files", kFilesColumns); !r) {
    return std::unexpected(r.error());
  }
  // A kept layer stored before `kept_layer` must not read as an OCR text: the
  // rows are told apart as the column is added, in one step with it (a
  // savepoint, as this may run inside a transaction).
  if (auto r = conn.execute_batch("SAVEPOINT page_columns"); !r) return r;
  // An error is held in `marked` instead of returned at once, because the open savepoint must be
  // undone first.
  auto meta_added = add_missing_columns(conn, "pages_meta", kPagesMetaColumns);
  DbStatus marked{};
  if (!meta_added) {
    marked = std::unexpected(meta_added.error());
  } else if (std::find(meta_added->begin(), meta_added->end(), "kept_layer") !=
             meta_added->end()) {
    // Runs only when the column has just been added. Should marking fail, the rollback removes the
    // column too, so the next run adds it and marks again instead of taking the default 0 as
    // settled.
    marked = mark_kept_layers_of_older_rows(conn);
  }
  // ROLLBACK TO undoes the changes but keeps the savepoint open, so RELEASE must follow. Its own
  // result is dropped to report the first error.
  if (!marked) {
    (void)conn.execute_batch("ROLLBACK TO page_columns; RELEASE page_columns");
    return marked;
  }
  if (auto r = conn.execute_batch("RELEASE page_columns"); !r) return r;
  auto queue_added = add_missing_columns(conn, "ocr_queue", kOcrQueueColumns);
  if (!queue_added) return std::unexpected(queue_added.error());
  for (const std::string& name : *queue_added) {
    // Only a newly added size column needs filling: an entry for a 5000-byte file would otherwise
    // keep 0 and sort ahead of smaller files of equal priority in idx_ocr_queue_next.
    if (name != "size_bytes") continue;
    auto r = conn.execute_batch(
        "UPDATE ocr_queue SET size_bytes =\n"
        "(SELECT size_bytes FROM files WHERE files.id = ocr_queue.file_id)");
    if (!r) return r;
  }
  return conn.execute_batch(std::string(kLateIndexScript));
}

// Counts rows in sqlite_master, so an index name such as idx_files_size is found as well as a
// table name.
DbResult<bool> index_table_exists(Connection& conn, std::string_view name) {
  auto stmt = conn.prepare("SELECT COUNT(*) FROM sqlite_master WHERE name = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind_all(name); !b) return std::unexpected(b.error());
  auto n = single_int64(*stmt);
  if (!n) return std::unexpected(n.error());
  return *n > 0;
}

// SQLite reports 0 for a database that was never stamped.
DbResult<std::int64_t> read_user_version(Connection& conn) {
  auto stmt = conn.prepare("PRAGMA user_version");
  if (!stmt) return std::unexpected(stmt.error());
  return single_int64(*stmt);
}

DbStatus write_user_version(Connection& conn, std::int64_t version) {
  // The version is a number of our own, never input.
  return conn.execute_batch(fmt::format("PRAGMA user_version = {}", version));
}

DbResult<bool> fts_has_context_column(Connection& conn) {
  return single_bool(
      conn, "SELECT EXISTS (SELECT 1 FROM pragma_table_info('pages_fts') WHERE name = 'context')");
}

DbResult<bool> fts_has_figure_column(Connection& conn) {
  return single_bool(
      conn, "SELECT EXISTS (SELECT 1 FROM pragma_table_info('pages_fts') WHERE name = 'figure')");
}

}  // namespace marl_core::db
