#pragma once

// The recent searches: the last five queries the user submitted or opened a
// result of (history.json), shown as the window's recent_searches.

#include "controller/core/handle.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {

// Records the current query (trimmed): loads history.json, and unless the
// query is empty or already the newest entry, puts it first (an equal older
// entry is removed, five are kept), writes the file (a failure is logged as
// WARN "failed to save search history: {}" and shown as the toast "Could
// not save search history: {}") and sets recent_searches. UI
// thread.
void record_search_history(const ControllerHandle& h, ui::AppWindowApi& window);

// The same with the file work on the task pool: the query is taken now, the
// new recent_searches are posted to the UI thread. Any thread.
void record_search_history_task(const ControllerHandle& h);

}  // namespace marlpdf::controller
