/*
 * Toasts are queued for the window's thread through a WindowRef, which the handle overload builds
 * first.
 */
#include "controller/core/toasts.h"

#include "ui/api/app_window_api.h"

namespace marlpdf::controller {

WindowRef window_ref(const ControllerHandle& h) { return WindowRef{h.ui_thread, h.window}; }

void post_toast(const WindowRef& window, std::string text) {
  ui::post_to_window(window.window, [ui_thread = window.ui_thread,
                                     text = QString::fromStdString(text)](ui::AppWindowApi& w) {
    if (std::this_thread::get_id() == ui_thread) w.show_toast(text);
  });
}

void post_toast(const ControllerHandle& h, std::string text) {
  post_toast(window_ref(h), std::move(text));
}

int active_viewer_side(const ui::AppWindowApi& window) {
  // Compare mode is tested too, so an active_side of 1 outside it still gives 0.
  return window.compare_mode() && window.active_side() == 1 ? 1 : 0;
}

}  // namespace marlpdf::controller
