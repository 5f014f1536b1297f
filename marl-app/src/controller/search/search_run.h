#pragma once

// search/ owns the search: the loop over the triggers (search_loop.h), one
// run of a query (this header), search by meaning and its rerank
// (search_meaning.h), the publish of hits as cards and chips
// (search_publish.h, result_cards.h, query_chips.h), completions, the
// history, the scope (scope.h), clearing the search (clear_search.h), the
// date windows of the refine panel, and the handlers of the search input
// and the result cards.
//
// One search from start to finish, run by the search loop for each batch of
// triggers: a snapshot of the search state, the query vector when search by
// meaning applies, the smart search on the search connection (one retry
// when an interrupt was not meant for it), the meaning stages, the
// newest-first order, and the one publish. The run compares its generation
// with the current one after every wait and ends quietly once it is stale.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "controller/core/handle.h"
#include "controller/core/state.h"
#include "embed/catalogue.h"
#include "query/search_types.h"
#include "query/smart.h"

namespace marlpdf::controller {

// What a run takes from the search state.
struct SearchSnapshot {
  marl_core::query::SearchRequest request;
  std::uint64_t generation = 0;
  bool newest_first = false;
  bool articles_profile = false;
  // The path key of a one-PDF scope whose file has no id (it was scoped
  // while waiting for the index, or the index was reset since): the run
  // looks its id up.
  std::optional<std::string> scope_key_to_resolve;
};

// The request of the state's query: its filters with the scope's folder or
// file in place, the dismissed explanation chips, the options, and a limit
// of at least 1.
SearchSnapshot snapshot_search(const SearchState& state);

// Search by meaning applies to plain words only: not case-sensitive, not
// exact words, and a query of at least two plain words.
bool meaning_applies(const marl_core::query::SearchRequest& request);

// The embedding profile searches use now: the indexer's chosen profile when
// search by meaning is on and that profile's embedder files are present;
// None otherwise. Any thread; takes the settings' read lock.
marl_core::embed::EmbeddingProfile active_embedding_profile(const ControllerHandle& h);

// The meaning part of a request: the profile and its query vector.
struct MeaningInput {
  marl_core::embed::EmbeddingProfile profile = marl_core::embed::EmbeddingProfile::None;
  std::vector<float> vector;
};

struct SearchInterrupted {};
struct SearchFailed {
  std::string message;
};
// The search met a damaged index: the index is being replaced (the engine
// was told by the failing statement), and the search runs again on the new
// one; nothing is shown for this one.
struct SearchMetDamage {};
using SearchAttempt =
    std::variant<marl_core::query::SearchOutcome, SearchInterrupted, SearchFailed, SearchMetDamage>;

// The smart search on the search connection, with running_generation set
// for its length. With a vector, the chunk index's lock is taken only for
// the meaning list, and the index is brought up to date off the search
// connection: at once when it holds nothing of the profile's model yet, else
// by a refresh on the pool that asks for the results again when it changed
// the index. An interrupt while the generation is still `generation` was
// meant for another statement: the search runs once more. Search loop
// thread.
SearchAttempt run_keyword_search_with_retry(const ControllerHandle& h, std::uint64_t generation,
                                            const marl_core::query::SearchRequest& request,
                                            const std::optional<MeaningInput>& meaning);

// The query vector of `text` for `profile`: from the one-entry cache, else
// from the interactive worker (stored in the cache). None on failure,
// logged as a warning. Search loop thread.
std::optional<std::vector<float>> query_vector_for(const ControllerHandle& h,
                                                   const std::string& text,
                                                   marl_core::embed::EmbeddingProfile profile);

// One search at trigger `level` (0 refresh, 1 option change, 2 submit).
// Search loop thread.
void run_search(const ControllerHandle& h, std::uint8_t level);

}  // namespace marlpdf::controller
