#pragma once

// Clearing the search: the window's result area, the query and the page the
// active side shows.

#include "controller/core/handle.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {

// Forgets the published results and the expanded and folded cards (both
// keyed by file id), raises the generation (a running query of another
// generation is interrupted) and empties the window's result list, keeping
// the query, its chips, the scope, the filters and the options. After the
// index is replaced no card holds an id of the old one. UI thread.
void forget_search_results(const ControllerHandle& h, ui::AppWindowApi& window);

// Returns the search to its empty state, keeping the scope, the filters and
// the options: the query, the published results, the dismissed chips and
// the expanded and folded cards are forgotten, the generation is raised (a
// running query of another generation is interrupted), the window's result
// area is emptied (query_blank true), and the active viewer side closes its
// page (its request counter moves on, so its render in flight is dropped).
// Sends no search trigger. UI thread.
void clear_search(const ControllerHandle& h, ui::AppWindowApi& window);

}  // namespace marlpdf::controller
