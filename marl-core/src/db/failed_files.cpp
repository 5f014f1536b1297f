/*
 * Writes the outcome of a failed extraction, a move or a removal into the database. Each function
 * opens a transaction, looks rows up by path key, and writes only through that transaction. An
 * early return, whether an error or a plain false, skips the commit, so nothing done before it
 * persists. Rows in pages_fts carry no file id of their own here and are reached through
 * pages_meta, which shares their rowid.
 */
#include "db/failed_files.h"

#include "db/cjk_segment.h"
#include "db/file_rows.h"

namespace marl_core::db {

DbStatus record_failed_file(Connection& conn, const paths::PathRecord& record, std::int64_t mtime,
                            std::int64_t size, std::string_view message, bool encrypted,
                            bool transient) {
  const std::string file_name = path_file_name_column(record.path);
  const std::string display_path = path_display_column(record.path);
  const std::vector<std::uint8_t> path_raw = path_to_raw_blob(record.path);
  auto tx = Transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  // For a path not yet in files the subquery yields NULL, which equals nothing, so no queue row is
  // deleted and the call goes on to insert.
  if (auto r = conn.execute_cached(
          "DELETE FROM ocr_queue WHERE file_id = (SELECT id FROM files WHERE path_key = ?1)",
          record.key);
      !r) {
    return std::unexpected(r.error());
  }
  std::int64_t previous = 0;
  {
    // COALESCE around the scalar subquery gives exactly one row even when the path is unknown, so
    // a first failure starts from 0.
    auto stmt = conn.prepare_cached(
        "SELECT COALESCE((SELECT fail_count FROM files WHERE path_key = ?1), 0)");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = stmt->bind_all(record.key); !b) return std::unexpected(b.error());
    auto v = single_int64(*stmt);
    if (!v) return std::unexpected(v.error());
    previous = *v;
  }
  std::int64_t count = previous;
  std::int64_t stored_mtime = mtime;
  // With a limit of 3 and mtime 500, earlier counts of 0 and 1 become 1 and 2 and store 0; an
  // earlier 2 becomes 3 and stores 500.
  if (transient) {
    count = previous + 1;
    if (count < kTransientRetryLimit) stored_mtime = 0;
  }
  const char* status = encrypted ? "encrypted" : "error";
  // The conflict branch updates the row in place, so its id and the pages tied to it survive. It
  // leaves page_count alone for the same reason: the 0 in VALUES applies only to a new row.
  auto upsert = conn.execute_cached(
      "INSERT INTO files(path_key, display_path, path_raw, file_name, mtime_secs, size_bytes, "
      "page_count, scanned_pages, status, error_msg, fail_count)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, 0, ?7, ?8, ?9)\n"
      "ON CONFLICT(path_key) DO UPDATE SET\n"
      "display_path = excluded.display_path,\n"
      "path_raw = excluded.path_raw,\n"
      "file_name = excluded.file_name,\n"
      "mtime_secs = excluded.mtime_secs,\n"
      "size_bytes = excluded.size_bytes,\n"
      "scanned_pages = 0,\n"
      "status = excluded.status,\n"
      "error_msg = excluded.error_msg,\n"
      "fail_count = excluded.fail_count",
      record.key, display_path, Blob{path_raw}, file_name, stored_mtime, size, status, message,
      count);
  if (!upsert) return std::unexpected(upsert.error());
  return tx->commit();
}

DbResult<bool> rename_indexed_file(Connection& conn, const paths::PathRecord& old_record,
                                   const paths::PathRecord& new_record) {
  auto tx = Transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  auto found = find_file_id(conn, old_record.key);
  if (!found) return std::unexpected(found.error());
  if (!*found) return false;
  const std::int64_t id = **found;
  // Renaming a row to its own key also ends here with false, because the row itself holds that
  // key.
  auto taken = find_file_id(conn, new_record.key);
  if (!taken) return std::unexpected(taken.error());
  if (*taken) return false;
  const std::string file_name = path_file_name_column(new_record.path);
  const std::string display_path = path_display_column(new_record.path);
  const std::vector<std::uint8_t> path_raw = path_to_raw_blob(new_record.path);
  if (auto r = conn.execute_cached(
          "UPDATE files SET path_key = ?1, display_path = ?2, path_raw = ?3, file_name = ?4\n"
          "WHERE id = ?5",
          new_record.key, display_path, Blob{path_raw}, file_name, id);
      !r) {
    return std::unexpected(r.error());
  }
  // The search index holds the segmented name while files keeps the plain one, so both need their
  // own update.
  const MaybeOwnedText segmented = segment_cjk_for_fts(file_name);
  if (auto r = conn.execute_cached(
          "UPDATE pages_fts SET file_name = ?1\n"
          "WHERE rowid IN (SELECT rowid FROM pages_meta WHERE file_id = ?2)",
          segmented.view(), id);
      !r) {
    return std::unexpected(r.error());
  }
  if (auto c = tx->commit(); !c) return std::unexpected(c.error());
  return true;
}

DbResult<std::int64_t> delete_indexed_file(Connection& conn,
                                           std::span<const paths::PathRecord> records) {
  auto tx = Transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  // Must run before the files row is deleted, since it finds its rowids through pages_meta, whose
  // rows go away with the file.
  auto del_fts = conn.prepare_cached(
      "DELETE FROM pages_fts\n"
      "WHERE rowid IN (SELECT rowid FROM pages_meta WHERE file_id = ?1)");
  if (!del_fts) return std::unexpected(del_fts.error());
  auto del_file = conn.prepare_cached("DELETE FROM files WHERE id = ?1");
  if (!del_file) return std::unexpected(del_file.error());
  std::int64_t deleted = 0;
  for (const auto& record : records) {
    auto id = find_file_id(conn, record.key);
    if (!id) return std::unexpected(id.error());
    // A path listed twice is counted once: the second lookup runs in the same transaction and no
    // longer finds the row.
    if (!*id) continue;
    if (auto b = del_fts->bind_all(**id); !b) return std::unexpected(b.error());
    if (auto r = del_fts->run(); !r) return std::unexpected(r.error());
    if (auto b = del_file->bind_all(**id); !b) return std::unexpected(b.error());
    auto n = del_file->run();
    if (!n) return std::unexpected(n.error());
    deleted += *n;
  }
  if (auto c = tx->commit(); !c) return std::unexpected(c.error());
  return deleted;
}

}  // namespace marl_core::db
