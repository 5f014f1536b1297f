/*
 * Decides from stored page text whether files are English, and counts the results. A pass first
 * collects the ids of waiting files, then reads each file's pages in order into a sample and
 * stores its flag, all votes in one transaction. A voted file no longer matches the first query,
 * so repeated calls work through the backlog until one returns 0.
 */
#include "db/language.h"

#include "content/language.h"
#include "db/cjk_segment.h"

namespace marl_core::db {
namespace {

// Column 0 of every row, as 64-bit integers.
DbResult<std::vector<std::int64_t>> collect_file_id_column(Statement& stmt) {
  std::vector<std::int64_t> ids;
  auto read = stmt.for_each_row<std::int64_t>([&](std::int64_t id) { ids.push_back(id); });
  if (!read) return std::unexpected(read.error());
  return ids;
}

}  // namespace

DbResult<std::int64_t> detect_file_languages(Connection& conn, std::int64_t limit) {
  // The ids are read completely and the statement closed before voting starts, because the updates
  // change the very column this query filters on.
  std::vector<std::int64_t> ids;
  {
    auto stmt = conn.prepare(
        "SELECT id FROM files\n"
        "WHERE english IS NULL AND status IN ('indexed','partial_ocr') LIMIT ?1");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = stmt->bind_all(limit); !b) return std::unexpected(b.error());
    auto collected = collect_file_id_column(*stmt);
    if (!collected) return std::unexpected(collected.error());
    ids = std::move(*collected);
  }
  auto tx = Transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  for (std::int64_t id : ids) {
    content::LanguageSample sample;
    {
      // Page order matters: the sample has a size limit, so the first pages decide the vote of a
      // long file.
      auto pages = conn.prepare_cached(
          "SELECT pages_fts.body FROM pages_meta m\n"
          "JOIN pages_fts ON pages_fts.rowid = m.rowid\n"
          "WHERE m.file_id = ?1 ORDER BY m.page_num");
      if (!pages) return std::unexpected(pages.error());
      if (auto b = pages->bind_all(id); !b) return std::unexpected(b.error());
      for (;;) {
        auto has = pages->step();
        if (!has) return std::unexpected(has.error());
        if (!*has) break;
        if (sample.full()) break;  // later pages are not read
        // Separators are removed first, or they would use up room in the sample. The text belongs
        // to the current row and must be used before the next step.
        sample.add(strip_cjk_separators(pages->text_view(0)).view());
      }
    }
    auto r = conn.execute_cached("UPDATE files SET english = ?1 WHERE id = ?2", sample.flag(), id);
    if (!r) return std::unexpected(r.error());
  }
  if (auto c = tx->commit(); !c) return std::unexpected(c.error());
  return static_cast<std::int64_t>(ids.size());
}

DbResult<std::pair<std::int64_t, std::int64_t>> count_language_flags(Connection& conn) {
  // A comparison with NULL gives NULL, which SUM skips, and -1 adds to neither sum. SUM is NULL
  // when it has nothing to add, as in an empty table, hence the COALESCE.
  auto stmt = conn.prepare_cached(
      "SELECT COALESCE(SUM(english = 1), 0), COALESCE(SUM(english = 0), 0) FROM files");
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->next_row<std::int64_t, std::int64_t>();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(no_row_error("the language counts"));
  const auto [yes, no] = **row;
  return std::pair{yes, no};
}

}  // namespace marl_core::db
