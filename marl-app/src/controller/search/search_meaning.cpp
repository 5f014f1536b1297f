/*
 * Improves a finished hit list in place, first its order and then its snippets, with answers from
 * models that run in a worker. On a cache miss each stage sends page text to the worker, turns the
 * reply into either a usable result or a failure text, stores the result and applies it. A failure
 * returns before the cache is written and before the hits are changed. Cache keys are file and
 * page pairs in list order, so a reordered list is a miss for the landing stage.
 */
#include "controller/search/search_meaning.h"

#include <compare>
#include <variant>

#include "appdata/app_dirs.h"
#include "indexer/pass_embed.h"
#include "query/fusion.h"
#include "query/snippet.h"
#include "runtime/logging.h"

namespace marlpdf::controller {

namespace embed = marl_core::embed;
namespace query = marl_core::query;
namespace worker = marl_core::worker;

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

auto log() { return marl_core::runtime::logger_for("marlpdf::controller"); }

worker::EmbeddingProfile worker_profile(embed::EmbeddingProfile profile) {
  // Every profile but Multilingual maps to English, None included, so a caller has to rule out
  // None beforehand.
  return profile == embed::EmbeddingProfile::Multilingual ? worker::EmbeddingProfile::Multilingual
                                                          : worker::EmbeddingProfile::English;
}

// Covers three cases in order: the call itself failed, the worker answered with an error, or it
// answered with a kind of response the caller did not ask for. Call it only once the expected kind
// has been ruled out.
std::string reply_failure(const worker::WorkerResult<worker::WorkerResponse>& reply) {
  if (!reply) return reply.error().message;
  if (const auto* error = std::get_if<worker::response::Error>(&*reply)) return error->message;
  return "unexpected worker response";
}

float dot(std::span<const float> a, std::span<const float> b) {
  // Stops at the shorter length, so neither span is read past its end; an empty span gives 0.
  const std::size_t n = std::min(a.size(), b.size());
  float sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += a[i] * b[i];
  return sum;
}

}  // namespace

RerankLimits rerank_limits(embed::EmbeddingProfile profile) {
  // The multilingual reranker needs more memory and gets fewer candidates: 3 files and 8 hits at
  // 800 MiB, against 5 files and 15 hits at 512 MiB for any other profile.
  if (profile == embed::EmbeddingProfile::Multilingual) return {800 * kMiB, 3, 8, 0.0018f};
  return {512 * kMiB, 5, 15, 0.003f};
}

bool reranking_fits_memory(embed::EmbeddingProfile profile,
                           const std::optional<marl_core::mem::MemoryStatus>& memory) {
  return worker::memory_budget_bytes(memory) >= rerank_limits(profile).memory_needed;
}

std::vector<HitKey> hit_keys(std::span<const query::SearchHit> hits) {
  std::vector<HitKey> keys;
  keys.reserve(hits.size());
  for (const auto& hit : hits) keys.emplace_back(hit.file_id, hit.page_num);
  return keys;
}

std::filesystem::path profile_model_dir(const ControllerHandle& h,
                                        embed::EmbeddingProfile profile) {
  return embed::model_dir_for_profile(profile, marl_core::appdata::models_dir(*h.dirs));
}

worker::WorkerResult<std::vector<float>> embed_query_text(const ControllerHandle& h,
                                                          embed::EmbeddingProfile profile,
                                                          const std::string& text) {
  return worker::request_query_embedding(*h.workers, worker_profile(profile),
                                         profile_model_dir(h, profile), text);
}

void note_query_embedding_failure(const ControllerHandle& h, embed::EmbeddingProfile profile,
                                  const worker::WorkerCallError& error) {
  if (!error.refused) return;
  // The handle and the message are captured by value because the task may run after this function
  // has returned and the caller's error is gone.
  h.runtime->spawn([h, profile, message = error.message] {
    (void)marl_core::indexer::note_embedder_failure(*h.indexer, profile, message);
  });
}

std::expected<std::vector<float>, std::string> rerank_scores_of(
    const worker::WorkerResult<worker::WorkerResponse>& reply) {
  if (reply)
    if (const auto* ranked = std::get_if<worker::response::Reranked>(&*reply))
      return ranked->scores;
  return std::unexpected(reply_failure(reply));
}

std::expected<std::vector<LandedSnippet>, std::string> landed_snippets_of(
    const std::vector<query::LandingCandidates>& items,
    const worker::WorkerResult<worker::WorkerResponse>& reply,
    std::span<const float> query_vector) {
  const auto* embedded = reply ? std::get_if<worker::response::Embedded>(&*reply) : nullptr;
  if (embedded == nullptr) return std::unexpected(reply_failure(reply));
  std::size_t windows = 0;
  for (const auto& item : items) windows += item.sentences.size();
  // Vectors belong to windows by position alone, so the counts must agree before the loop below
  // indexes them.
  if (embedded->vectors.size() != windows) return std::unexpected("unexpected embedding count");

  std::vector<LandedSnippet> landed;
  // Index of the current item's first vector. With items of 2 and 3 windows, the first item reads
  // vectors 0 and 1, the second 2 to 4.
  std::size_t next = 0;
  for (const auto& item : items) {
    std::size_t best = 0;
    // This 0 is never compared, since window 0 is taken whatever its product. An item with only
    // negative products therefore still gets its best window: -0.4, -0.1, -0.1 picks index 2.
    float best_product = 0;
    for (std::size_t w = 0; w < item.sentences.size(); ++w) {
      const float product = dot(embedded->vectors[next + w], query_vector);
      // The total order of floats; the later window wins a tie.
      if (w == 0 || std::strong_order(product, best_product) >= 0) {
        best = w;
        best_product = product;
      }
    }
    next += item.sentences.size();
    // An item without windows used up no vectors and yields no entry, so its hit keeps the snippet
    // it has.
    if (!item.sentences.empty()) landed.emplace_back(item.position, item.sentences[best]);
  }
  return landed;
}

void apply_landed_snippets(std::vector<query::SearchHit>& hits,
                           const std::vector<LandedSnippet>& landed) {
  for (const auto& [position, window] : landed) {
    if (position >= hits.size()) continue;
    std::string& snippet = hits[position].snippet;
    if (snippet.find("\xEE\x80\x80") != std::string::npos) continue;
    snippet = query::truncate_snippet(window);
  }
}

void rerank_stage(const ControllerHandle& h, std::vector<query::SearchHit>& hits,
                  const std::string& text, embed::EmbeddingProfile profile) {
  // Both gates come before the database read and the worker request, so a machine that cannot
  // rerank pays for neither.
  if (!embed::reranker_model_files(profile, marl_core::appdata::models_dir(*h.dirs))) return;
  if (!reranking_fits_memory(profile, marl_core::mem::machine_memory_status())) return;
  const RerankLimits limits = rerank_limits(profile);

  // The passages are collected even when the scores turn out to be cached, because the candidate
  // pages are part of the cache key.
  auto candidates = h.search_db->with([&](marl_core::db::Connection& conn) {
    return query::collect_rerank_passages(conn, text, hits, limits.files, limits.hits);
  });
  if (!candidates) {
    log()->warn("reranking failed, keeping fused order: {}", candidates.error().message);
    return;
  }
  // A single candidate has no order to change.
  if (candidates->positions.size() < 2) return;

  std::vector<HitKey> keys;
  for (std::size_t position : candidates->positions)
    keys.emplace_back(hits[position].file_id, hits[position].page_num);
  // Scores match candidates by position, so the keys must be equal in order too, not just as a
  // set. The scores are copied out, which lets the callback end before the slow worker request
  // starts.
  std::optional<std::vector<float>> scores =
      h.rerank_cache->with([&](const std::optional<RerankCache>& cache) {
        if (cache && cache->profile == profile && cache->query == text && cache->keys == keys)
          return std::optional(cache->scores);
        return std::optional<std::vector<float>>();
      });
  if (!scores) {
    const auto reply = worker::send_interactive_request(
        *h.workers, worker::request::Rerank{worker_profile(profile), profile_model_dir(h, profile),
                                            text, candidates->passages});
    auto got = rerank_scores_of(reply);
    if (!got) {
      log()->warn("reranking failed, keeping fused order: {}", got.error());
      return;
    }
    scores = std::move(*got);
    // Reached only with valid scores. After a failure the earlier entry stays, and the next run
    // asks the worker again.
    h.rerank_cache->with([&](std::optional<RerankCache>& cache) {
      cache = RerankCache{profile, text, keys, *scores};
    });
  }
  // The cache holds the raw scores rather than a finished order, so the blend is computed anew
  // against the current hits on a cache hit as well.
  query::apply_rerank_order(hits, candidates->positions, *scores, limits.weight,
                            query::is_short_query(text));
}

void landing_stage(const ControllerHandle& h, std::vector<query::SearchHit>& hits,
                   const std::string& text, embed::EmbeddingProfile profile,
                   const std::vector<float>& query_vector) {
  // The whole list in order is the key because landed snippets refer to hits by position; the same
  // pages in another order would put snippets on the wrong hits.
  const std::vector<HitKey> keys = hit_keys(hits);
  std::optional<std::vector<LandedSnippet>> landed =
      h.landing_cache->with([&](const std::optional<LandingCache>& cache) {
        if (cache && cache->query == text && cache->keys == keys)
          return std::optional(cache->results);
        return std::optional<std::vector<LandedSnippet>>();
      });
  if (!landed) {
    auto items = h.search_db->with(
        [&](marl_core::db::Connection& conn) { return query::read_landing_page_text(conn, hits); });
    if (!items) return;
    std::vector<LandedSnippet> results;
    // With nothing to land, the worker is not asked, yet the empty result is still cached, so a
    // rerun over the same list skips the page read too.
    if (!items->empty()) {
      // Flattened item by item, the same order in which landed_snippets_of later walks the
      // vectors. These are copies: the request takes them over, while the items keep their
      // sentences for picking the snippet.
      std::vector<std::string> windows;
      for (const auto& item : *items)
        windows.insert(windows.end(), item.sentences.begin(), item.sentences.end());
      const auto reply = worker::send_interactive_request(
          *h.workers, worker::request::Embed{worker_profile(profile), profile_model_dir(h, profile),
                                             std::move(windows), false});
      auto chosen = landed_snippets_of(*items, reply, query_vector);
      if (!chosen) {
        log()->warn("snippet landing failed: {}", chosen.error());
        return;
      }
      results = std::move(*chosen);
    }
    h.landing_cache->with([&](std::optional<LandingCache>& cache) {
      cache = LandingCache{text, keys, results};
    });
    landed = std::move(results);
  }
  // Runs after a cache hit as well, since the cache holds only the chosen windows and this run's
  // hits still carry their own snippets.
  apply_landed_snippets(hits, *landed);
}

}  // namespace marlpdf::controller
