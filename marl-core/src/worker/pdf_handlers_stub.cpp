// Stand-in for the PDF handlers in builds without PDF support: every request
// gets a transient Error reply, so callers retry once a full build runs.

#include "worker/pdf_handlers.h"

namespace marl_core::worker {
namespace {

WorkerResponse unavailable() {
  return error_response("PDF support is not available in this build", /*transient=*/true);
}

}  // namespace

WorkerResponse handle_extract(WorkerState&, const request::Extract&) { return unavailable(); }
WorkerResponse handle_render(WorkerState&, const request::Render&) { return unavailable(); }
WorkerResponse handle_read_info(WorkerState&, const request::ReadInfo&) { return unavailable(); }
WorkerResponse handle_outline(WorkerState&, const request::Outline&) { return unavailable(); }
WorkerResponse handle_words(WorkerState&, const request::Words&) { return unavailable(); }

}  // namespace marl_core::worker
