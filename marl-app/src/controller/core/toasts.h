#pragma once

// Toasts from any thread, and the viewer side in use.

#include <QPointer>
#include <string>
#include <thread>

#include "controller/core/handle.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {

// What a thread nobody joins keeps of the controller: enough to post to the
// window, nothing that keeps the engine alive.
struct WindowRef {
  std::thread::id ui_thread;
  QPointer<ui::AppWindowApi> window;
};
WindowRef window_ref(const ControllerHandle& h);

// Shows `text` in the window's status bubble (toast_text, then toast_serial
// + 1), later, on the UI thread. Any thread; the text is dropped without a
// word when the window is gone or the event loop has ended.
void post_toast(const WindowRef& window, std::string text);
void post_toast(const ControllerHandle& h, std::string text);

// The viewer side in use: 1 in compare mode with the compare side active,
// else 0.
int active_viewer_side(const ui::AppWindowApi& window);

}  // namespace marlpdf::controller
