#include "controller/callbacks.h"

#include <QQuickWindow>

#include "controller/controller.h"
#include "controller/idle_recycle.h"
#include "controller/settings_apply.h"

namespace marlpdf::controller {

void register_window_callbacks(Controller& c) {
  WindowCallbacks& cb = *c.callbacks;
  const ControllerHandle& h = c.handle;

  // The window's close request.
  cb.install(&ui::AppWindowApi::close_requested,
             [h, window = c.window, has_tray = c.tray != nullptr] {
               on_close_window(h, window, has_tray);
             });
}

void on_close_window(const ControllerHandle& h, const QPointer<QQuickWindow>& window,
                     bool has_tray) {
  if (!window.isNull()) window->hide();
  const bool keep_in_tray = read_current_settings(h).keep_in_tray;
  // Without a tray a hidden window could never come back.
  if (keep_in_tray && has_tray) {
    recycle_interactive_worker_task(h);
    return;
  }
  on_tray_quit();
}

}  // namespace marlpdf::controller
