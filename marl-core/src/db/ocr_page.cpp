/*
 * Reads what the index holds of a page before an OCR result is merged into it, and writes the
 * merged rows back. Texts in pages_fts carry CJK separators, so they are stripped on the way out
 * and put in again on the way in; the merge sees plain text. Reading and storing both test the
 * file's status and the page's queue row, and report a late result as a plain value rather than an
 * error. Storing relies on its transaction guard: any return before the commit undoes all of its
 * writes. A separate pass sets the kept-layer flag on rows that lack it.
 */
#include "db/ocr_page.h"

#include <string>
#include <vector>

#include "db/cjk_segment.h"
#include "db/ocr_queue.h"

namespace marl_core::db {
namespace {

// The result has one key more than the text has newlines, so it never comes back empty: "a\nb"
// gives a and b, and "a\n" gives a and an empty key.
std::vector<std::string> split_keys(std::string_view text) {
  std::vector<std::string> keys;
  std::size_t from = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', from);
    // Without a further newline the length is npos, which makes substr take the rest. After a
    // trailing newline `from` equals the text's size, which find and substr both accept.
    keys.emplace_back(text.substr(from, nl == std::string_view::npos ? nl : nl - from));
    if (nl == std::string_view::npos) break;
    from = nl + 1;
  }
  return keys;
}

// The rowid of the page's rows, if it has any.
DbResult<std::optional<std::int64_t>> find_page_rowid(Connection& conn, std::int64_t file_id,
                                                      std::uint32_t page_num) {
  auto stmt =
      conn.prepare_cached("SELECT rowid FROM pages_meta WHERE file_id = ?1 AND page_num = ?2");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind_all(file_id, page_num); !b) return std::unexpected(b.error());
  return optional_int64(*stmt);
}

}  // namespace

// The three reads run from the file to the queue row to the page. A missing file is thus an error
// before the question of lateness comes up, and the page's texts are fetched just for a result
// that can still be stored.
DbResult<std::optional<content::OcrPageBase>> read_ocr_page_base(Connection& conn,
                                                                 std::int64_t file_id,
                                                                 std::uint32_t page_num) {
  content::OcrPageBase base;
  {
    auto stmt = conn.prepare_cached("SELECT chrome_keys, status FROM files WHERE id = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = stmt->bind_all(file_id); !b) return std::unexpected(b.error());
    auto has = stmt->step();
    if (!has) return std::unexpected(has.error());
    if (!*has) return std::unexpected(no_row_error("the file of an OCR result"));
    auto keys = stmt->text(0);
    if (!keys) return std::unexpected(keys.error());
    auto status = stmt->text(1);
    if (!status) return std::unexpected(status.error());
    if (*status != "indexed" && *status != "partial_ocr")
      return std::optional<content::OcrPageBase>{};
    base.chrome_keys = split_keys(*keys);
  }
  {
    // Only the presence of regions counts here: a NULL marks a page queued as a whole.
    auto stmt = conn.prepare_cached(
        "SELECT regions IS NOT NULL, unsound_text FROM ocr_queue WHERE file_id = ?1 AND page_num = ?2");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = stmt->bind_all(file_id, page_num); !b) return std::unexpected(b.error());
    auto has = stmt->step();
    if (!has) return std::unexpected(has.error());
    if (!*has) return std::optional<content::OcrPageBase>{};
    auto regions = stmt->int64(0);
    if (!regions) return std::unexpected(regions.error());
    auto unsound = stmt->int64(1);
    if (!unsound) return std::unexpected(unsound.error());
    base.regions_queued = *regions != 0;
    base.unsound_text = *unsound != 0;
  }
  {
    auto stmt = conn.prepare_cached(
        "SELECT f.body, f.context, f.chrome, m.source, m.kept_layer, m.ocr_boxes_blob\n"
        "FROM pages_meta m JOIN pages_fts f ON f.rowid = m.rowid\n"
        "WHERE m.file_id = ?1 AND m.page_num = ?2");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = stmt->bind_all(file_id, page_num); !b) return std::unexpected(b.error());
    auto has = stmt->step();
    if (!has) return std::unexpected(has.error());
    // A queued page may have no row yet; `page` then stays unset, which is a normal outcome.
    if (*has) {
      content::OcrPageBase::Texts texts;
      // The texts are copied out because the column views end with the statement's current row.
      texts.body = strip_cjk_separators(stmt->text_view(0)).str();
      texts.context = strip_cjk_separators(stmt->text_view(1)).str();
      texts.chrome = strip_cjk_separators(stmt->text_view(2)).str();
      auto kept_layer = stmt->int64(4);
      if (!kept_layer) return std::unexpected(kept_layer.error());
      // A native page keeps the initial value of `from`. For an OCR page kept_layer decides: 1
      // means its own text layer with OCR words added, 0 means that the body is OCR text.
      if (stmt->text_view(3) == "ocr") {
        texts.from =
            *kept_layer != 0 ? content::PageBody::NativeWithOcrWords : content::PageBody::OcrText;
      }
      // A blob that does not decode names no words: the body stays whole.
      if (texts.from == content::PageBody::NativeWithOcrWords && !stmt->is_null(5)) {
        if (auto words = records::read_word_box_list(stmt->blob_view(5)))
          texts.read_words = std::move(*words);
      }
      base.page = std::move(texts);
    }
  }
  return std::optional<content::OcrPageBase>{std::move(base)};
}

// The steps depend on their order: the queue row is deleted first, the page is written next, and
// the file's counters come last because they count what is left in the queue.
DbResult<bool> store_ocr_page(Connection& conn, std::int64_t file_id,
                              const content::OcrPageRows& rows) {
  auto tx = Transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());

  // The queue entry goes first: without one the result came late.
  {
    auto removed = conn.execute_cached("DELETE FROM ocr_queue WHERE file_id = ?1 AND page_num = ?2",
                                       file_id, rows.page_num);
    if (!removed) return std::unexpected(removed.error());
    if (*removed == 0) return false;  // rolled back by the transaction guard
  }

  auto existing = find_page_rowid(conn, file_id, rows.page_num);
  if (!existing) return std::unexpected(existing.error());
  const cards::PageCard& card = rows.card;
  // Without separators a run of CJK characters would be indexed as one token, and a search for a
  // word inside it would miss. The tags are written as they come.
  const MaybeOwnedText body_seg = segment_cjk_for_fts(card.body);
  const MaybeOwnedText context_seg = segment_cjk_for_fts(card.context);
  const MaybeOwnedText chrome_seg = segment_cjk_for_fts(card.chrome);
  const auto kind = static_cast<std::int64_t>(card.kind);
  const char* source = rows.from_ocr ? "ocr" : "native";
  const std::int64_t kept_layer = rows.kept_layer ? 1 : 0;

  // The search row repeats the file name, so a new page has to fetch it from files and segment it
  // like the other texts.
  if (!*existing) {
    std::string file_name;
    {
      auto stmt = conn.prepare_cached("SELECT file_name FROM files WHERE id = ?1");
      if (!stmt) return std::unexpected(stmt.error());
      if (auto b = stmt->bind_all(file_id); !b) return std::unexpected(b.error());
      auto has = stmt->step();
      if (!has) return std::unexpected(has.error());
      if (!*has) return std::unexpected(no_row_error("the file of an OCR result"));
      auto name = stmt->text(0);
      if (!name) return std::unexpected(name.error());
      file_name = std::move(*name);
    }
    const MaybeOwnedText name_seg = segment_cjk_for_fts(file_name);
    if (auto r = conn.execute_cached(
            "INSERT INTO pages_fts(body, context, chrome, file_name, tags, figure) "
            "VALUES (?1, ?2, ?3, ?4, ?5, '')",
            body_seg.view(), context_seg.view(), chrome_seg.view(), name_seg.view(), card.tags);
        !r) {
      return std::unexpected(r.error());
    }
    // SQLite picks the rowid on the pages_fts insert and pages_meta takes the same one, since the
    // two tables are joined by rowid. It has to be read before another insert changes it.
    const std::int64_t rowid = conn.last_insert_rowid();
    if (auto r = conn.execute_cached(
            "INSERT INTO pages_meta(rowid, file_id, page_num, source, ocr_boxes_blob, kind, "
            "kept_layer)\n"
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
            rowid, file_id, rows.page_num, source, Blob{rows.ocr_boxes_blob}, kind, kept_layer);
        !r) {
      return std::unexpected(r.error());
    }
  } else {
    const std::int64_t rowid = **existing;
    // The vectors and the embedding mark go even when the text below stays as it was.
    if (auto r = conn.execute_cached("DELETE FROM chunk_vectors WHERE page_rowid = ?1", rowid); !r) {
      return std::unexpected(r.error());
    }
    if (auto r = conn.execute_cached("DELETE FROM page_embeddings WHERE page_rowid = ?1", rowid); !r) {
      return std::unexpected(r.error());
    }
    // When the result adds nothing to the text, the texts, tags and kind stay, while the source,
    // the word boxes and the kept-layer flag are still updated below.
    if (rows.replaces_text) {
      if (auto r = conn.execute_cached(
              "UPDATE pages_fts SET body = ?1, context = ?2, chrome = ?3, tags = ?4 WHERE rowid = ?5",
              body_seg.view(), context_seg.view(), chrome_seg.view(), card.tags, rowid);
          !r) {
        return std::unexpected(r.error());
      }
      if (auto r = conn.execute_cached("UPDATE pages_meta SET kind = ?1 WHERE rowid = ?2", kind, rowid); !r) {
        return std::unexpected(r.error());
      }
    }
    if (auto r = conn.execute_cached(
            "UPDATE pages_meta SET source = ?1, ocr_boxes_blob = ?2, kept_layer = ?3 "
            "WHERE rowid = ?4",
            source, Blob{rows.ocr_boxes_blob}, kept_layer, rowid);
        !r) {
      return std::unexpected(r.error());
    }
  }

  // The count runs after the delete in the same transaction, so this page is no longer in it. With
  // pages 1 and 2 queued, storing page 1 leaves 1 and "partial_ocr"; storing page 2 leaves 0 and
  // "indexed".
  auto left = count_file_ocr_queue(conn, file_id);
  if (!left) return std::unexpected(left.error());
  // Setting english to NULL discards the earlier value with each stored result. The status
  // condition keeps a failed or encrypted file from being turned back into an indexed one.
  auto updated = conn.execute_cached(
      "UPDATE files SET scanned_pages = ?1, status = ?2, english = NULL\n"
      "WHERE id = ?3 AND status IN ('indexed', 'partial_ocr')",
      *left, *left != 0 ? "partial_ocr" : "indexed", file_id);
  if (!updated) return std::unexpected(updated.error());
  if (*updated == 0) return false;  // the file is no longer indexed: rolled back
  if (auto c = tx->commit(); !c) return std::unexpected(c.error());
  return true;
}

// Opens no transaction of its own: if an update fails, the earlier ones stay unless the caller
// holds one around the call.
DbStatus mark_kept_layers_of_older_rows(Connection& conn) {
  // The rowids are collected first and updated after the SELECT is gone, because the updates
  // change the very column that it filters on.
  std::vector<std::int64_t> kept;
  {
    auto stmt = conn.prepare(
        "SELECT m.rowid, f.body, m.ocr_boxes_blob FROM pages_meta m\n"
        "JOIN pages_fts f ON f.rowid = m.rowid\n"
        "WHERE m.source = 'ocr' AND m.kept_layer = 0 AND m.ocr_boxes_blob IS NOT NULL");
    if (!stmt) return std::unexpected(stmt.error());
    for (;;) {
      auto row = stmt->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      auto rowid = stmt->int64(0);
      if (!rowid) return std::unexpected(rowid.error());
      // A blob that does not decode names no reading: the body stays an OCR text.
      auto words = records::read_word_box_list(stmt->blob_view(2));
      if (!words) continue;
      // The separators have to go before the comparison, since the words in the blob are compared
      // with plain text.
      if (content::body_keeps_a_layer(strip_cjk_separators(stmt->text_view(1)).view(), *words))
        kept.push_back(*rowid);
    }
  }
  if (kept.empty()) return {};
  auto update = conn.prepare("UPDATE pages_meta SET kept_layer = 1 WHERE rowid = ?1");
  if (!update) return std::unexpected(update.error());
  for (const std::int64_t rowid : kept) {
    if (auto b = update->bind_all(rowid); !b) return std::unexpected(b.error());
    if (auto r = update->run(); !r) return std::unexpected(r.error());
  }
  return {};
}

}  // namespace marl_core::db
