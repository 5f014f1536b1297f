#pragma once

// The request handlers that read PDFs through PDFium. The dispatcher calls
// exactly one of them per request, on the worker's main thread, with the
// process's WorkerState. Each returns the complete reply to send: the success
// kind of its request or an Error reply; none throws or ends the process.

#include "worker/protocol.h"
#include "worker/worker_state.h"

namespace marl_core::worker {

WorkerResponse handle_extract(WorkerState& state, const request::Extract& req);
WorkerResponse handle_render(WorkerState& state, const request::Render& req);
WorkerResponse handle_read_info(WorkerState& state, const request::ReadInfo& req);
WorkerResponse handle_outline(WorkerState& state, const request::Outline& req);
WorkerResponse handle_words(WorkerState& state, const request::Words& req);

}  // namespace marl_core::worker
