#pragma once

// The request handlers that run models: recognition (Ocr), figure detection
// (Figures), embeddings (Embed) and reranking (Rerank). Same contract as the
// PDF handlers: called once per request on the worker's main thread, they
// return the complete reply (success kind or Error) and never throw.

#include "worker/protocol.h"
#include "worker/worker_state.h"

namespace marl_core::worker {

WorkerResponse handle_ocr(WorkerState& state, const request::Ocr& req);
WorkerResponse handle_figures(WorkerState& state, const request::Figures& req);
WorkerResponse handle_embed(WorkerState& state, const request::Embed& req);
WorkerResponse handle_rerank(WorkerState& state, const request::Rerank& req);

}  // namespace marl_core::worker
