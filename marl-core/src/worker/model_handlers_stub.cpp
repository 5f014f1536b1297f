// Stand-in for the model handlers whose models are not built yet (the Ocr
// handler lives in ocr_handler.cpp): each
// request gets the transient Error reply a worker gives when its models cannot
// be loaded, so callers treat it like a missing model and retry later.

#include "worker/model_handlers.h"

namespace marl_core::worker {

WorkerResponse handle_figures(WorkerState&, const request::Figures&) {
  return error_response("layout model missing", true);
}

WorkerResponse handle_embed(WorkerState& state, const request::Embed&) {
  state.embedder.reset();
  return error_response("Embedding models are not available in this build", true);
}

WorkerResponse handle_rerank(WorkerState& state, const request::Rerank&) {
  state.reranker.reset();
  return error_response("Reranking models are not available in this build", true);
}

}  // namespace marl_core::worker
