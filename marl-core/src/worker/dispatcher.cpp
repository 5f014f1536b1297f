#include "worker/dispatcher.h"

#include <fmt/format.h>

#include <exception>
#include <new>

#include "mem/process_memory.h"
#include "runtime/sum_types.h"
#include "worker/model_handlers.h"
#include "worker/pdf_handlers.h"

namespace marl_core::worker {
namespace {

using runtime::Overloaded;

WorkerResponse call_handler(WorkerState& state, const WorkerRequest& req) {
  return std::visit(
      Overloaded{
          [&](const request::Extract& r) { return handle_extract(state, r); },
          [&](const request::Ocr& r) { return handle_ocr(state, r); },
          [&](const request::Render& r) { return handle_render(state, r); },
          [&](const request::ReadInfo& r) { return handle_read_info(state, r); },
          [&](const request::Embed& r) { return handle_embed(state, r); },
          [&](const request::Rerank& r) { return handle_rerank(state, r); },
          [&](const request::Outline& r) { return handle_outline(state, r); },
          [&](const request::Words& r) { return handle_words(state, r); },
          [&](const request::Figures& r) { return handle_figures(state, r); },
      },
      req);
}

}  // namespace

WorkerResponse dispatch_worker_request(WorkerState& state, const WorkerRequest& req) {
  WorkerResponse reply;
  // Handlers report failures as Error replies; these catches only keep an
  // unexpected exception from ending the worker. Running out of memory means
  // the request met the worker's address-space limit: the same file would
  // meet it again, so it is not worth another try.
  try {
    reply = call_handler(state, req);
  } catch (const std::bad_alloc&) {
    reply = error_response(fmt::format("Worker ran out of memory during {}", request_label(req)),
                           false);
  } catch (const std::exception& e) {
    reply = error_response(fmt::format("Worker request failed: {}", e.what()), true);
  } catch (...) {
    reply = error_response("Worker request failed: unknown error", true);
  }
  mem::log_memory_checkpoint(fmt::format("worker after {}", request_label(req)));
  return reply;
}

}  // namespace marl_core::worker
