/*
 * Connects the main window's callbacks to their handlers and decides what closing the window does.
 * Registration runs through the groups one after another, each adding its connections to the same
 * WindowCallbacks with the same controller handle. The folder picker is shared between the search
 * scope and the settings page. The close handler hides the window first, then either leaves the
 * event loop running behind the tray or takes the same way out as the tray's quit entry.
 */
#include "controller/callbacks.h"

#include <QQuickWindow>

#include "controller/core/idle_recycle.h"
#include "controller/core/ui_post.h"
#include "controller/library/library.h"
#include "controller/library/library_handlers.h"
#include "controller/library/pins.h"
#include "controller/onboarding/onboarding.h"
#include "controller/search/result_handlers.h"
#include "controller/search/search_input_handlers.h"
#include "controller/settings/folders.h"
#include "controller/settings/settings_apply.h"
#include "controller/settings/settings_handlers.h"
#include "controller/settings/settings_page_handlers.h"
#include "controller/updates/notice_handlers.h"
#include "controller/viewer/clips_board.h"
#include "controller/viewer/selection.h"
#include "controller/viewer/viewer_handlers.h"

namespace marlpdf::controller {

// Each entry pairs a member of the window's interface with a handler bound to the handle.
// Installing on a callback that already has a handler replaces it, so a member listed twice would
// keep only the later one.
void install_search_handlers(WindowCallbacks& cb, const ControllerHandle& h,
                             std::shared_ptr<FolderPicker> folder_picker) {
  // The search input (query, examples, chips, options, filters).
  using Api = ui::AppWindowApi;
  cb.install(&Api::query_edited, handle_only(h, on_query_edited));
  cb.install(&Api::submit_query, window_bound(h, on_submit_query));
  cb.install(&Api::save_search_history, window_bound(h, on_save_search_history));
  cb.install(&Api::clear_search, window_bound(h, on_clear_search));
  cb.install(&Api::apply_example_chip, window_bound(h, on_apply_example_chip));
  cb.install(&Api::edit_value_filter, window_bound(h, on_edit_value_filter));
  cb.install(&Api::toggle_query_term, window_bound(h, on_toggle_query_term));
  cb.install(&Api::toggle_exact_words, handle_only(h, on_toggle_exact_words));
  cb.install(&Api::toggle_match_case, handle_only(h, on_toggle_match_case));
  cb.install(&Api::toggle_include_file_names, handle_only(h, on_toggle_include_file_names));
  cb.install(&Api::apply_refine_filters, window_bound(h, on_apply_refine_filters));
  cb.install(&Api::show_weaker_matches, handle_only(h, on_show_weaker_matches));
  // The scope and the result cards.
  cb.install(&Api::search_in_hit_pdf, window_bound(h, on_search_in_hit_pdf));
  cb.install(&Api::search_in_hit_folder, window_bound(h, on_search_in_hit_folder));
  cb.install(&Api::clear_scope, window_bound(h, on_clear_scope));
  cb.install(&Api::search_in_open_pdf, window_bound(h, on_search_in_open_pdf));
  // Written as a lambda because this handler needs the picker besides the handle. The lambda owns
  // a share of the picker, which therefore lives at least as long as the connection.
  cb.install(&Api::search_in_folder,
             [h, picker = std::move(folder_picker)] { on_search_in_folder(h, picker); });
  cb.install(&Api::open_page_hit, window_bound(h, on_open_page_hit));
  cb.install(&Api::step_match, window_bound(h, on_step_match));
  cb.install(&Api::expand_card, window_bound(h, on_expand_card));
  cb.install(&Api::toggle_file_locations, window_bound(h, on_toggle_file_locations));
}

void register_window_callbacks(WindowCallbacks& cb, const ControllerHandle& h,
                               const QPointer<QQuickWindow>& window,
                               std::function<bool()> has_tray,
                               const std::shared_ptr<FolderPicker>& folder_picker) {
  // The picker is copied here, not moved, since the settings page needs it again further down.
  install_search_handlers(cb, h, folder_picker);
  install_viewer_handlers(cb, h);
  stage::install_selection_handlers(cb, h);
  // Pins, compare mode, the library lists and the clips board.
  stage::install_pin_handlers(cb, h);
  library::install_library_handlers(cb, h);
  board::install_board_handlers(cb, h, window);

  // The notices, the maker's pages and the update buttons.
  install_notice_handlers(cb, h);

  // The first-run card.
  cb.install(&ui::AppWindowApi::toggle_candidate_folder,
             window_bound(h, on_toggle_candidate_folder));
  cb.install(&ui::AppWindowApi::start_indexing, window_bound(h, on_start_indexing));
  // The settings page, its folder lists and the settings switches.
  install_settings_toggle_handlers(cb, h);
  install_settings_page_handlers(cb, h, folder_picker);

  // The window's close request.
  cb.install(&ui::AppWindowApi::close_requested,
             [h, window, has_tray = std::move(has_tray)] {
               // The tray is asked for at every close, not at registration: it is created only
               // after the first frame, so an answer taken earlier would be no for good. An empty
               // function counts as no tray.
               on_close_window(h, window, has_tray && has_tray());
             });
}

// Staying open takes both conditions. With keep_in_tray on and a tray present, the function
// returns with the loop running; with keep_in_tray on but no tray, or with the setting off, it
// goes on to quit.
void on_close_window(const ControllerHandle& h, const QPointer<QQuickWindow>& window,
                     bool has_tray) {
  // The pointer is null once the window has been destroyed; the choice between tray and quit is
  // still made then.
  if (!window.isNull()) window->hide();
  // Read at the time of the close, so a switch changed during the session counts without
  // registering the handlers again.
  const bool keep_in_tray = read_current_settings(h).keep_in_tray;
  // Without a tray a hidden window could never come back.
  if (keep_in_tray && has_tray) {
    // With the window hidden, the worker that serves interactive requests is recycled right away
    // instead of waiting for the idle timer.
    recycle_interactive_worker_task(h);
    return;
  }
  on_tray_quit();
}

}  // namespace marlpdf::controller
