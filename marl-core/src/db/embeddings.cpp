/*
 * Keeps the chunk vectors that stand for pages and works out which pages still lack them. Listing
 * hands out waiting pages with body and prefix, the caller makes vectors, `pages_still_listed`
 * compares the pages with the database again, and `store_page_embeddings` writes vectors and mark
 * together. The page_embeddings row alone takes a page off the waiting list. Listing and
 * re-checking share one SQL condition and one prefix function, so their answers stay comparable.
 */
#include "db/embeddings.h"

#include "db/cjk_segment.h"
#include "text/unicode.h"

namespace marl_core::db {

// Title "Board manual" with first context line "Ratings › Power supply › Decoupling" gives "Board
// manual — Decoupling". An empty heading leaves the title alone, without a dash.
std::string embedding_prefix(std::string_view title, std::string_view context) {
  std::string_view line = context.substr(0, context.find('\n'));
  if (context.find('\n') != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
  static constexpr std::string_view kSeparator = " \xE2\x80\xBA ";  // " › "
  // Searching from the end picks the deepest heading. A line without the separator is taken whole,
  // and one ending in it leaves an empty piece.
  const std::size_t last = line.rfind(kSeparator);
  std::string_view piece = last == std::string_view::npos ? line : line.substr(last + kSeparator.size());
  const std::string_view heading = text::trim(piece);
  std::string text(title);
  if (!heading.empty()) {
    text += " \xE2\x80\x94 ";  // " — "
    text += heading;
  }
  // Separators go before the cut, so they do not use up any of the 160 characters.
  const MaybeOwnedText stripped = strip_cjk_separators(text);
  return std::string(text::first_chars(stripped.view(), kEmbedPrefixChars));
}

// Without an ORDER BY, which row answers is left open when several models are stored. An empty
// table is a success holding nothing, not an error.
DbResult<std::optional<std::string>> stored_embedding_model(Connection& conn) {
  auto stmt = conn.prepare_cached("SELECT model FROM page_embeddings LIMIT 1");
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->next_row<std::string>();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<std::string>{};
  return std::optional<std::string>{std::get<0>(std::move(**row))};
}

// With the marks gone, a page counts as waiting again unless it stands in the OCR queue.
DbStatus clear_all_embeddings(Connection& conn) {
  auto tx = Transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  if (auto r = conn.execute_batch("DELETE FROM chunk_vectors;\nDELETE FROM page_embeddings;"); !r) {
    return r;
  }
  return tx->commit();
}

// One statement reads both counts, so they describe the same state of the database.
DbResult<std::pair<std::int64_t, std::int64_t>> count_embedded_pages(Connection& conn) {
  auto stmt = conn.prepare_cached(
      "SELECT (SELECT COUNT(*) FROM page_embeddings), (SELECT COUNT(*) FROM pages_meta)");
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->next_row<std::int64_t, std::int64_t>();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(no_row_error("the embedding counts"));
  const auto [done, all] = **row;
  return std::pair{done, all};
}

namespace {

// A page waiting for its vectors, with what they are made from: its body,
// and its file's title and its context for the prefix.
constexpr std::string_view kWaitingPageSql =
    "SELECT m.rowid, pages_fts.body, COALESCE(NULLIF(f.title, ''), f.file_name), "
    "pages_fts.context\n"
    "FROM pages_meta m\n"
    "JOIN pages_fts ON pages_fts.rowid = m.rowid\n"
    "JOIN files f ON f.id = m.file_id\n"
    "LEFT JOIN page_embeddings e ON e.page_rowid = m.rowid\n"
    "WHERE e.page_rowid IS NULL\n"
    "AND NOT EXISTS (SELECT 1 FROM ocr_queue q WHERE q.file_id = m.file_id AND q.page_num = "
    "m.page_num)\n";

}  // namespace

DbResult<std::vector<PageToEmbed>> list_pages_to_embed(Connection& conn, std::int64_t after_rowid,
                                                       std::int64_t limit) {
  // The shared SQL ends inside its WHERE clause, so additions start with AND. The strict
  // comparison and ascending order let a caller pass the last rowid it got to continue after it.
  auto stmt = conn.prepare_cached(std::string(kWaitingPageSql) +
                                  "AND m.rowid > ?1\n"
                                  "ORDER BY m.rowid\n"
                                  "LIMIT ?2");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind_all(after_rowid, limit); !b) return std::unexpected(b.error());
  std::vector<PageToEmbed> pages;
  // The types follow the column order of the shared SELECT: rowid, body, title or file name,
  // context.
  auto read = stmt->for_each_row<std::int64_t, std::string, std::string, std::string>(
      [&](std::int64_t rowid, std::string body, std::string title, std::string context) {
        pages.push_back(PageToEmbed{rowid, std::move(body), embedding_prefix(title, context)});
      });
  if (!read) return std::unexpected(read.error());
  return pages;
}

// The result has one entry per given page, in the same order.
DbResult<std::vector<bool>> pages_still_listed(Connection& conn,
                                               std::span<const PageToEmbed> pages) {
  auto stmt = conn.prepare_cached(std::string(kWaitingPageSql) + "AND m.rowid = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<bool> out;
  out.reserve(pages.size());
  for (const PageToEmbed& page : pages) {
    // SQLite refuses new bindings on a statement that was stepped and not reset.
    stmt->reset();
    if (auto b = stmt->bind_all(page.rowid); !b) return std::unexpected(b.error());
    // Stays false when no row comes back: the page is gone, already embedded, or queued for OCR.
    bool same = false;
    auto read = stmt->for_each_row<std::int64_t, std::string, std::string, std::string>(
        [&](std::int64_t, std::string body, std::string title, std::string context) {
          // A changed title or heading counts as well as a changed body, but only as far as it
          // shows in the shortened prefix.
          same = body == page.body && embedding_prefix(title, context) == page.prefix;
        });
    if (!read) return std::unexpected(read.error());
    out.push_back(same);
  }
  return out;
}

DbStatus store_page_embeddings(Connection& conn, std::string_view model,
                               std::span<const PageChunkVectors> pages) {
  auto tx = Transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  {
    // The three statements live in an inner block and so are released before the commit.
    auto del = conn.prepare_cached("DELETE FROM chunk_vectors WHERE page_rowid = ?1");
    if (!del) return std::unexpected(del.error());
    auto mark = conn.prepare_cached(
        "INSERT OR REPLACE INTO page_embeddings(page_rowid, model) VALUES (?1, ?2)");
    if (!mark) return std::unexpected(mark.error());
    auto ins = conn.prepare_cached(
        "INSERT INTO chunk_vectors(page_rowid, start_byte, end_byte, vec) VALUES (?1, ?2, ?3, ?4)");
    if (!ins) return std::unexpected(ins.error());
    for (const PageChunkVectors& page : pages) {
      // Old vectors go first, since their byte offsets belong to an earlier body. A page without
      // vectors deletes nothing.
      if (auto b = del->bind_all(page.page_rowid); !b) return b;
      if (auto r = del->run(); !r) return std::unexpected(r.error());
      // The mark is written even when `chunks` is empty; otherwise such a page would be listed
      // again and again.
      if (auto b = mark->bind_all(page.page_rowid, model); !b) return b;
      if (auto r = mark->run(); !r) return std::unexpected(r.error());
      for (const ChunkVector& chunk : page.chunks) {
        if (auto b = ins->bind_all(page.page_rowid, chunk.start_byte, chunk.end_byte, Blob{chunk.vec}); !b) {
          return b;
        }
        if (auto r = ins->run(); !r) return std::unexpected(r.error());
      }
    }
  }
  return tx->commit();
}

}  // namespace marl_core::db
