/*
 * Keeps the table of pages waiting for OCR and the count and status that the owning file row
 * derives from it. Each change that adds or removes queue rows recomputes the file row inside the
 * same transaction, so the two commit or roll back together. Serving a page only reads it: the
 * entry stays at the head of the queue until the caller drops or defers it, and asking again
 * before that returns the same page.
 */
#include "db/ocr_queue.h"

#include "db/file_rows.h"

namespace marl_core::db {

DbStatus enqueue_ocr_pages(Connection& conn, std::int64_t file_id,
                           std::span<const records::PageRegions> pages, std::int32_t priority) {
  if (pages.empty()) return {};
  auto tx = Transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  {
    // The SELECT is the filter: a page without a metadata row, from another source than native or
    // with OCR boxes yields no row, so nothing is inserted and no error is raised. OR IGNORE
    // leaves an already queued page with its old priority and regions. The file's size is copied
    // into the row because the serving order sorts by that copy.
    auto ins = conn.prepare_cached(
        "INSERT OR IGNORE INTO ocr_queue(file_id, page_num, priority, size_bytes, regions)\n"
        "SELECT f.id, m.page_num, ?3, f.size_bytes, ?4\n"
        "FROM files f JOIN pages_meta m ON m.file_id = f.id\n"
        "WHERE f.id = ?1 AND m.page_num = ?2\n"
        "AND m.source = 'native' AND m.ocr_boxes_blob IS NULL");
    if (!ins) return std::unexpected(ins.error());
    for (const auto& page : pages) {
      const records::Bytes regions = records::encode_norm_rect_list(page.rects);
      if (auto b = ins->bind_all(file_id, page.page_num, priority, Blob{regions}); !b) {
        return std::unexpected(b.error());
      }
      if (auto r = ins->run(); !r) return std::unexpected(r.error());
    }
  }
  // Must follow the inserts, since it counts the rows they made. Leaving early here or above ends
  // without a commit, so no part of the batch stays.
  if (auto r = refresh_file_ocr_status(conn, file_id); !r) return r;
  return tx->commit();
}

DbResult<std::optional<OcrQueueEntry>> next_ocr_page(Connection& conn) {
  // The inner join passes over an entry whose file row is gone, so it is not served.
  auto stmt = conn.prepare_cached(
      "SELECT q.file_id, q.page_num, f.display_path, f.path_raw\n"
      "FROM ocr_queue q\n"
      "JOIN files f ON f.id = q.file_id\n"
      "ORDER BY q.priority DESC, q.size_bytes ASC, q.page_num ASC\n"
      "LIMIT 1");
  if (!stmt) return std::unexpected(stmt.error());
  auto has = stmt->step();
  if (!has) return std::unexpected(has.error());
  if (!*has) return std::optional<OcrQueueEntry>{};
  auto file_id = stmt->int64(0);
  if (!file_id) return std::unexpected(file_id.error());
  auto page = stmt->int64(1);
  if (!page) return std::unexpected(page.error());
  auto path = read_file_path_column(*stmt, 2, 3);
  if (!path) return std::unexpected(path.error());
  return std::optional<OcrQueueEntry>{
      OcrQueueEntry{*file_id, static_cast<std::uint32_t>(*page), std::move(*path)}};
}

DbResult<std::vector<records::NormRect>> read_ocr_regions(Connection& conn, std::int64_t file_id,
                                                          std::uint32_t page_num) {
  auto stmt = conn.prepare_cached("SELECT regions FROM ocr_queue WHERE file_id = ?1 AND page_num = ?2");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind_all(file_id, page_num); !b) return std::unexpected(b.error());
  auto has = stmt->step();
  if (!has) return std::unexpected(has.error());
  // An entry queued without regions holds NULL, which the type check catches before anything is
  // decoded.
  if (!*has || stmt->column_type(0) != SQLITE_BLOB) return std::vector<records::NormRect>{};
  auto rects = records::read_norm_rect_list(stmt->blob_view(0));
  if (!rects) return std::vector<records::NormRect>{};
  return std::move(*rects);
}

namespace {

// Opens no transaction itself. Both callers hold one, which keeps the delete and the recount
// together. Deleting an entry that is not there succeeds, and the file row is still recomputed.
DbStatus remove_ocr_queue_entry(Connection& conn, std::int64_t file_id, std::uint32_t page_num) {
  if (auto r = conn.execute_cached("DELETE FROM ocr_queue WHERE file_id = ?1 AND page_num = ?2",
                                   file_id, page_num);
      !r) {
    return std::unexpected(r.error());
  }
  return refresh_file_ocr_status(conn, file_id);
}

}  // namespace

DbResult<bool> defer_ocr_page(Connection& conn, std::int64_t file_id, std::uint32_t page_num) {
  auto tx = Transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  std::optional<std::int64_t> attempts;
  {
    auto stmt = conn.prepare_cached(
        "SELECT attempts FROM ocr_queue WHERE file_id = ?1 AND page_num = ?2");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = stmt->bind_all(file_id, page_num); !b) return std::unexpected(b.error());
    auto v = optional_int64(*stmt);
    if (!v) return std::unexpected(v.error());
    attempts = *v;
  }
  if (!attempts) return false;  // rolled back by the transaction guard
  // With a limit of 3, stored attempts of 0 and 1 give 1 > 2 and 2 > 2, so the page stays; stored
  // attempts of 2 give 3 > 2 and the entry goes.
  if (*attempts + 1 > kOcrAttempts - 1) {
    if (auto r = remove_ocr_queue_entry(conn, file_id, page_num); !r) {
      return std::unexpected(r.error());
    }
    if (auto c = tx->commit(); !c) return std::unexpected(c.error());
    return false;
  }
  // The number of queue rows does not change here, so the file row needs no refresh. A priority of
  // 2000 falls to 1000, then to 0, behind pages that have not failed.
  if (auto r = conn.execute_cached(
          "UPDATE ocr_queue SET attempts = attempts + 1, priority = priority - 1000\n"
          "WHERE file_id = ?1 AND page_num = ?2",
          file_id, page_num);
      !r) {
    return std::unexpected(r.error());
  }
  if (auto c = tx->commit(); !c) return std::unexpected(c.error());
  return true;
}

DbStatus drop_ocr_queue_entry(Connection& conn, std::int64_t file_id, std::uint32_t page_num) {
  auto tx = Transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  if (auto r = remove_ocr_queue_entry(conn, file_id, page_num); !r) return r;
  return tx->commit();
}

// Recounts from the queue instead of adding or subtracting, so running it twice does no harm. The
// status filter leaves a file in another state, such as an error, wholly untouched, its
// scanned_pages included.
DbStatus refresh_file_ocr_status(Connection& conn, std::int64_t file_id) {
  auto r = conn.execute_cached(
      "UPDATE files SET\n"
      "scanned_pages = (SELECT COUNT(*) FROM ocr_queue WHERE file_id = ?1),\n"
      "status = CASE WHEN EXISTS (SELECT 1 FROM ocr_queue WHERE file_id = ?1)\n"
      "THEN 'partial_ocr' ELSE 'indexed' END\n"
      "WHERE id = ?1 AND status IN ('indexed', 'partial_ocr')",
      file_id);
  if (!r) return std::unexpected(r.error());
  return {};
}

// Counts the rows themselves; scanned_pages can differ from this for a file whose status keeps the
// refresh away.
DbResult<std::int32_t> count_file_ocr_queue(Connection& conn, std::int64_t file_id) {
  auto stmt = conn.prepare_cached("SELECT COUNT(*) FROM ocr_queue WHERE file_id = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind_all(file_id); !b) return std::unexpected(b.error());
  auto n = single_int64(*stmt);
  if (!n) return std::unexpected(n.error());
  return static_cast<std::int32_t>(*n);
}

}  // namespace marl_core::db
