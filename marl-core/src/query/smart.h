#pragma once

// Smart search: one query answered inside one read transaction. The query
// text is parsed once; the parse, grouped under the acronym expansions found
// in the index, is what every later step reads. Up to five ranked
// lists run (all words, any word, an "X vs Y" relation, the vocabulary
// expansion as a fallback, and search by meaning), their pages are fused by
// reciprocal rank, the weak tail is cut, the hits are flagged, ordered,
// merged, folded onto canonical copies and decorated.
//
// The caller holds the connection exclusively for the whole call, and the
// ChunkIndex lock when meaning gives `index`; a meaning given `with_index`
// takes the index's lock only for the meaning list. Another thread may
// interrupt the connection; the search then ends with the interrupt error,
// its transaction rolled back.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/connection.h"
#include "query/acronyms.h"
#include "query/decorate.h"
#include "query/keyword.h"
#include "query/parsed_search.h"
#include "query/search_types.h"
#include "query/semantic.h"

namespace marl_core::query {

// The meaning part of one search.
struct SemanticQuery {
  ChunkIndex* index = nullptr;  // the caller holds its lock
  std::string model;
  std::vector<float> vector;  // the query's embedding
  // The meaning list first brings the index up to date (refresh_chunk_index);
  // off when the caller keeps it up to date itself.
  bool refresh = true;
  // In place of `index`: runs its argument with the index, under the
  // index's lock for that call only.
  std::function<void(const std::function<void(ChunkIndex&)>&)> with_index;
};

struct SearchOutcome {
  std::vector<SearchHit> hits;
  std::vector<std::string> missing_terms;
  std::vector<ExplanationChip> chips;
  std::vector<std::string> expansion_texts;
  std::unordered_map<std::int64_t, std::size_t> copy_counts;
  std::unordered_map<std::int64_t, FileCitation> citations;
  bool used_expansion = false;
};

// Lists whose size smart search bounds.
inline constexpr std::uint32_t kAnyWordLimit = 100;
inline constexpr std::size_t kMeaningHits = 20;
inline constexpr std::size_t kMeaningAlwaysKept = 10;
inline constexpr std::size_t kFigureHits = 50;

db::DbResult<SearchOutcome> smart_search(db::Connection& conn, const SearchRequest& request,
                                         const SemanticQuery* meaning);

// The text of the search's query term with the greatest rarity weight (the
// later one on a tie), or nothing without terms.
db::DbResult<std::optional<std::string>> pick_rarest_query_term(db::Connection& conn,
                                                                const ParsedSearch& search,
                                                                DocCountCache& cache);

}  // namespace marl_core::query
