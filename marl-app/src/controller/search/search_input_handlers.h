#pragma once

// The handlers behind the search field, the search tools, the query chips,
// the three search options, the refine panel's filters and the weaker
// matches footer. They keep the search state in step with what the user
// typed and chose: a change that makes a running search stale raises the
// generation in the same lock hold (interrupting it), and a search starts
// only through a trigger, sent last. UI thread; the handlers taking the
// window are called only while it exists (window_bound).

#include <QString>
#include <cstddef>
#include <cstdint>

#include "controller/core/handle.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {

// The longest query the search field hands to a search.
inline constexpr std::size_t kMaxFieldQueryChars = 32767;

// Every edit: a changed text forgets the weaker-matches choice, the
// dismissed chips, the highlight terms and the expanded cards; the text is
// stored and the generation raised; the chips and query_blank follow the
// text (when the window exists); a completion is asked for. No trigger.
void on_query_edited(const ControllerHandle& h, const QString& text);
// The window's query_text becomes the query; trigger 2.
void on_submit_query(const ControllerHandle& h, ui::AppWindowApi& window);
// Records the query in the recent searches (on the task pool).
void on_save_search_history(const ControllerHandle& h, ui::AppWindowApi& window);
// clear_search, which also forgets the dismissed chips and the expanded and
// folded cards.
void on_clear_search(const ControllerHandle& h, ui::AppWindowApi& window);
// Inserts an example into the query (selection in UTF-16 units); only
// "range" and "atmost" search at once.
void on_apply_example_chip(const ControllerHandle& h, ui::AppWindowApi& window,
                           const QString& kind);
// Appends the value range to the query and searches, or shows why not in
// value_filter_error.
void on_edit_value_filter(const ControllerHandle& h, ui::AppWindowApi& window, const QString& min,
                          const QString& max, const QString& unit);
// A chip with a key (an explanation of the search) is dismissed: its key is
// kept (once) for the next requests, trigger 1. A chip of the query itself
// removes its words from the query, which then runs.
void on_toggle_query_term(const ControllerHandle& h, ui::AppWindowApi& window, int index);
// The options: stored in the search state at once (generation raised), then
// in the settings on the task pool, then trigger 1.
void on_toggle_exact_words(const ControllerHandle& h, bool on);
void on_toggle_match_case(const ControllerHandle& h, bool on);
void on_toggle_include_file_names(const ControllerHandle& h, bool on);
// The refine panel's date, page, size and author filters and the sort
// order, from the window; trigger 1.
void on_apply_refine_filters(const ControllerHandle& h, ui::AppWindowApi& window);
// Weaker matches are listed; trigger 0 without a new generation.
void on_show_weaker_matches(const ControllerHandle& h);

// The refine filters of the window's choices at `now`: dates from
// local_date_window_start, pages 1–10 / 11–100 / 101+, sizes
// ≤ 1,048,575 / 1,048,576–10,485,760 / ≥ 10,485,761 bytes, the trimmed
// author (none when empty). No folder and no file id.
marl_core::query::SearchFilters refine_filters(int modified, int created, int pages, int size,
                                               const QString& author, std::int64_t now);

}  // namespace marlpdf::controller
