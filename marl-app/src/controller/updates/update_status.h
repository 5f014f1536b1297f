#pragma once

// updates/ owns updates and notices: the update check and its window
// state (this header), the install threads (update_threads.h), the update
// buttons (update_handlers.h), and the start-up and OCR notices with the
// maker's pages (notice_handlers.h).
//
// The update check on a thread of its own, and the closures that show its
// outcome and the progress of an update download in the window.

#include <cstdint>
#include <string>

#include "controller/core/handle.h"
#include "controller/core/toasts.h"
#include "update/update_check.h"
#include "update/update_install.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {

// Posts show_checking, then starts a thread nobody joins that asks the
// update host (update::default_update_endpoint()) and posts
// show_update_check_result; when no thread can be made, that result is a
// failure, posted at once. Returns at once. `asked` is true only for the
// settings page's check button. Any thread.
void spawn_update_check_thread(const ControllerHandle& h, bool asked);

// update_busy := true; with `asked` also update_status_text := "Checking…".
void show_checking(ui::AppWindowApi& window, bool asked);

// update_busy := false, then by outcome: a newer version sets
// update_available and "Version {} is available." (an automatic check also
// shows the toast "MarlPdf {} is available. See Settings."); none newer:
// "You are up to date."; a failure is logged as WARN "update check failed:
// {}" and shows "Could not check. Are you online?" when asked, else an
// empty status.
void show_update_check_result(ui::AppWindowApi& window,
                              const marl_core::update::CheckOutcome& outcome, bool asked);

// update_busy := true; update_status_text := "Downloading…" ("Update"
// pressed, before the install thread starts).
void show_downloading(ui::AppWindowApi& window);

// update_status_text := "Downloading… {}%".
void show_update_progress(ui::AppWindowApi& window, std::uint64_t percent);

// update_status_text := "Restarting…" (update_busy stays set).
void show_restarting(ui::AppWindowApi& window);

// The install failed: update_busy := false, update_needs_download := true,
// "Could not update ({}). Download it from the website.".
void show_update_failed(ui::AppWindowApi& window, const std::string& message);

// The install thread's show_progress (update::InstallUi): the percent it
// reports posted to show_update_progress. Any thread.
marl_core::update::ProgressFn update_progress_poster(const WindowRef& window);

// Everything the install thread shows, posted to `window`: its progress,
// show_restarting, show_update_failed, and the end of the event loop (which
// posts nothing and is skipped once the loop is gone).
marl_core::update::InstallUi install_ui_poster(const WindowRef& window);

}  // namespace marlpdf::controller
