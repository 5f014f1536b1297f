/*
 * Carries one search from the stored query to the published hits. A run copies the search state
 * once, then works from that copy through the scope lookup, the query vector, the database search,
 * the meaning stages and the ordering. The generation number in the copy ties the steps together:
 * after the slow ones it is compared with the current number, and a run that has been overtaken
 * returns without publishing. The vector index is shared with a background refresh, which reads on
 * another connection and takes the index's lock only briefly. Search by meaning is an addition:
 * when its vector cannot be had, the run goes on with keywords alone.
 */
#include "controller/search/search_run.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <limits>

#include "appdata/app_dirs.h"
#include "controller/core/toasts.h"
#include "controller/search/search_meaning.h"
#include "controller/search/scope.h"
#include "controller/search/search_publish.h"
#include "indexer/pass_embed.h"
#include "query/decorate.h"
#include "query/files.h"
#include "query/highlight_terms.h"
#include "runtime/logging.h"
#include "text/unicode.h"

namespace marlpdf::controller {

namespace embed = marl_core::embed;
namespace query = marl_core::query;
namespace text = marl_core::text;

namespace {

auto log() { return marl_core::runtime::logger_for("marlpdf::controller"); }

// Reads what brings the chunk index up to date for `model` on the chunk
// connection, holding neither the search connection nor the index's lock,
// and applies it under the index's lock. True when the index changed.
bool refresh_chunk_index_off_search(const ControllerHandle& h, const std::string& model) {
  const std::shared_ptr<IndexDbReader>& reader = h.chunk_db ? h.chunk_db : h.lookup_db;
  // The lock is released again before the read below, so the index may change meanwhile. The stamp
  // records the state the update was read against, and the same stamp goes to the apply step.
  const query::ChunkIndexStamp stamp =
      h.chunk_index->with([](const query::ChunkIndex& index) { return query::stamp_of(index); });
  auto update = reader->with([&](marl_core::db::Connection& conn) {
    return query::read_chunk_index_update(conn, stamp, model);
  });
  // Two layers: an error means the read failed, while a success holding an empty optional means
  // there is nothing to apply. Both count as unchanged, so no caller asks for results again.
  if (!update) {
    log()->warn("chunk index refresh failed: {}", update.error().message);
    return false;
  }
  if (!*update) return false;
  return h.chunk_index->with([&](query::ChunkIndex& index) {
    return query::apply_chunk_index_update(index, stamp, std::move(**update));
  });
}

// Before a search by meaning. An index that holds nothing of `model` yet is
// loaded first: without it the search has nothing to go by. One that holds
// the model's vectors is searched as it is, while a refresh on the pool
// brings it up to date (a refresh after indexing can read for a while); when
// that changed it, the results are asked for again (a refresh trigger).
void prepare_chunk_index(const ControllerHandle& h, const std::string& model) {
  // Compares the model name only, so an index with outdated vectors of the same model counts as
  // held and is searched as it is.
  const bool held =
      h.chunk_index->with([&](const query::ChunkIndex& index) { return index.model == model; });
  // The result is dropped because the caller searches right afterwards anyway, and a failed load
  // still lets that search run. Without the running flag there is no way to keep background
  // refreshes apart, so the refresh is done here too.
  if (!held || !h.chunk_refresh_running) {
    (void)refresh_chunk_index_off_search(h, model);
    return;
  }
  // exchange returns the former value: whoever gets false now owns the flag and has to clear it.
  if (h.chunk_refresh_running->exchange(true)) return;  // one refresh at a time
  // The handle and the model name are captured by value because the task can outlive this call.
  h.runtime->spawn([h, model] {
    bool changed = false;
    // An exception leaving the task here would skip the store below, and with the flag stuck at
    // true no later background refresh could start.
    try {
      changed = refresh_chunk_index_off_search(h, model);
    } catch (const std::exception& e) {
      log()->warn("chunk index refresh failed: {}", e.what());
    }
    // Cleared before the trigger, so the search it starts can begin a refresh of its own. The
    // cycle ends with the first refresh that changes nothing.
    h.chunk_refresh_running->store(false);
    if (changed) send_search_trigger(h, kTriggerRefresh);
  });
}

// Makes one attempt and turns each way it can end into a SearchAttempt alternative; a
// std::exception becomes SearchFailed, so the caller still gets to reset running_generation.
SearchAttempt smart_search_once(const ControllerHandle& h, const query::SearchRequest& request,
                                const std::optional<MeaningInput>& meaning) {
  try {
    std::optional<query::SemanticQuery> semantic;
    if (meaning) {
      semantic.emplace();
      semantic->model = std::string(embed::model_id(meaning->profile));
      semantic->vector = meaning->vector;
      semantic->refresh = false;
      // Done before the search connection is taken below, so loading vectors does not hold that
      // connection.
      prepare_chunk_index(h, semantic->model);
      // The index's lock only for the meaning list.
      semantic->with_index = [&h](const std::function<void(query::ChunkIndex&)>& fn) {
        h.chunk_index->with(fn);
      };
    }
    auto result = h.search_db->with([&](marl_core::db::Connection& conn) {
      return query::smart_search(conn, request, semantic ? &*semantic : nullptr);
    });
    if (result) return std::move(*result);
    // The primary code folds SQLite's extended codes together: SQLITE_CORRUPT_VTAB is 267, and 267
    // & 0xFF is 11, SQLITE_CORRUPT.
    switch (result.error().primary_code()) {
      case SQLITE_INTERRUPT:
        return SearchInterrupted{};
      case SQLITE_CORRUPT:
      case SQLITE_NOTADB:
        return SearchMetDamage{};
      default:
        return SearchFailed{result.error().message};
    }
  } catch (const std::exception& e) {
    return SearchFailed{fmt::format("search task aborted: {}", e.what())};
  }
}

// Reorders the hits by their files' dates, newest first; on a failure they
// keep their order.
void order_results_newest_first(const ControllerHandle& h, std::vector<query::SearchHit>& hits) {
  // Sorting works on a copy, so a sort that fails halfway cannot leave the caller with a partly
  // reordered list.
  std::vector<query::SearchHit> copy = hits;
  try {
    auto sorted = h.search_db->with(
        [&](marl_core::db::Connection& conn) { return query::sort_hits_newest_first(conn, copy); });
    if (!sorted) {
      log()->warn("newest-first order failed: {}", sorted.error().message);
      return;
    }
  } catch (const std::exception& e) {
    log()->warn("newest-first task aborted: {}", e.what());
    return;
  }
  hits = std::move(copy);
}

}  // namespace

SearchSnapshot snapshot_search(const SearchState& s) {
  SearchSnapshot snap;
  query::SearchRequest& r = snap.request;
  r.filters = s.filters;
  if (s.scope) {
    if (const auto* pdf = std::get_if<search_ux::PdfScope>(&*s.scope)) {
      r.filters.file_id = pdf->file_id;
      // A negative id stays in the filter for now; run_search replaces it with the id looked up
      // from this key.
      if (pdf->file_id < 0) snap.scope_key_to_resolve = pdf->path_key;
    } else {
      const auto& folder = std::get<search_ux::FolderScope>(*s.scope);
      r.filters.folder = query::FolderScope{folder.path, folder.path_key};
    }
  }
  r.query = s.query;
  r.dismissed_keys = s.dismissed_keys;
  // Clamped before the narrowing cast: 0 becomes 1, and 4294967296, which the cast alone would
  // turn into 0, becomes 4294967295.
  r.limit = static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(s.limit, 1, std::numeric_limits<std::uint32_t>::max()));
  r.match_file_names = s.match_file_names;
  r.case_sensitive = s.case_sensitive;
  r.mode = s.exact_words ? query::MatchMode::ExactWords : query::MatchMode::AllWords;
  snap.generation = s.generation;
  snap.newest_first = s.newest_first;
  snap.articles_profile = s.search_profile == marl_core::appdata::SearchProfile::Articles;
  return snap;
}

bool meaning_applies(const query::SearchRequest& request) {
  return !request.case_sensitive && request.mode != query::MatchMode::ExactWords &&
         query::is_plain_word_query(request.query);
}

embed::EmbeddingProfile active_embedding_profile(const ControllerHandle& h) {
  if (!h.settings->read([](const auto& s) { return s.semantic_enabled; }))
    return embed::EmbeddingProfile::None;
  const embed::EmbeddingProfile profile = marl_core::indexer::chosen_embedding_profile(*h.indexer);
  if (profile == embed::EmbeddingProfile::None) return profile;
  if (!embed::embedding_model_files(profile, marl_core::appdata::models_dir(*h.dirs)))
    return embed::EmbeddingProfile::None;
  // A model that cannot be loaded is not asked again by every search.
  if (marl_core::indexer::embedder_held(*h.indexer, profile)) return embed::EmbeddingProfile::None;
  return profile;
}

SearchAttempt run_keyword_search_with_retry(const ControllerHandle& h, std::uint64_t generation,
                                            const query::SearchRequest& request,
                                            const std::optional<MeaningInput>& meaning) {
  // Published before the statement starts, so code that raises the generation can tell which
  // search is running; 0 stands for none.
  h.running_generation->store(generation);
  SearchAttempt attempt = smart_search_once(h, request, meaning);
  // With generation 12 interrupted and 12 still current, the search runs again; if 13 is current
  // by then, the interrupt is returned. A second interrupt is returned as it is.
  if (std::holds_alternative<SearchInterrupted>(attempt) && !is_search_superseded(h, generation))
    attempt = smart_search_once(h, request, meaning);
  h.running_generation->store(0);
  return attempt;
}

std::optional<std::vector<float>> query_vector_for(const ControllerHandle& h,
                                                   const std::string& text,
                                                   embed::EmbeddingProfile profile) {
  // The lock covers just the comparison and the copy, not the embedding below. The profile has to
  // match as well as the text, since vectors of different models cannot be compared.
  auto cached = h.query_vector_cache->with([&](const std::optional<QueryEmbeddingCache>& cache) {
    if (cache && cache->profile == profile && cache->query == text)
      return std::optional(cache->vector);
    return std::optional<std::vector<float>>();
  });
  if (cached) return cached;
  auto vector = embed_query_text(h, profile, text);
  if (!vector) {
    log()->warn("query embedding failed, searching without meaning: {}", vector.error().message);
    note_query_embedding_failure(h, profile, vector.error());
    return std::nullopt;
  }
  // The cache takes a copy first; moving the vector out before this would store an empty one.
  h.query_vector_cache->with([&](std::optional<QueryEmbeddingCache>& cache) {
    cache = QueryEmbeddingCache{text, profile, *vector};
  });
  return std::move(*vector);
}

namespace {

// The id the index now gives the scoped PDF; -1 while it has none (the
// search then finds nothing in it, as it should).
std::int64_t resolve_scope_file(const ControllerHandle& h, const std::string& path_key) {
  auto row = h.search_db->with([&](marl_core::db::Connection& conn) {
    return query::lookup_file_by_key(conn, path_key);
  });
  // A failed lookup and an unknown path both give -1.
  if (!row || !*row) return -1;
  return (*row)->id;
}

}  // namespace

void run_search(const ControllerHandle& h, std::uint8_t level) {
  SearchSnapshot snap = h.search->with(snapshot_search);
  if (snap.scope_key_to_resolve) {
    const std::int64_t id = resolve_scope_file(h, *snap.scope_key_to_resolve);
    // The id goes into this run's request and, below, into the stored scope, so later runs can
    // skip the lookup.
    snap.request.filters.file_id = id;
    search_ux::take_scope_file_id(h, *snap.scope_key_to_resolve, id);
  }
  const query::SearchRequest& request = snap.request;
  const std::uint64_t generation = snap.generation;

  if (text::trim(request.query).empty()) {
    // The comparison and the clearing share one lock, so a newer query cannot slip in between and
    // lose its hits. The three lists are emptied together to stay in step.
    const bool current = h.search->with([&](SearchState& s) {
      if (s.generation != generation) return false;
      s.hits.clear();
      s.hit_chromes.clear();
      s.result_keys.clear();
      return true;
    });
    if (current) post_clear_search_results(h, generation);
    return;
  }

  // Taken after the scope lookup, so the time handed to the publish step covers the embedding, the
  // search and the stages.
  const auto start = std::chrono::steady_clock::now();
  std::optional<MeaningInput> meaning;
  bool profile_was_active = false;
  if (meaning_applies(request)) {
    if (active_embedding_profile(h) != embed::EmbeddingProfile::None) {
      profile_was_active = true;
      // A refresh, level 0, runs without showing the indicator.
      if (level != 0) post_refining_state(h, generation, true);
      // The settings may have changed while the indicator was posted.
      const embed::EmbeddingProfile profile = active_embedding_profile(h);
      if (profile != embed::EmbeddingProfile::None) {
        meaning = MeaningInput{profile, {}};
        if (auto vector = query_vector_for(h, request.query, profile))
          meaning->vector = std::move(*vector);
      }
      if (is_search_superseded(h, generation)) return;
    }
  }
  // Without a vector the meaning list cannot run; the keyword lists still do.
  if (meaning && meaning->vector.empty()) meaning.reset();

  SearchAttempt attempt = run_keyword_search_with_retry(h, generation, request, meaning);
  if (auto* failed = std::get_if<SearchFailed>(&attempt)) {
    post_toast(h, fmt::format("Search failed: {}", failed->message));
    post_refining_state(h, generation, false);
    return;
  }
  if (std::holds_alternative<SearchMetDamage>(attempt)) {
    post_refining_state(h, generation, false);
    return;
  }
  if (std::holds_alternative<SearchInterrupted>(attempt)) return;
  // The other three alternatives have returned by now, so this get cannot throw.
  query::SearchOutcome outcome = std::move(std::get<query::SearchOutcome>(attempt));

  // Still set only if a query vector exists. Both stages work on the same hit list, the second on
  // what the first left, and either can take long enough for the query to change.
  if (meaning) {
    if (is_search_superseded(h, generation)) return;
    rerank_stage(h, outcome.hits, request.query, meaning->profile);
    if (is_search_superseded(h, generation)) return;
    landing_stage(h, outcome.hits, request.query, meaning->profile, meaning->vector);
    if (is_search_superseded(h, generation)) return;
  }
  if (snap.articles_profile) query::order_hits_by_file(outcome.hits);
  // Comes last, so the date order is applied on top of the grouping by file when both are on.
  if (snap.newest_first) order_results_newest_first(h, outcome.hits);
  // Tests the flag rather than `meaning`, which is already reset when the embedding failed.
  if (profile_was_active && is_search_superseded(h, generation)) return;

  publish_search_results(h, level, request, generation, start, std::move(outcome));
}

}  // namespace marlpdf::controller
