/*
 * Writes one extracted PDF into the index and, before that, finds the OCR work its earlier row can
 * pass on. `read_earlier_ocr` matches the old row by path key and content, then collects page
 * texts and word boxes from which the caller works out the new rows. `store_extracted_file` puts
 * those rows in place of the old ones in a single transaction. The file row is updated first,
 * because its id ties the other rows to the file, and each full-text row is written before the
 * metadata row that shares its rowid. CJK separators are added on the way in and taken out on the
 * way back.
 */
#include "db/extracted_file.h"

#include <algorithm>

#include "db/cjk_segment.h"
#include "db/file_info.h"
#include "db/file_rows.h"
#include "db/schema.h"

namespace marl_core::db {

// Finds the file row first, then its pages. The result is empty when no row matches, which is a
// success and not an error.
DbResult<content::EarlierOcr> read_earlier_ocr(Connection& conn, const paths::PathRecord& record,
                                               std::int64_t mtime, std::int64_t size,
                                               std::string_view content_sha256) {
  content::EarlierOcr earlier;
  // A file whose bytes could not be read through has no digest: nothing of
  // an earlier row can be known to belong to it.
  if (content_sha256.empty()) return earlier;
  std::int64_t old_id = 0;
  {
    // A row stored before digests names its bytes only by their time and
    // size, as the folder walk does.
    auto old = conn.prepare_cached(
        "SELECT id, ocr_version FROM files WHERE path_key = ?1 AND (content_sha256 = ?2 OR "
        "(content_sha256 IS NULL AND mtime_secs = ?3 AND size_bytes = ?4))");
    if (!old) return std::unexpected(old.error());
    // A stored digest has to equal the new one; a different digest fails both halves of the
    // condition even when time and size agree. In SQL a NULL digest never equals anything, which
    // is why such rows need their own branch.
    if (auto b = old->bind_all(record.key, content_sha256, mtime, size); !b)
      return std::unexpected(b.error());
    // One step is enough, as `path_key` is unique: the upsert below relies on that for its
    // conflict clause.
    auto has = old->step();
    if (!has) return std::unexpected(has.error());
    if (!*has) return earlier;
    auto id = old->int64(0);
    if (!id) return std::unexpected(id.error());
    auto version = old->int64(1);
    if (!version) return std::unexpected(version.error());
    old_id = *id;
    // An outdated OCR version does not drop the pages. They are still handed over together with
    // this flag, so their text can stay searchable until a new reading replaces it.
    earlier.stale = *version < kOcrVersion;
  }
  // Native pages without word boxes are left out: they hold no OCR work, and the new extraction
  // brings their text anyway.
  auto rows = conn.prepare_cached(
      "SELECT m.page_num, m.source, f.body, m.ocr_boxes_blob, m.kept_layer FROM pages_meta m\n"
      "JOIN pages_fts f ON f.rowid = m.rowid\n"
      "WHERE m.file_id = ?1 AND (m.source = 'ocr' OR m.ocr_boxes_blob IS NOT NULL)");
  if (!rows) return std::unexpected(rows.error());
  if (auto b = rows->bind_all(old_id); !b) return std::unexpected(b.error());
  for (;;) {
    auto row = rows->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    auto page_num = rows->int64(0);
    if (!page_num) return std::unexpected(page_num.error());
    auto source = rows->text(1);
    if (!source) return std::unexpected(source.error());
    auto body = rows->text(2);
    if (!body) return std::unexpected(body.error());
    // The boxes may be NULL, for a page marked "ocr" as well, so this column is read as optional.
    auto blob = rows->opt_blob(3);
    if (!blob) return std::unexpected(blob.error());
    auto kept_layer = rows->int64(4);
    if (!kept_layer) return std::unexpected(kept_layer.error());
    // The body is stored with separators between CJK characters. They are removed here because the
    // text is segmented anew when it is stored again.
    earlier.pages[static_cast<std::uint32_t>(*page_num)] = content::CarriedPage{
        *source == "ocr", strip_cjk_separators(*body).str(), std::move(*blob), *kept_layer != 0};
  }
  return earlier;
}

// `rows` already holds the outcome of carrying over earlier OCR work; nothing is merged here. Each
// early return after the transaction has begun leaves it uncommitted, and the old state of the
// file stands.
DbResult<std::int64_t> store_extracted_file(Connection& conn, const paths::PathRecord& record,
                                            std::int64_t mtime, std::int64_t size,
                                            std::string_view content_sha256,
                                            std::int32_t priority,
                                            const content::ExtractedFileRows& rows,
                                            const std::optional<records::PdfInfo>& info) {
  const std::string file_name = path_file_name_column(record.path);
  const std::string display_path = path_display_column(record.path);
  const std::vector<std::uint8_t> path_raw = path_to_raw_blob(record.path);
  // Picture areas queued for an otherwise native page count as well as whole pages. One page of
  // each kind gives 2 scanned pages and the status "partial_ocr".
  const auto scanned = static_cast<std::int64_t>(rows.queue.size());
  // An unknown digest has to reach the table as NULL, since `read_earlier_ocr` recognises rows
  // without one by IS NULL.
  std::optional<std::string_view> sha256_column;
  if (!content_sha256.empty()) sha256_column = content_sha256;
  const char* status = scanned > 0 ? "partial_ocr" : "indexed";

  auto tx = Transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());

  // The file row, updated in place so that its id survives. Its id is read
  // back rather than returned by the statement: a RETURNING clause costs a
  // statement journal on every store.
  if (auto r = conn.execute_cached(
          "INSERT INTO files(path_key, display_path, path_raw, file_name, mtime_secs, size_bytes, "
          "page_count, scanned_pages, status, error_msg, fail_count, extract_version, chrome_keys, "
          "title, ocr_version, english, content_sha256)\n"
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, NULL, 0, ?10, ?11, ?12, ?13, ?14, ?15)\n"
          "ON CONFLICT(path_key) DO UPDATE SET\n"
          "display_path = excluded.display_path,\n"
          "path_raw = excluded.path_raw,\n"
          "file_name = excluded.file_name,\n"
          "mtime_secs = excluded.mtime_secs,\n"
          "size_bytes = excluded.size_bytes,\n"
          "page_count = excluded.page_count,\n"
          "scanned_pages = excluded.scanned_pages,\n"
          "status = excluded.status,\n"
          "error_msg = NULL,\n"
          "fail_count = 0,\n"
          "extract_version = excluded.extract_version,\n"
          "chrome_keys = excluded.chrome_keys,\n"
          "title = excluded.title,\n"
          "ocr_version = excluded.ocr_version,\n"
          "english = excluded.english,\n"
          "content_sha256 = excluded.content_sha256",
          record.key, display_path, Blob{path_raw}, file_name, mtime, size,
          static_cast<std::int64_t>(std::max<std::size_t>(rows.page_count, rows.pages.size())),
          scanned, status, kExtractVersion,
          rows.chrome_keys, rows.title, kOcrVersion, rows.english, sha256_column);
      !r) {
    // Author, creation time and the info_read flag are not among the columns written above, so an
    // existing row keeps them unless `info` is given.
    return std::unexpected(r.error());
  }
  // SQLite's last_insert_rowid() would not do here: it is left unchanged when the upsert takes its
  // update branch.
  auto found = find_file_id(conn, record.key);
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::unexpected(no_row_error("the file row just written"));
  const std::int64_t id = **found;
  // Follows the upsert because it needs the file's id and an existing row to write to.
  if (info) {
    if (auto r = write_file_info(conn,
                                 FileInfoUpdate{id, info->author, info->created_secs, info->title});
        !r) {
      return std::unexpected(r.error());
    }
  }

  // The old page rows go; full-text rows first, their selection reads
  // pages_meta. Embeddings and vectors go with pages_meta by cascade.
  static constexpr const char* kDeletes[] = {
      "DELETE FROM pages_fts WHERE rowid IN (SELECT rowid FROM pages_meta WHERE file_id = ?1)",
      "DELETE FROM pages_meta WHERE file_id = ?1",
      "DELETE FROM ocr_queue WHERE file_id = ?1",
      "DELETE FROM figures WHERE file_id = ?1",
      "DELETE FROM acronyms WHERE file_id = ?1",
  };
  // For a file seen for the first time these statements match nothing.
  for (const char* sql : kDeletes) {
    if (auto r = conn.execute_cached(sql, id); !r) return std::unexpected(r.error());
  }

  if (!rows.acronyms.empty()) {
    // OR IGNORE skips a pair that would break a uniqueness rule instead of failing the whole
    // store.
    auto ins = conn.prepare_cached(
        "INSERT OR IGNORE INTO acronyms(file_id, short, long) VALUES (?1, ?2, ?3)");
    if (!ins) return std::unexpected(ins.error());
    for (const auto& pair : rows.acronyms) {
      if (auto b = ins->bind_all(id, pair.short_form, pair.long_form); !b)
        return std::unexpected(b.error());
      if (auto r = ins->run(); !r) return std::unexpected(r.error());
    }
  }

  {
    // The full-text row comes first and its rowid is then given to the metadata row. `figure`
    // starts out empty.
    auto fts = conn.prepare_cached(
        "INSERT INTO pages_fts(body, context, chrome, file_name, tags, figure) "
        "VALUES (?1, ?2, ?3, ?4, ?5, '')");
    if (!fts) return std::unexpected(fts.error());
    auto meta = conn.prepare_cached(
        "INSERT INTO pages_meta(rowid, file_id, page_num, source, ocr_boxes_blob, kind, "
        "kept_layer)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    if (!meta) return std::unexpected(meta.error());
    // Segmented once before the loop, since each page of the file carries the same name.
    const MaybeOwnedText segmented_name = segment_cjk_for_fts(file_name);
    for (const content::PageRow& page : rows.pages) {
      const cards::PageCard& card = page.card;
      // Body, context, chrome and file name are segmented for the full-text table; the tags are
      // bound as they are.
      const MaybeOwnedText body = segment_cjk_for_fts(card.body);
      const MaybeOwnedText context = segment_cjk_for_fts(card.context);
      const MaybeOwnedText chrome = segment_cjk_for_fts(card.chrome);
      if (auto b = fts->bind_all(body.view(), context.view(), chrome.view(), segmented_name.view(),
                                 card.tags);
          !b) {
        return std::unexpected(b.error());
      }
      if (auto r = fts->run(); !r) return std::unexpected(r.error());
      std::optional<Blob> blob;
      // Without boxes the optional stays empty and the column becomes NULL. Present bytes are
      // stored as given, without being decoded.
      if (page.ocr_boxes_blob) blob = Blob{*page.ocr_boxes_blob};
      // `last_insert_rowid` has to be read here, right after the full-text insert. Another insert
      // in between would change it and pair the metadata with the wrong text.
      if (auto b = meta->bind_all(
              conn.last_insert_rowid(), id, page.page_num, page.from_ocr ? "ocr" : "native", blob,
              static_cast<std::int64_t>(card.kind), std::int64_t{page.kept_layer ? 1 : 0});
          !b) {
        return std::unexpected(b.error());
      }
      if (auto r = meta->run(); !r) return std::unexpected(r.error());
    }
  }

  if (!rows.queue.empty()) {
    auto queue = conn.prepare_cached(
        "INSERT INTO ocr_queue(file_id, page_num, priority, size_bytes, regions, unsound_text)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    if (!queue) return std::unexpected(queue.error());
    for (const content::OcrQueueRow& row : rows.queue) {
      std::optional<Blob> regions;
      if (row.regions) regions = Blob{*row.regions};
      // NULL regions mean the whole page is to be read. Priority and file size are the same for
      // all rows of one call.
      if (auto b = queue->bind_all(id, row.page_num, priority, size, regions,
                                   std::int64_t{row.unsound_text ? 1 : 0});
          !b)
        return std::unexpected(b.error());
      if (auto r = queue->run(); !r) return std::unexpected(r.error());
    }
  }

  // Nothing of the above is kept before this commit, so the id is returned only for a file that is
  // completely stored.
  if (auto c = tx->commit(); !c) return std::unexpected(c.error());
  return id;
}

}  // namespace marl_core::db
