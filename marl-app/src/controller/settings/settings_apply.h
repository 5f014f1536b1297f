#pragma once

// settings/ owns the user's settings: applying a change (this header), the
// settings switches (settings_handlers.h), the settings page and its
// folder lists (settings_page_handlers.h), and the folders to index or skip
// with their folder dialog (folders.h).
//
// The one way the controller changes the user's settings. Every change is
// applied to a copy of the settings in effect, handed whole to the indexer
// and written to settings.json, one change at a time (apply_lock), so no
// change is lost when a window handler and a folder task apply together.

#include <functional>
#include <string>

#include "appdata/settings.h"
#include "controller/core/handle.h"
#include "controller/core/toasts.h"

namespace marlpdf::controller {

using SettingsChange = std::function<void(marl_core::appdata::AppSettings&)>;

// Applies `change` and returns the settings as applied. Steps: take
// apply_lock; copy the settings in effect (read lock, released at once);
// apply the change; when the folders to index differ as paths (count,
// order, components) set roots_changed (never cleared here); hand the new
// settings to the indexer (set_index_roots); write settings.json. A failed
// write is logged as WARN "failed to save settings: {}" and shown as the
// toast "Could not save settings: {}"; the change stays in effect and the
// next apply writes it. Blocks the calling thread (the UI thread for window
// handlers) until the indexer has the settings and the file is written.
marl_core::appdata::AppSettings apply_settings(const ControllerHandle& h,
                                               const SettingsChange& change);

// Logs WARN "failed to save settings: {}" and shows the toast "Could not
// save settings: {}". Any thread.
void report_settings_save_failure(const WindowRef& window, const std::string& error);

// A copy of the settings in effect. Any thread.
marl_core::appdata::AppSettings read_current_settings(const ControllerHandle& h);

}  // namespace marlpdf::controller
