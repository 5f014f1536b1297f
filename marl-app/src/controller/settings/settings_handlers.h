#pragma once

// The handlers of the settings switches and selectors, the header's theme
// button and the OCR controls. Each turns its argument into one setting,
// stores it through apply_settings while the UI thread waits (the file is on
// disk when the handler returns), and then copies the stored value onto the
// window or restarts the search, or both. No handler compares with the value
// in effect: a repeated choice is stored (and searched) again.
//
// Every handler runs on the UI thread. Those taking the window do nothing at
// all when it is gone (window_bound); the others never touch the window, so
// they work the same while it is hidden in the tray.

#include "appdata/settings.h"
#include "controller/core/handle.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {

class WindowCallbacks;

// Stores the switch and copies the stored value to the window property of
// the same meaning (ocr_enabled, show_mascot, preview_visible).
void on_toggle_ocr(const ControllerHandle& h, ui::AppWindowApi& window, bool on);
void on_toggle_mascot(const ControllerHandle& h, ui::AppWindowApi& window, bool on);
void on_toggle_page_preview(const ControllerHandle& h, ui::AppWindowApi& window, bool on);

// Store only: the page has written the property itself before firing.
void on_toggle_tips(const ControllerHandle& h, bool on);
void on_toggle_keep_in_tray(const ControllerHandle& h, bool on);
void on_toggle_check_updates(const ControllerHandle& h, bool on);

// Stores semantic_enabled, mirrors it and semantic_model_ready, starts the
// embedder's warm-up (which does nothing unless meaning is on and its model
// is present), raises the generation and sends trigger 1. Starts no
// download: the indexer, woken by the apply, does that.
void on_toggle_search_by_meaning(const ControllerHandle& h, ui::AppWindowApi& window, bool on);

// 1 Light, 2 Dark, anything else System; then theme_choice and dark_mode
// from the stored theme.
void on_set_theme(const ControllerHandle& h, ui::AppWindowApi& window, int index);
// The stored theme's successor: System, Light, Dark, System...
void on_cycle_theme(const ControllerHandle& h, ui::AppWindowApi& window);

// max(count, 1) into the search state (generation raised first), then the
// settings, then trigger 1.
void on_set_results_per_search(const ControllerHandle& h, int count);
// 1 Articles, anything else Datasheets; same steps.
void on_set_search_profile(const ControllerHandle& h, int index);

// The window's dark look for `theme`: System follows the desktop's
// preference as read once per process.
bool dark_mode_for(marl_core::appdata::Theme theme);

// True when search by meaning is on in `settings`, the indexer has chosen a
// profile and every model file of that profile is in the models folder.
bool semantic_model_ready_for(const ControllerHandle& h,
                              const marl_core::appdata::AppSettings& settings);

// Installs the eleven handlers above on their callbacks. UI thread.
void install_settings_toggle_handlers(WindowCallbacks& callbacks, const ControllerHandle& h);

}  // namespace marlpdf::controller
