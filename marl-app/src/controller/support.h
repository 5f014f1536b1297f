#pragma once

// Background work the controller starts and does not wait for.

#include <cstdint>
#include <string>

#include "controller/core/handle.h"

namespace marlpdf::controller {

// Starts the warm-up of the query embedder on the task pool; the task
// decides whether there is anything to warm up. Any thread.
void spawn_embedder_warm_up(const ControllerHandle& h);

// Starts the lookup of `path`'s indexed copies on the task pool, which then
// opens the file externally at `page` (or reveals it) or offers the copies.
// Any thread.
void spawn_open_file(const ControllerHandle& h, std::string path, std::uint32_t page, bool reveal);

}  // namespace marlpdf::controller
