#pragma once

// The desktop mode: one straight start on the process's main thread (which
// becomes the UI thread), the event loop, and one straight stop.
//
// Start: application folders, options, the data folder, the instance lock (a
// second launch hands its search to the running instance and leaves), the
// stale request, logging, update leftovers, the launcher thread, the main
// window, the tray, the controller, the window shown, the command line's
// search. Stop, once the loop was asked to quit (tray Quit, closing the
// window without keep_in_tray, a finished update, SIGTERM/SIGINT/SIGHUP):
// clipboard dropped, indexer asked to stop, a staged update applied and the
// new executable started, controller and window dropped, the lock released
// last, then the launcher thread joined.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "controller/single_instance.h"

namespace marlpdf::controller {

struct Controller;

// Seams for tests and benchmarks that run the GUI in their own process.
struct GuiHooks {
  // Runs on the UI thread once the main window is shown and the command
  // line's search has run, right before the event loop starts. The
  // controller lives until the loop has ended.
  std::function<void(Controller&)> window_shown;
  // The program the worker processes run; empty: this executable (a test
  // process names build/marlpdf).
  std::filesystem::path worker_exe;
  // How long a second launch waits for the running instance to take its
  // request.
  std::chrono::milliseconds second_launch_wait = kRequestAnswerWait;
};

// Runs the desktop application over the whole command line (element 0
// included). Success is exit status 0; an error ends the start (exit status
// 1 with its "Error: " line) after everything taken was released. Creates
// and destroys the process's QApplication: call it at most once at a time,
// on the main thread.
std::expected<void, std::string> run_gui(std::span<const std::string> args,
                                         const GuiHooks& hooks = {});

}  // namespace marlpdf::controller
