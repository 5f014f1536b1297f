#pragma once

// Decoration of a finished hit list for the result cards: the figure of each
// page that best matches the query, the copy count and the citation parts of
// each file, and the grouping of hits by file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/connection.h"
#include "query/index_lookups.h"
#include "query/search_types.h"
#include "query/terms.h"

namespace marl_core::query {

struct FileCitation {
  std::string title;   // trimmed; empty when the file has none
  std::string byline;  // "author · year", whichever exist
  friend bool operator==(const FileCitation&, const FileCitation&) = default;
};

// Gives each hit the figure of its page with the most query words in its
// caption and text (a figure of the query's kind also qualifies; the larger
// box wins a tie); a non-empty caption becomes the hit's section.
db::DbStatus attach_page_figures(db::Connection& conn, std::span<SearchHit> hits,
                                 const std::vector<QueryTermPattern>& patterns,
                                 const KindTags& kind_tags);

// File id -> number of indexed copies, for the hits' files with two or more.
db::DbResult<std::unordered_map<std::int64_t, std::size_t>> count_hit_file_copies(
    db::Connection& conn, const std::vector<SearchHit>& hits);

// File id -> title and byline, for every hit file that has a row.
db::DbResult<std::unordered_map<std::int64_t, FileCitation>> attach_citations(
    db::Connection& conn, const std::vector<SearchHit>& hits);

// Keeps the hits of one file together; files ordered by the strength of
// their best three non-weak pages; weak hits after all others.
void order_hits_by_file(std::vector<SearchHit>& hits);

// The comparison order_hits_by_file sorts with.
bool file_rank_order(const SearchHit& a, const SearchHit& b,
                     const std::unordered_map<std::int64_t, float>& file_scores,
                     const std::unordered_map<std::int64_t, std::size_t>& first_seen);

}  // namespace marl_core::query
