/*
 * Passes requests on to the controller's tasks; the warm-up job captures the handle by value,
 * since the caller's reference may be gone when it runs.
 */
#include "controller/support.h"

#include "controller/library/file_open.h"
#include "controller/indexing/status_pump.h"

namespace marlpdf::controller {

void spawn_embedder_warm_up(const ControllerHandle& h) {
  h.runtime->spawn([h] { warm_up_embedder(h); });
}

void spawn_open_file(const ControllerHandle& h, std::string path, std::uint32_t page, bool reveal) {
  open_file_task(h, std::filesystem::path(std::move(path)), page, reveal);
}

}  // namespace marlpdf::controller
