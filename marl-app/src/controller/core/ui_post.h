#pragma once

// Work handed to the UI thread from the controller's threads, and the
// request that ends the event loop.

#include <functional>

#include "controller/core/handle.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {

// Runs fn(window) later on the UI thread. Dropped unrun when the window is
// gone or the event loop has ended, and when the closure finds itself on
// another thread than the handle's UI thread. Any thread.
void post_on_ui(const ControllerHandle& h, std::function<void(ui::AppWindowApi&)> fn);

// The tray's "Quit MarlPdf" (also SIGTERM, SIGINT, SIGHUP): asks the event
// loop to quit once it runs; nothing without an application object.
void on_tray_quit();

}  // namespace marlpdf::controller
