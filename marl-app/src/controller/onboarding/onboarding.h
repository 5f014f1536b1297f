#pragma once

// onboarding/ owns the first-run card: its folder ticks and "Start
// indexing" (this header).
//
// The first-run card's two handlers: the folder ticks and "Start indexing".
// Both run on the UI thread, on callbacks of the main window.

#include "controller/core/handle.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {

// Sets row `index` of candidate_folder_rows to `ticked` (the value given,
// not the opposite of the stored one). An index outside the list changes
// nothing. The list is replaced whole either way, so the card rebuilds its
// rows and every switch shows what the model holds. Nothing is stored.
void on_toggle_candidate_folder(const ControllerHandle& h, ui::AppWindowApi& window, int index,
                                bool ticked);

// Turns the card's choices into settings in one step and starts the first
// scan: the ticked rows' real folders, normalised, replace the folders to
// index; the search profile goes to the search state (no search runs) and,
// with first_run_completed, search by meaning and update checks, to the
// settings (blocking on the apply and its file write). Then an update check
// when they are on, semantic_enabled and semantic_model_ready from the
// stored settings and the model files, the card hidden, the indexed folder
// list, and a rescan. A failed settings write still hides the card for this
// run; the card comes back at the next start.
void on_start_indexing(const ControllerHandle& h, ui::AppWindowApi& window);


}  // namespace marlpdf::controller
