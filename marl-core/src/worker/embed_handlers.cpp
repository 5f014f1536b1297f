// The Embed and Rerank requests: each keeps one loaded model in the worker
// state, reused while requests name the same model folder and replaced (the
// old one dropped first) when they name another.

#include <thread>

#include "embed/embedder.h"
#include "embed/reranker.h"
#include "mem/process_memory.h"
#include "worker/model_handlers.h"

namespace marl_core::worker {
namespace {

// hardware_concurrency may return 0 when the count is unknown, which becomes one thread. Otherwise
// the count is capped at four: 2 stays 2, 16 becomes 4.
int model_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  if (n == 0) return 1;
  return static_cast<int>(std::min(n, 4U));
}

// Paths compared component by component ("a/b/" and "a/b" are the same).
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  // Iterating "a/b/" yields "a", "b" and an empty last component, which is skipped. The comparison
  // is purely textual: a symlink or a relative spelling of the same folder counts as another one
  // and causes a reload.
  auto ia = a.begin(), ib = b.begin();
  auto skip_empty = [](std::filesystem::path::iterator& it, const std::filesystem::path& p) {
    while (it != p.end() && it->empty()) ++it;
  };
  while (true) {
    skip_empty(ia, a);
    skip_empty(ib, b);
    // Equal only when both run out together: "a/b" against "a/b/c" stops here with false.
    if (ia == a.end() || ib == b.end()) return ia == a.end() && ib == b.end();
    if (*ia != *ib) return false;
    ++ia;
    ++ib;
  }
}

}  // namespace

// The folder alone decides reuse; the profile is read only when a model is loaded.
WorkerResponse handle_embed(WorkerState& state, const request::Embed& req) {
  auto* embedder = state.embedder.get<embed::Embedder>();
  if (embedder == nullptr || !same_folder(state.embedder_dir, req.model_dir)) {
    // Slot and folder are emptied before loading, so two models are never held at once and a
    // failed load leaves nothing to reuse: the next request tries again.
    state.embedder.reset();
    state.embedder_dir.clear();
    auto loaded = embed::load_embedder(req.model_dir, req.profile == EmbeddingProfile::Multilingual, model_threads());
    if (!loaded) return error_response(loaded.error(), true);
    embedder = &state.embedder.emplace(std::make_unique<embed::Embedder>(std::move(*loaded)));
    // Recorded only after a successful load, so the folder always describes the model in the slot.
    state.embedder_dir = req.model_dir;
    mem::log_memory_checkpoint("worker embedder loaded");
  }
  auto vectors = embed::embed_texts(*embedder, req.texts, req.is_query);
  // Taken before the result is checked, so a failed run is logged too.
  mem::log_memory_checkpoint("worker embedder ran");
  if (!vectors) return error_response(vectors.error(), true);
  return response::Embedded{std::move(*vectors)};
}

WorkerResponse handle_rerank(WorkerState& state, const request::Rerank& req) {
  auto* reranker = state.reranker.get<embed::Reranker>();
  if (reranker == nullptr || !same_folder(state.reranker_dir, req.model_dir)) {
    state.reranker.reset();
    state.reranker_dir.clear();
    // The limit is passed at load time and stays with the loaded reranker until another folder
    // replaces it.
    const std::size_t max_pair = req.profile == EmbeddingProfile::Multilingual ? 256 : 384;
    auto loaded = embed::load_reranker(req.model_dir, model_threads(), max_pair);
    if (!loaded) return error_response(loaded.error(), true);
    reranker = &state.reranker.emplace(std::make_unique<embed::Reranker>(std::move(*loaded)));
    state.reranker_dir = req.model_dir;
    mem::log_memory_checkpoint("worker reranker loaded");
  }
  auto scores = embed::rerank_passages(*reranker, req.query, req.passages);
  mem::log_memory_checkpoint("worker reranker ran");
  if (!scores) return error_response(scores.error(), true);
  return response::Reranked{std::move(*scores)};
}

}  // namespace marl_core::worker
