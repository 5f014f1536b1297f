#pragma once

// Close-spelling expansion: the fallback keyword search in which every
// plain token of four or more characters is replaced by the indexed terms
// within one or two edits of it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "query/index_lookups.h"
#include "query/keyword.h"
#include "query/parsed_search.h"
#include "query/search_types.h"

namespace marl_core::query {

struct VocabCandidate {
  std::size_t distance = 0;
  std::int64_t doc = 0;
  std::string term;
};

inline constexpr std::size_t kMaxExpansionCandidates = 8;

// Optimal string alignment distance over characters (Unicode scalar values).
std::size_t osa_distance(std::u32string_view a, std::u32string_view b);

// The kept candidates of one token (folded inside), best first; at most 8.
db::DbResult<std::vector<VocabCandidate>> expand_vocab_token(db::Connection& conn,
                                                             std::string_view token);

// `search`: the request's query as parse_search reads it.
db::DbResult<std::vector<SearchHit>> keyword_search_expanded(db::Connection& conn,
                                                             const SearchRequest& request,
                                                             const ParsedSearch& search,
                                                             const KindTags& tags,
                                                             DocCountCache& cache);

// The MATCH text and patterns of an expanded search, or nothing when some
// token has no candidate.
struct ExpandedQuery {
  std::string match;
  std::vector<QueryTermPattern> patterns;
};
db::DbResult<std::optional<ExpandedQuery>> build_expanded_query(db::Connection& conn,
                                                                const SearchRequest& request,
                                                                const ParsedSearch& search,
                                                                const KindTags& tags);

}  // namespace marl_core::query
