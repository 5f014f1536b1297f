#pragma once

// The page order of one batch of a keyword search: the pages that match a
// full-text expression, contents and reference pages last, then by rank
// (weighted bm25 times the kind boosts, better first), then by rowid; rows
// `offset` to `offset + batch` of it.
//
// It gives exactly the rows, the order and the rank values of the ranked
// page statement (`build_ranked_sql`'s inner query) without its costs on
// common words. bm25 comes from one enumeration of the expression's phrases
// (phrase_rows.h) when the expression joins them with AND and OR only and
// no file filter applies, else from `marl_bm25`. A page's kind and file come
// from the page cache, or are read for the pages that can still reach the
// batch; its tags only when a kind word may boost it. A page's boosted rank
// is never better than its bm25 times every boost, which bounds what the
// pages not yet read can reach.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "query/index_lookups.h"
#include "query/search_types.h"

namespace marl_core::query {

struct RankedPageRow {
  std::int64_t rowid = 0;
  double rank = 0;  // lower is better
  // The page's file; none when its files row is missing (the statement's
  // outer query drops such a page after it took its place in the batch).
  std::optional<std::int64_t> file_id;
};

// The pages in that order, one at a time, so that a caller that needs only
// the first few does not rank the rest; at most `wanted` of them.
class RankedPageStream {
 public:
  static db::DbResult<RankedPageStream> open(db::Connection& conn, const KindTags& tags,
                                             std::string_view match, const SearchFilters& filters,
                                             std::size_t wanted);
  RankedPageStream(RankedPageStream&&) noexcept;
  RankedPageStream& operator=(RankedPageStream&&) noexcept;
  ~RankedPageStream();

  // The next page; none after the last.
  db::DbResult<std::optional<RankedPageRow>> next();

 private:
  struct State;
  explicit RankedPageStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Rows `offset` to `offset + batch` of the order.
db::DbResult<std::vector<RankedPageRow>> rank_matching_pages(db::Connection& conn,
                                                             const KindTags& tags,
                                                             std::string_view match,
                                                             const SearchFilters& filters,
                                                             std::size_t batch, std::size_t offset);

}  // namespace marl_core::query
