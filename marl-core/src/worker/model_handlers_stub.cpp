// Stand-in for the model handlers whose models are not built yet (the Ocr
// handler lives in ocr_handler.cpp): each
// request gets the transient Error reply a worker gives when its models cannot
// be loaded, so callers treat it like a missing model and retry later.

#include "worker/model_handlers.h"

namespace marl_core::worker {

WorkerResponse handle_figures(WorkerState&, const request::Figures&) {
  return error_response("layout model missing", true);
}

}  // namespace marl_core::worker
