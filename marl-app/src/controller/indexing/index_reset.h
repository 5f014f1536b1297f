#pragma once

// "Delete index": empties the index and lets the indexer fill it again from
// the same folders. There is no confirmation step: the files on disk, the
// folder lists, pins, library, history and settings are untouched.
//
// A damaged index (a statement met SQLITE_CORRUPT or SQLITE_NOTADB) goes
// the same way, but its file is moved aside and a fresh one takes its place
// (AppServices::replace_damaged_index), and the user is told once.

#include <string_view>

#include "controller/core/handle.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {

// What the window says once a damaged index was replaced.
inline constexpr std::string_view kIndexReplacedNotice =
    "The index was damaged and is being rebuilt.";

// On the task pool: holds the writer's lock throughout, resets the index,
// then forget_old_index, and posts show_index_cleared and a refresh of the
// pin rows; on failure the toast "Could not clear index: {}" and nothing
// else changes.
void reset_index_task(const ControllerHandle& h);

// On the task pool: replaces the damaged index (its file moved aside, every
// connection reopened on a fresh one), then, holding the writer's lock,
// forget_old_index, and posts show_index_replaced. When it cannot be
// replaced: the error is logged and shown as the toast "Could not rebuild
// the damaged index: {}", and the index stays as it is.
void replace_damaged_index_task(const ControllerHandle& h);

// With the writer's lock held, after the index was emptied or replaced:
// every pin's file id goes back to -1, also in the saved pins, and so do
// the viewer sides' and a one-PDF scope's (the ids of the old index mean
// other files in the new one; resolve_pins_after_scan and the next search
// find them again), a rescan is requested, and the chunk index and the
// three search caches are emptied.
void forget_old_index(const ControllerHandle& h);

// UI thread: clear_search, the index counters and stage flags to zero,
// "0 PDFs indexed", and the toast "Index cleared".
void show_index_cleared(const ControllerHandle& h, ui::AppWindowApi& window);

// UI thread: forget_search_results (the cards' ids are the old index's),
// the index counters and stage flags to zero, "0 PDFs indexed",
// the toast kIndexReplacedNotice, the pin rows, and the search of the text
// in the search field run again (on the empty index, then as it fills).
void show_index_replaced(const ControllerHandle& h, ui::AppWindowApi& window);

}  // namespace marlpdf::controller
