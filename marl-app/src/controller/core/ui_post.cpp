#include "controller/core/ui_post.h"

#include <QCoreApplication>
#include <thread>

#include "ui/api/app_window_api.h"

namespace marlpdf::controller {

void post_on_ui(const ControllerHandle& h, std::function<void(ui::AppWindowApi&)> fn) {
  ui::post_to_window(h.window, [ui_thread = h.ui_thread, fn = std::move(fn)](ui::AppWindowApi& w) {
    if (std::this_thread::get_id() == ui_thread) fn(w);
  });
}

void on_tray_quit() {
  // Queued, so that a request made before the loop runs is served once it
  // does; exit(0) rather than quit(), which would first send every window a
  // close request of its own.
  if (auto* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

}  // namespace marlpdf::controller
