/*
 * Builds the small requests the self-check puts to the keyword and smart searches, and reduces the
 * answers to one count or one page. Both search helpers start from the same base request and hand
 * a database error on to the caller. The highlight helper stands apart and only rewrites text for
 * printing.
 */
#include "cli/search_probe.h"

#include "query/keyword.h"
#include "query/smart.h"

namespace marlpdf::cli {

namespace query = marl_core::query;
namespace db = marl_core::db;

query::SearchRequest selfcheck_search_request(const std::string& text) {
  query::SearchRequest req;
  req.query = text;
  req.limit = 10;
  req.match_file_names = false;
  req.case_sensitive = false;
  req.mode = query::MatchMode::AllWords;
  return req;
}

query::SearchFilters author_only_filters(const std::string& author) {
  query::SearchFilters f;
  f.author = author;
  return f;
}

db::DbResult<std::size_t> selfcheck_keyword_search(db::Connection& conn,
                                                   const query::SearchFilters& filters) {
  auto req = selfcheck_search_request("photonic");
  req.filters = filters;
  auto hits = query::keyword_search_fresh(conn, req);
  if (!hits) return std::unexpected(hits.error());
  return hits->size();
}

db::DbResult<std::optional<std::int32_t>> selfcheck_smart_search(db::Connection& conn,
                                                                 const std::string& text) {
  auto outcome = query::smart_search(conn, selfcheck_search_request(text), nullptr);
  if (!outcome) return std::unexpected(outcome.error());
  // No hits is a successful answer holding an empty optional, so callers can tell it from a failed
  // search.
  if (outcome->hits.empty()) return std::optional<std::int32_t>{};
  return std::optional<std::int32_t>{outcome->hits.front().page_num};
}

std::string selfcheck_highlight_for_console(const std::string& text) {
  static const std::string start = "\xEE\x80\x80";  // U+E000
  static const std::string end = "\xEE\x80\x81";    // U+E001
  std::string out;
  out.reserve(text.size());
  // Both markers are three bytes in UTF-8, hence the steps of 3. Other bytes are copied singly,
  // and a marker cut short at the end compares unequal and is copied too.
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 3, start) == 0) {
      out += "\u00AB";
      i += 3;
    } else if (text.compare(i, 3, end) == 0) {
      out += "\u00BB";
      i += 3;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

}  // namespace marlpdf::cli
