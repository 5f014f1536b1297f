#pragma once

// The handlers that narrow the search to one PDF or one folder and act on
// the result cards: opening a page hit, stepping through the listed hits,
// expanding and folding a card. The card handlers rebuild the cards from
// the stored hits; none of them searches again. UI thread, while the window
// exists.
//
// File ids come from the window as the low 32 bits of the index's ids; a
// hit matches when those bits agree.

#include <memory>
#include <vector>

#include "controller/core/handle.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {

class FolderPicker;

// Scope to the hit's PDF (from the hits, else an open viewer side).
void on_search_in_hit_pdf(const ControllerHandle& h, ui::AppWindowApi& window, int file_id);
// Scope to the folder holding the hit's PDF (named by its last component,
// or the whole path when it has none).
void on_search_in_hit_folder(const ControllerHandle& h, ui::AppWindowApi& window, int file_id);
void on_clear_scope(const ControllerHandle& h, ui::AppWindowApi& window);
// Scope to the PDF on the active side; with none, the toast "Open a PDF
// first, then search inside it".
void on_search_in_open_pdf(const ControllerHandle& h, ui::AppWindowApi& window);
// Asks for a folder to search in (search_in_folder_task).
void on_search_in_folder(const ControllerHandle& h, const std::shared_ptr<FolderPicker>& picker);
// Opens the hit on the active side, records the file in the history and
// the query in the recent searches. A hit no longer stored does nothing.
void on_open_page_hit(const ControllerHandle& h, ui::AppWindowApi& window, int file_id, int page);
// Opens the listed hit `step` rows away from the page on the active side
// (none shown: the first row, or the last for a step below 1). Folded
// cards are skipped, an Articles card lists 3 rows unless expanded; no
// wrap at either end.
void on_step_match(const ControllerHandle& h, ui::AppWindowApi& window, int step);
// The card lists all its rows (again: no change).
void on_expand_card(const ControllerHandle& h, ui::AppWindowApi& window, int file_id);
// The card folds to its header, or unfolds.
void on_toggle_file_locations(const ControllerHandle& h, ui::AppWindowApi& window, int file_id);

// The positions in `state.hits` of the rows the cards list, in order.
std::vector<std::size_t> listed_hit_positions(const SearchState& state);

}  // namespace marlpdf::controller
