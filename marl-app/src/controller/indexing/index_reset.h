#pragma once

// "Delete index": empties the index and lets the indexer fill it again from
// the same folders. There is no confirmation step: the files on disk, the
// folder lists, pins, library, history and settings are untouched.

#include "controller/core/handle.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {

// On the task pool: holds the writer's lock throughout, resets the index,
// sets every pin's file id back to -1 (the ids of the old index mean other
// files in the new one; resolve_pins_after_scan finds them again), then
// requests a rescan, empties the chunk index and the three search caches
// and posts show_index_cleared and a refresh of the pin rows; on failure the
// toast "Could not clear index: {}" and nothing else changes.
void reset_index_task(const ControllerHandle& h);

// UI thread: clear_search, the index counters and stage flags to zero,
// "0 PDFs indexed", and the toast "Index cleared".
void show_index_cleared(const ControllerHandle& h, ui::AppWindowApi& window);

}  // namespace marlpdf::controller
