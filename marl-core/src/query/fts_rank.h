#pragma once

// `marl_bm25`: the full-text index's bm25 ranking, computed exactly as
// SQLite's own bm25() computes it (same inputs, same arithmetic, so the same
// double for every page), but reading each page's length from a cache kept
// per read-only connection instead of one table lookup per matching page.
// That lookup is most of the cost of ranking a common word.
//
// The cache holds every page's token count, kind and file. It belongs to
// one state of the index: the connection's data version (which changes
// whenever another connection commits). A stale cache is never used; it is
// rebuilt inside the running statement's snapshot once the searches since
// the change have ranked enough pages without it to pay for the rebuild (so
// an index that is being filled is not re-read for every search).
// Connections that can write never use it (a connection's own writes do not
// change its data version).
//
// The page count of each phrase (bm25's inverse document frequency needs it,
// and counting means reading every page that holds the phrase) is kept per
// phrase and columns for the same data version, so the lists of one search
// count a phrase once.
//
// The function is for `pages_fts` only. Arguments: the table, the MATCH
// expression (the phrase counts are keyed by its phrases; any other text
// just counts as bm25 does), then optional per-column weights as bm25()
// takes them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/connection.h"

namespace marl_core::query {

inline constexpr std::string_view kRankFunction = "marl_bm25";

// `marl_tags_present(pages_fts)`: 1 when the page's tags column holds at
// least one token, else 0 (from the same cache, or from the index). A tags
// text without a token cannot contain a kind word.
inline constexpr std::string_view kTagsFunction = "marl_tags_present";

// A stale cache is rebuilt once the pages ranked without it, since the
// index last changed, reach an eighth of the index, and at least this many.
inline constexpr std::int64_t kRankCacheWorthPages = 1000;

// Registers `marl_bm25` on the connection; a no-op when already registered
// (the first registration's threshold stays). A threshold of 0 rebuilds a
// stale cache at once.
db::DbStatus install_rank_function(db::Connection& conn,
                                   std::int64_t rebuild_worth_pages = kRankCacheWorthPages);

// Forgets the kept phrase counts and enumerations (phrase_rows.h), so that
// the next search counts and reads afresh (its time then does not depend on
// what earlier searches read).
void forget_phrase_counts(db::Connection& conn);

// Each page's kind and file (none when its files row is missing), read with
// the page lengths, and the tags texts of pages read so far; only while the
// cache holds the connection's current data version (a read-only
// connection's, inside its snapshot).
namespace detail {
class PageFactTable;
}
struct CachedPageFacts {
  int kind = 0;
  std::optional<std::int64_t> file_id;
};
class CachedFactsView {
 public:
  explicit CachedFactsView(detail::PageFactTable* table) : table_(table) {}
  // None: the page has no pages_meta row.
  std::optional<CachedPageFacts> find(std::int64_t rowid) const;
  // A page's tags text as read before at this state of the index (null: not
  // read yet; none: NULL), and keeping one just read.
  const std::optional<std::string>* tags(std::int64_t rowid) const;
  void keep_tags(std::int64_t rowid, std::optional<std::string> tags);

 private:
  detail::PageFactTable* table_;
};
std::optional<CachedFactsView> cached_page_facts(db::Connection& conn);

// What the cache of a connection has done so far (tests and logs).
struct RankCacheStats {
  bool installed = false;
  std::uint64_t rebuilds = 0;           // times the page lengths were read
  std::uint64_t cached_queries = 0;     // statements that ranked from the cache
  std::uint64_t uncached_queries = 0;   // statements that read lengths per page
  std::uint64_t kept_counts = 0;        // phrase page counts taken from earlier statements
  std::uint64_t kept_enumerations = 0;  // expressions ranked from a kept enumeration
};
RankCacheStats rank_cache_stats(const db::Connection& conn);

}  // namespace marl_core::query
