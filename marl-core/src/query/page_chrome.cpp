/*
 * Looks up each hit's page by file and page number, one query per hit, and stops at the first
 * database error, dropping the texts already read.
 */
#include "query/page_chrome.h"

#include "db/cjk_segment.h"

namespace marl_core::query {

db::DbResult<std::vector<std::string>> read_page_chromes(db::Connection& conn,
                                                         const std::vector<SearchHit>& hits) {
  std::vector<std::string> chromes;
  chromes.reserve(hits.size());
  for (const auto& hit : hits) {
    auto stmt = conn.prepare_cached(
        "SELECT p.chrome FROM pages_meta m JOIN pages_fts p ON p.rowid = m.rowid "
        "WHERE m.file_id = ?1 AND m.page_num = ?2");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = stmt->bind_all(hit.file_id, static_cast<std::int64_t>(hit.page_num)); !b)
      return std::unexpected(b.error());
    auto row = stmt->next_row<std::string_view>();
    if (!row) return std::unexpected(row.error());
    // A missing page still adds an entry, so chromes[i] stays paired with hits[i]; with three hits
    // and no row for the second, the third text remains at index 2.
    chromes.push_back(*row ? db::strip_cjk_separators(std::get<0>(**row)).str() : std::string());
  }
  return chromes;
}

}  // namespace marl_core::query
