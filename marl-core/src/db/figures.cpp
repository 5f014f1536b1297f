/*
 * Takes pages through layout detection on the index side: it picks waiting pages, rereads their
 * stored texts and writes the detected figures. The state shared by these functions is
 * pages_meta.layout_done, where 0 keeps a page in the listing and the pending count and 1 takes it
 * out. list_layout_candidates hands out pages of a single file per call. Since rows can change
 * before a result comes back, still_listed_candidates filters the batch first; read_figure_base
 * and store_page_figures then work on pages that still match.
 */
#include "db/figures.h"

#include <string>

#include "db/cjk_segment.h"
#include "db/file_rows.h"

namespace marl_core::db {

DbResult<std::optional<LayoutCandidates>> list_layout_candidates(Connection& conn,
                                                                 std::int64_t limit) {
  // This has to run before the two queries below, because neither filters on kind: a page of kind
  // 3 left at layout_done = 0 would be handed out. The update ignores the file's status, so such
  // pages of failed files are marked too.
  if (auto r = conn.execute_cached(
          "UPDATE pages_meta SET layout_done = 1 WHERE layout_done = 0 AND kind IN (3, 4, 5)");
      !r) {
    return std::unexpected(r.error());
  }
  LayoutCandidates out;
  {
    // Picks the file only; the page query below then uses its id, so a batch never mixes files.
    // Both queries repeat the same queue test: a file whose open pages are all in ocr_queue must
    // not be chosen, or it would block the files with higher ids.
    auto stmt = conn.prepare_cached(
        "SELECT m.file_id, f.display_path, f.path_raw, f.mtime_secs, f.size_bytes\n"
        "FROM pages_meta m\n"
        "JOIN files f ON f.id = m.file_id\n"
        "WHERE m.layout_done = 0\n"
        "AND f.status IN ('indexed', 'partial_ocr')\n"
        "AND NOT EXISTS (\n"
        "SELECT 1 FROM ocr_queue q WHERE q.file_id = m.file_id AND q.page_num = m.page_num\n"
        ")\n"
        "ORDER BY m.file_id ASC\n"
        "LIMIT 1");
    if (!stmt) return std::unexpected(stmt.error());
    auto has = stmt->step();
    if (!has) return std::unexpected(has.error());
    if (!*has) return std::optional<LayoutCandidates>{};
    auto id = stmt->int64(0);
    if (!id) return std::unexpected(id.error());
    auto path = read_file_path_column(*stmt, 1, 2);
    if (!path) return std::unexpected(path.error());
    auto mtime = stmt->int64(3);
    if (!mtime) return std::unexpected(mtime.error());
    auto size = stmt->int64(4);
    if (!size) return std::unexpected(size.error());
    out.file_id = *id;
    out.path = std::move(*path);
    out.mtime_secs = *mtime;
    out.size_bytes = *size;
  }
  {
    // The join drops pages that have no pages_fts row, which the file query above does not check.
    // char(10) is the newline, so the third column tells whether the context has more than one
    // line.
    auto stmt = conn.prepare_cached(
        "SELECT m.rowid, m.page_num, instr(p.context, char(10)) > 0, m.source = 'ocr', "
        "m.ocr_boxes_blob\n"
        "FROM pages_meta m\n"
        "JOIN pages_fts p ON p.rowid = m.rowid\n"
        "WHERE m.file_id = ?1 AND m.layout_done = 0\n"
        "AND NOT EXISTS (\n"
        "SELECT 1 FROM ocr_queue q WHERE q.file_id = m.file_id AND q.page_num = m.page_num\n"
        ")\n"
        "ORDER BY m.page_num ASC\n"
        "LIMIT ?2");
    if (!stmt) return std::unexpected(stmt.error());
    // SQLite treats a negative LIMIT as no limit, and 0 gives no pages at all.
    if (auto b = stmt->bind_all(out.file_id, limit); !b) return std::unexpected(b.error());
    for (;;) {
      auto has = stmt->step();
      if (!has) return std::unexpected(has.error());
      if (!*has) break;
      LayoutCandidatePage page;
      auto rowid = stmt->int64(0);
      if (!rowid) return std::unexpected(rowid.error());
      auto num = stmt->int64(1);
      if (!num) return std::unexpected(num.error());
      // instr() gives NULL for a NULL context, hence the optional read; such a page counts as
      // single-line.
      auto multi = stmt->opt_int64(2);
      if (!multi) return std::unexpected(multi.error());
      auto ocr = stmt->int64(3);
      if (!ocr) return std::unexpected(ocr.error());
      page.rowid = *rowid;
      page.page_num = static_cast<std::uint32_t>(*num);
      page.multi_line_context = multi->value_or(0) != 0;
      page.is_ocr = *ocr != 0;
      // A missing or undecodable blob is no error here: the page is still listed, just without
      // word boxes.
      if (stmt->column_type(4) == SQLITE_BLOB) {
        if (auto words = records::read_word_box_list(stmt->blob_view(4))) {
          page.word_boxes = std::move(*words);
        }
      }
      out.pages.push_back(std::move(page));
    }
  }
  // Reached with no pages when the limit is 0 or the chosen file's waiting pages lack pages_fts
  // rows. A returned batch therefore holds at least one page.
  if (out.pages.empty()) return std::optional<LayoutCandidates>{};
  return std::optional<LayoutCandidates>{std::move(out)};
}

// Runs one existence query per page and keeps the pages that give a row, in their old order. The
// result can have an empty page list, which is not an error.
DbResult<LayoutCandidates> still_listed_candidates(Connection& conn,
                                                   const LayoutCandidates& candidates) {
  LayoutCandidates out = candidates;
  // Copying first and clearing the pages keeps the file id, path, time and size of the listing in
  // the result.
  out.pages.clear();
  // The rowid alone proves nothing, since a re-extracted file may get the same rowids again.
  // Comparing file, page number, time and size as well rejects a row that now holds other content.
  auto stmt = conn.prepare_cached(
      "SELECT 1 FROM pages_meta m\n"
      "JOIN files f ON f.id = m.file_id\n"
      "WHERE m.rowid = ?1 AND m.file_id = ?2 AND m.page_num = ?3 AND m.layout_done = 0\n"
      "AND f.status IN ('indexed', 'partial_ocr') AND f.mtime_secs = ?4 AND f.size_bytes = ?5\n"
      "AND NOT EXISTS (\n"
      "SELECT 1 FROM ocr_queue q WHERE q.file_id = m.file_id AND q.page_num = m.page_num\n"
      ")");
  if (!stmt) return std::unexpected(stmt.error());
  for (const LayoutCandidatePage& page : candidates.pages) {
    if (auto b = stmt->bind_all(page.rowid, candidates.file_id, page.page_num,
                                candidates.mtime_secs, candidates.size_bytes);
        !b) {
      return std::unexpected(b.error());
    }
    auto has = stmt->step();
    if (!has) return std::unexpected(has.error());
    // SQLite refuses new bindings while a statement stands on a row, so it is reset before the
    // next page. The answer is already held in `has`.
    stmt->reset();
    if (*has) out.pages.push_back(page);
  }
  return out;
}

// Reads in two steps: the bodies of all the file's pages in page order, then one lookup per
// candidate. The second step follows the order of candidates.pages.
DbResult<content::FigureBase> read_figure_base(Connection& conn,
                                               const LayoutCandidates& candidates) {
  content::FigureBase base;
  {
    auto stmt = conn.prepare_cached(
        "SELECT m.page_num, f.body FROM pages_meta m\n"
        "JOIN pages_fts f ON f.rowid = m.rowid\n"
        "WHERE m.file_id = ?1 ORDER BY m.page_num");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = stmt->bind_all(candidates.file_id); !b) return std::unexpected(b.error());
    for (;;) {
      auto has = stmt->step();
      if (!has) return std::unexpected(has.error());
      if (!*has) break;
      auto num = stmt->int64(0);
      if (!num) return std::unexpected(num.error());
      // Bodies and contexts pass through strip_cjk_separators on the way out, while tags are taken
      // as stored. store_page_figures mirrors this: it segments the figure text but writes the
      // tags unchanged.
      base.bodies.emplace_back(static_cast<std::uint32_t>(*num),
                               strip_cjk_separators(stmt->text_view(1)).str());
    }
  }
  auto stmt = conn.prepare_cached(
      "SELECT p.context, p.tags, m.ocr_boxes_blob\n"
      "FROM pages_meta m JOIN pages_fts p ON p.rowid = m.rowid\n"
      "WHERE m.rowid = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  for (const LayoutCandidatePage& page : candidates.pages) {
    if (auto b = stmt->bind_all(page.rowid); !b) return std::unexpected(b.error());
    auto has = stmt->step();
    if (!has) return std::unexpected(has.error());
    // A vanished page fails the whole read rather than being skipped, so drop stale pages with
    // still_listed_candidates beforehand.
    if (!*has) return std::unexpected(no_row_error("a page of a figure batch"));
    content::FigurePageBase entry;
    entry.page_rowid = page.rowid;
    entry.page_num = page.page_num;
    entry.is_ocr = page.is_ocr;
    entry.context = strip_cjk_separators(stmt->text_view(0)).str();
    entry.tags = std::string(stmt->text_view(1));
    auto blob = stmt->opt_blob(2);
    if (!blob) return std::unexpected(blob.error());
    entry.ocr_boxes_blob = std::move(*blob);
    // The column views end with the current row, so the texts are copied into `entry` before this
    // reset.
    stmt->reset();
    base.pages.push_back(std::move(entry));
  }
  return base;
}

// Trusts the given file id and page rowids: an UPDATE that matches no row is not an error in
// SQLite, so a stale rowid would go unnoticed here. Each early return leaves `tx` uncommitted,
// which undoes the pages already written.
DbStatus store_page_figures(Connection& conn, std::int64_t file_id,
                            std::span<const content::PageFigureRows> pages) {
  auto tx = Transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  auto ins = conn.prepare_cached(
      "INSERT INTO figures(file_id, page_num, label, x0, y0, x1, y1, caption, text)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  if (!ins) return std::unexpected(ins.error());
  for (const content::PageFigureRows& page : pages) {
    // Old rows go first, so storing a page again replaces its figures instead of adding to them. A
    // page with an empty figure list still loses its old rows this way.
    if (auto r = conn.execute_cached("DELETE FROM figures WHERE file_id = ?1 AND page_num = ?2",
                                     file_id, page.page_num);
        !r) {
      return std::unexpected(r.error());
    }
    for (const cards::FigureRow& row : page.figures) {
      if (auto b = ins->bind_all(file_id, page.page_num, row.label, row.rect.x0, row.rect.y0,
                                 row.rect.x1, row.rect.y1, row.caption, row.text);
          !b) {
        return b;
      }
      if (auto r = ins->run(); !r) return std::unexpected(r.error());
    }
    // Figure text is segmented like other indexed CJK text before it enters the full-text table;
    // the figures rows above keep the unsegmented row.text.
    const MaybeOwnedText figure_seg = segment_cjk_for_fts(page.figure_text);
    if (auto r = conn.execute_cached("UPDATE pages_fts SET figure = ?1, tags = ?2 WHERE rowid = ?3",
                                     figure_seg.view(), page.tags, page.page_rowid);
        !r) {
      return std::unexpected(r.error());
    }
    // The mark shares the transaction with the rows, so a page cannot end up done without its
    // figures.
    if (auto r = conn.execute_cached("UPDATE pages_meta SET layout_done = 1 WHERE rowid = ?1",
                                     page.page_rowid);
        !r) {
      return std::unexpected(r.error());
    }
  }
  return tx->commit();
}

// Touches nothing but the flag: figures, figure text and tags stay as they are. Marking a page
// twice is harmless.
DbStatus mark_layout_done(Connection& conn, std::span<const std::int64_t> rowids) {
  auto tx = Transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  for (std::int64_t rowid : rowids) {
    if (auto r = conn.execute_cached("UPDATE pages_meta SET layout_done = 1 WHERE rowid = ?1", rowid);
        !r) {
      return std::unexpected(r.error());
    }
  }
  return tx->commit();
}

// Uses the listing's conditions but writes nothing, so it has to exclude kinds 3, 4 and 5 itself;
// they may still be at layout_done = 0 if no listing has run since they were added.
DbResult<std::int64_t> count_layout_pending(Connection& conn) {
  auto stmt = conn.prepare_cached(
      "SELECT COUNT(*) FROM pages_meta m\n"
      "JOIN files f ON f.id = m.file_id\n"
      "WHERE m.layout_done = 0 AND m.kind NOT IN (3, 4, 5)\n"
      "AND f.status IN ('indexed', 'partial_ocr')\n"
      "AND NOT EXISTS (\n"
      "SELECT 1 FROM ocr_queue q WHERE q.file_id = m.file_id AND q.page_num = m.page_num\n"
      ")");
  if (!stmt) return std::unexpected(stmt.error());
  return single_int64(*stmt);
}

}  // namespace marl_core::db
