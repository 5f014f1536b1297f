#pragma once

// The recent searches: the last five queries the user submitted or opened a
// result of (history.json), shown as the window's recent_searches.

#include "controller/core/handle.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {

// Records the current query (trimmed), with the file work on the task pool:
// the query is taken now; unless it is empty or already the newest entry,
// history.json is loaded, the query put first (an equal older entry is
// removed, five are kept) and the file written (a failure is logged as WARN
// "failed to save search history: {}" and shown as the toast "Could not save
// search history: {}"); the new recent_searches are posted to the UI thread.
// Records run one at a time, in the order they were asked for. Any thread.
void record_search_history_task(const ControllerHandle& h);

}  // namespace marlpdf::controller
