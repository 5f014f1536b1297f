#pragma once

// The two stages of a search by meaning that follow the smart search:
// reranking the head of the fused list with the cross-encoder, and landing
// the snippets of meaning hits that show no query word on their sentence
// closest in meaning to the query. Both run on the search loop's thread,
// only improve a complete result, keep the list as it was on any failure
// (logged as a warning), and remember their last answer in a one-entry
// cache so that a rerun over the same hits costs no worker call.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "controller/core/handle.h"
#include "controller/core/search_caches.h"
#include "embed/catalogue.h"
#include "mem/process_memory.h"
#include "query/rerank_passages.h"
#include "query/search_types.h"
#include "worker/worker_pool.h"

namespace marlpdf::controller {

// What reranking may take, by profile.
struct RerankLimits {
  std::uint64_t memory_needed = 0;  // the worker's budget must reach this
  std::size_t files = 0;            // candidates come from this many files
  std::size_t hits = 0;             // at most this many candidates
  float weight = 0;                 // of the reranker score in the blend
};
RerankLimits rerank_limits(marl_core::embed::EmbeddingProfile profile);

// Whether the worker's memory budget for `memory` (none: unknown) lets the
// reranker of `profile` load.
bool reranking_fits_memory(marl_core::embed::EmbeddingProfile profile,
                           const std::optional<marl_core::mem::MemoryStatus>& memory);

std::vector<HitKey> hit_keys(std::span<const marl_core::query::SearchHit> hits);

// The worker's folder of `profile`'s models.
std::filesystem::path profile_model_dir(const ControllerHandle& h,
                                        marl_core::embed::EmbeddingProfile profile);

// The query vector of `text` from the interactive worker, with `profile`'s
// embedder. Blocks.
marl_core::worker::WorkerResult<std::vector<float>> embed_query_text(
    const ControllerHandle& h, marl_core::embed::EmbeddingProfile profile, const std::string& text);

// After embed_query_text failed with `error`: when the worker refused the
// request (it could not load or run the model), the model's files are
// checked on the task pool (marl_core::indexer::note_embedder_failure).
void note_query_embedding_failure(const ControllerHandle& h,
                                  marl_core::embed::EmbeddingProfile profile,
                                  const marl_core::worker::WorkerCallError& error);

// The reranker's scores from the worker's reply, or the warning's text.
std::expected<std::vector<float>, std::string> rerank_scores_of(
    const marl_core::worker::WorkerResult<marl_core::worker::WorkerResponse>& reply);

// The landed snippet of each landing item from the worker's reply to one
// Embed request of all items' windows (flattened in order): per item the
// window with the highest dot product with `query_vector` (over their
// common length; the later window on a tie). Or the warning's text
// ("unexpected embedding count" when the vectors do not match the windows).
std::expected<std::vector<LandedSnippet>, std::string> landed_snippets_of(
    const std::vector<marl_core::query::LandingCandidates>& items,
    const marl_core::worker::WorkerResult<marl_core::worker::WorkerResponse>& reply,
    std::span<const float> query_vector);

// Replaces the snippet of each landed hit with its window, shortened; a
// position past the list is ignored, and a snippet that shows a highlighted
// query word is kept.
void apply_landed_snippets(std::vector<marl_core::query::SearchHit>& hits,
                           const std::vector<LandedSnippet>& landed);

// The reranking stage: skipped without the reranker's files, with too
// little memory or fewer than two candidates; otherwise the candidates'
// scores (cached by profile, query and candidate pages) are blended into
// their order. Search loop thread.
void rerank_stage(const ControllerHandle& h, std::vector<marl_core::query::SearchHit>& hits,
                  const std::string& query, marl_core::embed::EmbeddingProfile profile);

// The landing stage (cached by query and the pages of the whole list).
// Search loop thread.
void landing_stage(const ControllerHandle& h, std::vector<marl_core::query::SearchHit>& hits,
                   const std::string& query, marl_core::embed::EmbeddingProfile profile,
                   const std::vector<float>& query_vector);

}  // namespace marlpdf::controller
