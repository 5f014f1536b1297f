#pragma once

// The two refinements of a fused hit list that need the worker's models:
// the passages handed to the cross-encoder reranker and the blending of its
// scores, and the sentences from which a meaning hit's snippet is chosen when
// its snippet shows no query word. Nothing here writes or keeps state.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "query/search_types.h"

namespace marl_core::query {

struct RerankCandidates {
  std::vector<std::size_t> positions;  // ascending positions in the hit list
  std::vector<std::string> passages;   // one per position
};

struct LandingCandidates {
  std::size_t position = 0;
  std::vector<std::string> sentences;  // 1 to 12, in page order
};

// Picks up to `max_hits` hits from at most `max_files` files (later hits of
// picked files are still taken) and cuts each a passage: file name, caption
// and heading lines, and the page window holding the most query words. Fewer
// than two picked hits give empty lists.
db::DbResult<RerankCandidates> collect_rerank_passages(db::Connection& conn, std::string_view query,
                                                       const std::vector<SearchHit>& hits,
                                                       std::size_t max_files, std::size_t max_hits);

// Adds weight * reranker score to each picked hit's score and reorders the
// picked hits among their own positions (literal hits first when asked).
// Mismatched or too short lists change nothing.
void apply_rerank_order(std::vector<SearchHit>& hits, const std::vector<std::size_t>& positions,
                        const std::vector<float>& scores, float weight, bool literal_first);

// For up to five meaning hits whose snippet shows no query word: the
// sentences of four words or more of their best chunk.
db::DbResult<std::vector<LandingCandidates>> read_landing_page_text(
    db::Connection& conn, const std::vector<SearchHit>& hits);

// Lower-cased runs of two or more letters or digits of the query.
std::vector<std::string> rerank_query_words(std::string_view query);

// The caption and heading lines of a page text, at most eight, each once.
std::vector<std::string> collect_label_lines(std::string_view page_text);

}  // namespace marl_core::query
