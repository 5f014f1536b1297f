#include "controller/controller.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTimer>

#include "appdata/settings.h"
#include "controller/raise_window.h"
#include "controller/single_instance.h"
#include "indexer/indexer.h"
#include "runtime/logging.h"
#include "ui/api/app_window_api.h"
#include "ui/api/tray_icon.h"

namespace marlpdf::controller {

Controller::Controller() = default;

Controller::~Controller() {
  if (second_launch_poll) second_launch_poll->stop();
  tray.reset();
}

std::expected<std::unique_ptr<Controller>, std::string> start_controller(
    ui::AppWindowApi& api, QQuickWindow& window, std::unique_ptr<ui::TrayIcon> tray,
    const marl_core::appdata::AppDirs& dirs) {
  auto controller = std::make_unique<Controller>();
  controller->dirs = dirs;
  controller->api = &api;
  controller->window = &window;
  controller->tray = std::move(tray);
  controller->keep_in_tray = marl_core::appdata::load_settings(dirs).keep_in_tray;

  controller->receiver = std::make_unique<QObject>();
  Controller* self = controller.get();
  QObject::connect(&api, &ui::AppWindowApi::close_requested, self->receiver.get(),
                   [self] { on_close_window(*self); });

  controller->second_launch_poll = std::make_unique<QTimer>();
  QObject::connect(controller->second_launch_poll.get(), &QTimer::timeout,
                   [data = dirs.data_local, api = controller->api, window = controller->window] {
                     poll_second_launch_request(data, api, window);
                   });
  controller->second_launch_poll->start(kSecondLaunchPollMs);
  return controller;
}

void on_close_window(const Controller& controller) {
  // Without a tray a hidden window could never come back.
  if (controller.keep_in_tray && controller.tray) return;
  on_tray_quit();
}

void on_tray_open(const QPointer<QQuickWindow>& window) { raise_main_window(window.data()); }

void on_tray_quit() {
  // Queued, so that a request made before the loop runs is served once it
  // does; exit(0) rather than quit(), which would first send every window a
  // close request of its own.
  if (auto* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void poll_second_launch_request(const std::filesystem::path& data_folder,
                                const QPointer<ui::AppWindowApi>& api,
                                const QPointer<QQuickWindow>& window) {
  auto text = claim_second_launch_request(data_folder);
  if (!text || api.isNull() || window.isNull()) return;
  marl_core::runtime::logger_for("marlpdf::controller")->info("second launch: showing the window");
  raise_main_window(window.data());
  // The request is normalised by the second launch; trimming again only
  // guards against a request written by other means.
  const QString query = QString::fromStdString(*text).trimmed();
  if (!query.isEmpty()) api->search_everywhere(query);
}

void request_indexer_stop(Controller& controller) {
  if (controller.indexer) controller.indexer->request_stop();
}

}  // namespace marlpdf::controller
