#include "controller/support.h"

namespace marlpdf::controller {

// The warm-up task and the file-open task come with the search code; until
// then there is nothing to start.
void spawn_embedder_warm_up(const ControllerHandle&) {}

void spawn_open_file(const ControllerHandle&, std::string, std::uint32_t, bool) {}

}  // namespace marlpdf::controller
