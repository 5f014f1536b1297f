#pragma once

// The top of controller/, above the concern folders: the one registration
// of the window's callbacks (callbacks.h), the controller and its loops
// (this header), the start's pass over the window (startup_checks.h), and
// the GUI's start and stop (run_gui.h, with gui_application.h,
// single_instance.h, quit_signals.h, query_options.h). Nothing below
// includes these headers.
//
// The controller of the desktop application: built once by start_controller
// on the UI thread, between the main window's creation and its first show,
// and dropped by the GUI stop after the event loop has ended.
//
// It owns the engine stack (index connections, workers, indexer), the
// ControllerHandle that every handler and task holds a copy of, the
// handlers on the window's callbacks, the two repeating timers (second
// launch 250 ms, idle recycling 30 s) and the long loops. Dropping it stops
// the timers and the handlers, stops the indexer (its running worker
// request is ended, so quitting never waits for a long extraction), closes
// the loops' channels and joins them, and shuts the task pool down; the
// engine goes when the last handle copy does.

#include <QPointer>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app_services.h"
#include "appdata/app_dirs.h"
#include "controller/core/handle.h"
#include "controller/core/window_callbacks.h"
#include "controller/startup_checks.h"
#include "ui/api/tray_icon.h"

class QQuickWindow;
class QTimer;

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {

class FolderPicker;

inline constexpr int kSecondLaunchPollMs = 250;
inline constexpr int kIdleTimerMs = 30'000;

struct Controller {
  Controller();
  ~Controller();
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  QPointer<ui::AppWindowApi> api;      // the main window's interface object
  QPointer<QQuickWindow> window;       // the main window
  std::unique_ptr<ui::TrayIcon> tray;  // none without a system tray, or before add_tray
  ControllerHandle handle;
  std::unique_ptr<QTimer> second_launch_timer;
  std::unique_ptr<QTimer> idle_timer;
  // The handlers on the window's callbacks.
  std::unique_ptr<WindowCallbacks> callbacks;
  // The engine stack; the handle's parts share its ownership, so it goes
  // (in its own orderly shutdown) with the last handle copy.
  std::shared_ptr<AppServices> services;
  // The indexer's events, read by the status loop.
  std::shared_ptr<marl_core::indexer::EventChannel> events;
  // The long loops (status, refresh, search); joined by the drop after
  // their channels are closed.
  std::vector<std::jthread> loops;
  // Answers "Add folder" and "Skip a folder".
  std::shared_ptr<FolderPicker> folder_picker;
  // The index as the start found it, read off the UI thread.
  StartupIndexReads startup_reads;
  // Whether the start checks for an update (a completed first run and the
  // setting on), and whether the start's background work has begun.
  bool update_check_due = false;
  bool background_work_started = false;
  // Holds the wait for the window's first frame; going with the controller,
  // it ends the wait.
  std::unique_ptr<QObject> first_frame_wait;
  // The handle the engine's damage handler reaches, through a weak
  // reference: the engine does not keep the controller's state alive.
  std::shared_ptr<const ControllerHandle> damage_handle;
};

// What start_controller may be given besides the window.
struct ControllerOptions {
  // The program the worker processes run; empty: this executable.
  std::filesystem::path worker_exe;
  // The viewer's render work; none: the default, which renders nothing.
  std::shared_ptr<ViewerTasks> viewer_tasks;
  // Opens the read-only connections (a test makes one fail); none: the
  // engine's own.
  std::function<marl_core::db::DbResult<marl_core::db::Connection>(const std::filesystem::path&)>
      open_reader;
  // Answers "Add folder" and "Skip a folder" (a test scripts it); none: the
  // desktop's folder dialog.
  std::shared_ptr<FolderPicker> folder_picker;
};

// Builds the controller for the main window about to be shown: the engine
// (index, workers, indexer), the handle, the pins and library, the timers,
// the start-up checks, the window's handlers and lists, the loops, and the
// start's background work (start_background_work). `tray`, when given, was
// created and connected by the caller; the GUI start gives none and adds the
// tray after the window's first frame (add_tray). The application
// folders are resolved here, from the environment. The error is the message
// of the failing step ("no platform config directory" without per-user
// folders); everything built so far is released then, and no worker process
// is left. UI thread.
std::expected<std::unique_ptr<Controller>, std::string> start_controller(
    ui::AppWindowApi& api, QQuickWindow& window, std::unique_ptr<ui::TrayIcon> tray,
    ControllerOptions options = {});

// The part of start_controller that needs no window, begun while the window
// loads: the folders and settings, the desktop's colour scheme asked on the
// pool (a System theme only), and the engine opened on a thread of its own
// with the start's reads of the index and the library. Dropped unfinished,
// it waits for the engine's thread and releases what it opened.
struct ControllerEarlyStart;
struct ControllerStartDeleter {
  void operator()(ControllerEarlyStart* start) const;
};
using BegunControllerStart = std::unique_ptr<ControllerEarlyStart, ControllerStartDeleter>;

// The error is "no platform config directory" without per-user folders.
// UI thread.
std::expected<BegunControllerStart, std::string> begin_controller_start(
    ControllerOptions options = {});

// Write the window's values that come from the settings into `api`, for a
// window whose objects are made afterwards (show_start_settings and
// show_start_theme in startup_checks.h); finish_controller_start writes what
// was not written. The theme waits for the desktop's colour scheme with a
// System theme. UI thread, the thread that began the start.
void show_start_settings(ui::AppWindowApi& api, ControllerEarlyStart& begun);
void show_start_theme(ui::AppWindowApi& api, ControllerEarlyStart& begun);

// The rest of start_controller, as above, once the window exists, but for
// the background work: waits for the engine (the error is the failing
// step's message) and the colour scheme. UI thread, the thread that began
// the start.
std::expected<std::unique_ptr<Controller>, std::string> finish_controller_start(
    ui::AppWindowApi& api, QQuickWindow& window, std::unique_ptr<ui::TrayIcon> tray,
    BegunControllerStart begun);

// The start's work in the background: the update check when it is due, the
// indexer's main loop with its first full scan, and the embedder's warm-up.
// Once per controller; later calls do nothing. UI thread.
void start_background_work(Controller& controller);

// Makes the tray icon and connects it ("Open MarlPdf" raises the main
// window, "Quit MarlPdf" quits); from then on closing the window keeps the
// application in the tray when the settings ask for it. Without a system
// tray it logs "tray unavailable: ..." and the controller stays without one.
// Does nothing when the controller has a tray. UI thread.
void add_tray(Controller& controller);

// The GUI start's last steps, once the main window has drawn its first
// frame, so that they do not compete with drawing it, or after `latest`
// when no frame comes (a window the desktop does not expose): the tray
// (add_tray), start_background_work, then `last_step` when given. UI
// thread, before the window is shown.
void finish_start_after_first_frame(Controller& controller, std::chrono::milliseconds latest,
                                    std::function<void()> last_step = {});

// The tray's "Open MarlPdf" and a click on the icon: raises the main window
// while it exists.
void on_tray_open(const QPointer<QQuickWindow>& window);

// One second-launch poll: claims a request, and when it holds valid text and
// the window still exists logs "second launch: showing the window", raises
// the window and, for a text that is not only white space, runs it as a
// search through search_everywhere.
void poll_second_launch_request(const std::filesystem::path& data_folder,
                                const QPointer<ui::AppWindowApi>& api,
                                const QPointer<QQuickWindow>& window);

// The GUI stop's request to the indexer: both stop flags and one wake-up,
// without waiting.
void request_indexer_stop(Controller& controller);

}  // namespace marlpdf::controller
