/*
 * Brings an older index up to the current schema one version at a time, and can also empty the
 * index by dropping and recreating its tables. Each migration pass reads the stored version, runs
 * the step for it and writes the next version in the same transaction. A failure therefore undoes
 * only the current step, and a later run resumes from the last version committed. Steps either
 * rebuild a table under a new declaration or rewrite full-text rows in batches.
 */
#include "db/migrate.h"

#include <limits>
#include <string>
#include <vector>

#include "db/cjk_segment.h"
#include "db/schema.h"

namespace marl_core::db {
namespace {

constexpr const char* kFtsOptions =
    "tokenize = 'unicode61 remove_diacritics 2',\n"
    "prefix = '2 3'";

// The full-text table rebuilt under its new declaration, every row copied
// with its rowid so that pages stay paired with pages_meta.
std::string fts_rebuild_script(int version, const char* columns, const char* copy_first,
                               const char* copy_second) {
  // The copy reads `pages_fts`, so it has to come before the drop and the rename. `pages_vocab` is
  // a view onto the full-text table by name, so it is dropped first and created again once the new
  // table has taken over that name.
  const std::string v = "pages_fts_v" + std::to_string(version);
  std::string s;
  s += "DROP TABLE IF EXISTS " + v + ";\n";
  s += "CREATE VIRTUAL TABLE " + v + " USING fts5(\n" + columns + ",\n" + kFtsOptions + "\n);\n";
  s += std::string(copy_first) + "\n" + copy_second + "\n";
  s += "DROP TABLE IF EXISTS pages_vocab;\n";
  s += "DROP TABLE pages_fts;\n";
  s += "ALTER TABLE " + v + " RENAME TO pages_fts;\n";
  s += "CREATE VIRTUAL TABLE pages_vocab USING fts5vocab(pages_fts, 'row');\n";
  return s;
}

// SQLite cannot add AUTOINCREMENT to an existing table, so the rows are copied into a new one with
// their ids unchanged. From then on the ids of deleted chunks are not given out again. The page
// index disappears with the old table and is recreated after the rename.
constexpr const char* kChunkVectorsRebuild = R"sql(
DROP TABLE IF EXISTS chunk_vectors_v2;
CREATE TABLE chunk_vectors_v2 (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  page_rowid INTEGER NOT NULL REFERENCES pages_meta(rowid) ON DELETE CASCADE,
  start_byte INTEGER NOT NULL,
  end_byte INTEGER NOT NULL,
  vec BLOB NOT NULL
);
INSERT INTO chunk_vectors_v2(id, page_rowid, start_byte, end_byte, vec)
SELECT id, page_rowid, start_byte, end_byte, vec FROM chunk_vectors;
DROP TABLE chunk_vectors;
ALTER TABLE chunk_vectors_v2 RENAME TO chunk_vectors;
CREATE INDEX IF NOT EXISTS idx_chunk_vectors_page ON chunk_vectors(page_rowid);
)sql";

struct FtsRow {
  std::int64_t rowid = 0;
  std::string body;
  std::string file_name;
};

// Walks pages_fts in rowid batches, each read completely before `fn` runs
// over it, so that the updates never run under an open cursor.
template <typename Fn>
DbStatus for_each_fts_batch(Connection& conn, Fn fn) {
  // Each batch resumes after the last rowid of the one before. With rowids 3, 7 and 9 and a batch
  // size of 2, the first read gives 3 and 7, the second asks for rowids above 7 and gives 9, and
  // the third is empty and ends the walk. `fn` must leave rowids alone for this to hold.
  std::int64_t last = std::numeric_limits<std::int64_t>::min();
  for (;;) {
    std::vector<FtsRow> batch;
    {
      auto stmt = conn.prepare_cached(
          "SELECT rowid, body, file_name FROM pages_fts\n"
          "WHERE rowid > ?1 ORDER BY rowid LIMIT ?2");
      if (!stmt) return std::unexpected(stmt.error());
      if (auto b = stmt->bind_all(last, kResegmentBatch); !b) return b;
      for (;;) {
        auto has = stmt->step();
        if (!has) return std::unexpected(has.error());
        if (!*has) break;
        auto rowid = stmt->int64(0);
        if (!rowid) return std::unexpected(rowid.error());
        // The text is copied because the views are valid only until the next step of the
        // statement.
        batch.push_back(FtsRow{*rowid, std::string(stmt->text_view(1)),
                               std::string(stmt->text_view(2))});
      }
    }
    if (batch.empty()) return {};
    last = batch.back().rowid;
    for (const FtsRow& row : batch) {
      if (auto r = fn(row); !r) return r;
    }
  }
}

DbStatus step_from_0(Connection& conn) {
  return conn.execute_batch(fts_rebuild_script(1, "body,\nfile_name",
                                               "INSERT INTO pages_fts_v1(rowid, body, file_name)",
                                               "SELECT rowid, body, file_name FROM pages_fts;"));
}

DbStatus step_from_1(Connection& conn) {
  bool has_autoincrement = false;
  {
    auto stmt = conn.prepare(
        "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'chunk_vectors'");
    if (!stmt) return std::unexpected(stmt.error());
    auto has = stmt->step();
    if (!has) return std::unexpected(has.error());
    // The stored CREATE text shows whether the table already has the new declaration; if so, the
    // rebuild is skipped.
    if (*has) has_autoincrement = stmt->text_view(0).find("AUTOINCREMENT") != std::string_view::npos;
  }
  if (!has_autoincrement) {
    if (auto r = conn.execute_batch(kChunkVectorsRebuild); !r) return r;
  }
  auto r = for_each_fts_batch(conn, [&](const FtsRow& row) -> DbStatus {
    const MaybeOwnedText body = segment_cjk_for_fts(row.body);
    // Rows that segmentation leaves as they are cost no write.
    if (!body.changed()) return {};
    auto u = conn.execute_cached("UPDATE pages_fts SET body = ?1 WHERE rowid = ?2", body.view(),
                                 row.rowid);
    if (!u) return std::unexpected(u.error());
    return {};
  });
  if (!r) return r;
  return conn.execute_batch(
      "CREATE INDEX IF NOT EXISTS idx_pages_meta_ocr\n"
      "ON pages_meta(file_id) WHERE source = 'ocr';");
}

DbStatus step_from_2(Connection& conn) {
  // Bodies were segmented in the step before; this one does the same for file names. It also
  // deletes the chunk vectors and embeddings of each page whose body contains CJK, even when the
  // file name needs no change. Other pages keep theirs.
  return for_each_fts_batch(conn, [&](const FtsRow& row) -> DbStatus {
    const MaybeOwnedText name = segment_cjk_for_fts(row.file_name);
    if (name.changed()) {
      auto u = conn.execute_cached("UPDATE pages_fts SET file_name = ?1 WHERE rowid = ?2",
                                   name.view(), row.rowid);
      if (!u) return std::unexpected(u.error());
    }
    if (contains_cjk(row.body)) {
      if (auto d = conn.execute_cached("DELETE FROM chunk_vectors WHERE page_rowid = ?1", row.rowid); !d) {
        return std::unexpected(d.error());
      }
      if (auto d = conn.execute_cached("DELETE FROM page_embeddings WHERE page_rowid = ?1", row.rowid); !d) {
        return std::unexpected(d.error());
      }
    }
    return {};
  });
}

DbStatus step_from_3(Connection& conn) {
  // The added columns start as empty text. The column list is the one of version 4, not of the
  // current schema, because `step_from_4` builds on exactly this table.
  return conn.execute_batch(fts_rebuild_script(
      4, "body,\ncontext,\nchrome,\nfile_name,\ntags",
      "INSERT INTO pages_fts_v4(rowid, body, context, chrome, file_name, tags)",
      "SELECT rowid, body, '', '', file_name, '' FROM pages_fts;"));
}

DbStatus step_from_4(Connection& conn) {
  return conn.execute_batch(fts_rebuild_script(
      5, "body,\ncontext,\nchrome,\nfile_name,\ntags,\nfigure",
      "INSERT INTO pages_fts_v5(rowid, body, context, chrome, file_name, tags, figure)",
      "SELECT rowid, body, context, chrome, file_name, tags, '' FROM pages_fts;"));
}

// Each step expects the tables as the step before left them, so a step that is already in use
// should keep its result, and a new schema version needs a new case here.
DbStatus run_step(Connection& conn, std::int64_t version) {
  switch (version) {
    case 0: return step_from_0(conn);
    case 1: return step_from_1(conn);
    case 2: return step_from_2(conn);
    case 3: return step_from_3(conn);
    case 4: return step_from_4(conn);
    default: return {};  // below 0: only the version moves
  }
}

}  // namespace

// An index at version 3, for example, commits version 4 in one pass and version 5 in the next. The
// version is read from the database again each time.
DbStatus migrate_index_schema(Connection& conn) {
  for (;;) {
    auto version = read_user_version(conn);
    if (!version) return std::unexpected(version.error());
    // An index at the current version, or at a newer one, is left untouched.
    if (*version > kSchemaVersion - 1) return {};
    auto tx = Transaction::begin(conn);
    if (!tx) return std::unexpected(tx.error());
    if (auto r = run_step(conn, *version); !r) return r;
    // SQLite rolls `user_version` back with the transaction, so a step's changes and its new
    // version are stored together or not at all.
    if (auto r = write_user_version(conn, *version + 1); !r) return r;
    if (auto c = tx->commit(); !c) return c;
  }
}

namespace {

// Call this only while the new `chunk_vectors` is still empty: SQLite removes the table's sequence
// row on drop and adds one at the first insert, and nothing in `sqlite_sequence` prevents a second
// row of the same name.
DbStatus restore_chunk_id_sequence(Connection& conn, std::int64_t sequence) {
  auto r = conn.execute_cached("INSERT INTO sqlite_sequence(name, seq) VALUES ('chunk_vectors', ?1)",
                               sequence);
  if (!r) return std::unexpected(r.error());
  return {};
}

}  // namespace

// Tables that refer to others are dropped before them, such as `chunk_vectors` before `pages_meta`
// and `pages_vocab` before `pages_fts`. An early return leaves the transaction uncommitted, so the
// old index stays whole until the last line.
DbStatus reset_index(Connection& conn) {
  auto tx = Transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  // The id counter outlives the reset. If the last chunk had id 120, the first new one gets 121
  // and not 1, so an id from before the reset never names a new chunk.
  std::optional<std::int64_t> sequence;
  // SQLite creates this table with the first AUTOINCREMENT table, and the query below could not be
  // prepared without it.
  auto has_sequence = index_table_exists(conn, "sqlite_sequence");
  if (!has_sequence) return std::unexpected(has_sequence.error());
  if (*has_sequence) {
    auto stmt = conn.prepare("SELECT seq FROM sqlite_sequence WHERE name = 'chunk_vectors'");
    if (!stmt) return std::unexpected(stmt.error());
    auto v = optional_int64(*stmt);
    if (!v) return std::unexpected(v.error());
    sequence = *v;
  }
  // Dropping tables invalidates every statement prepared against them.
  if (auto r = conn.execute_batch(
          "DROP TABLE IF EXISTS figures;\n"
          "DROP TABLE IF EXISTS acronyms;\n"
          "DROP TABLE IF EXISTS chunk_vectors;\n"
          "DROP TABLE IF EXISTS pages_vocab;\n"
          "DROP TABLE IF EXISTS page_embeddings;\n"
          "DROP TABLE IF EXISTS ocr_queue;\n"
          "DROP TABLE IF EXISTS pages_meta;\n"
          "DROP TABLE IF EXISTS pages_fts;\n"
          "DROP TABLE IF EXISTS files;");
      !r) {
    return r;
  }
  if (auto r = create_index_schema(conn); !r) return r;
  if (sequence) {
    if (auto r = restore_chunk_id_sequence(conn, *sequence); !r) return r;
  }
  // The new tables already have the current layout, so an older index skips the migration steps.
  if (auto r = write_user_version(conn, kSchemaVersion); !r) return r;
  return tx->commit();
}

}  // namespace marl_core::db
