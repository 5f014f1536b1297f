#pragma once

// Inside a worker process: carries out one decoded request and builds the one
// reply the request loop sends back. Runs on the worker's main thread only.

#include "worker/protocol.h"
#include "worker/worker_state.h"

namespace marl_core::worker {

// Calls the handler of the request's kind and returns its reply. Never fails
// and never throws: an exception escaping a handler becomes a transient Error
// reply, except std::bad_alloc, which becomes "Worker ran out of memory
// during {label}", not transient. After the reply is built, whatever its
// kind, a memory checkpoint is taken with the label "worker after <label>"
// (see request_label).
WorkerResponse dispatch_worker_request(WorkerState& state, const WorkerRequest& req);

}  // namespace marl_core::worker
