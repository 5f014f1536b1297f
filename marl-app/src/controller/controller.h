#pragma once

// The controller of the desktop application: what the GUI start hands over
// to it (the main window, the tray icon or none) and the timers and handlers
// that live as long as it does. Everything here runs on the UI thread.
//
// Built so far: the window's close handler, the tray's two handlers and the
// second-launch poll. The engine (index, workers, indexer) joins behind the
// same entry.

#include <QPointer>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "appdata/app_dirs.h"
#include "ui/api/tray_icon.h"

class QQuickWindow;
class QTimer;

namespace marl_core::indexer {
struct Indexer;
}

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {

inline constexpr int kSecondLaunchPollMs = 250;

struct Controller {
  Controller();
  // Stops the timers and removes the tray icon.
  ~Controller();
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  marl_core::appdata::AppDirs dirs;
  QPointer<ui::AppWindowApi> api;      // the main window's interface object
  QPointer<QQuickWindow> window;       // the main window
  std::unique_ptr<ui::TrayIcon> tray;  // none when the platform has no tray
  std::unique_ptr<QTimer> second_launch_poll;
  // The receiver of the controller's connections to the window, so that
  // they end with the controller.
  std::unique_ptr<QObject> receiver;
  // settings.json's keep_in_tray, read once at start.
  bool keep_in_tray = true;
  // None until the engine is wired in; the GUI's stop asks it to end.
  std::shared_ptr<marl_core::indexer::Indexer> indexer;
};

// Builds the controller around the shown-to-be main window: reads the
// settings, connects the window's close request to on_close_window and
// starts the second-launch poll. `tray` was created and connected by the GUI
// start (none without a system tray). UI thread.
std::expected<std::unique_ptr<Controller>, std::string> start_controller(
    ui::AppWindowApi& api, QQuickWindow& window, std::unique_ptr<ui::TrayIcon> tray,
    const marl_core::appdata::AppDirs& dirs);

// The main window's close request, after the window has hidden itself: with a
// tray and keep_in_tray on the application keeps running in the tray;
// otherwise (keep_in_tray off, or no tray to come back through) the event
// loop is asked to quit.
void on_close_window(const Controller& controller);

// The tray's "Open MarlPdf" and a click on the icon: raises the main window
// while it exists.
void on_tray_open(const QPointer<QQuickWindow>& window);

// The tray's "Quit MarlPdf" (also SIGTERM, SIGINT, SIGHUP): asks the event
// loop to quit once it runs; nothing without an application object.
void on_tray_quit();

// One second-launch poll: claims a request, and when it holds valid text and
// the window still exists logs "second launch: showing the window", raises
// the window and, for a text that is not only white space, runs it as a
// search through search_everywhere.
void poll_second_launch_request(const std::filesystem::path& data_folder,
                                const QPointer<ui::AppWindowApi>& api,
                                const QPointer<QQuickWindow>& window);

// The GUI stop's request to the indexer: both stop flags and one wake-up,
// without waiting. Nothing while no indexer runs.
void request_indexer_stop(Controller& controller);

}  // namespace marlpdf::controller
