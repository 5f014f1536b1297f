#include "controller/run_gui.h"

#include <QtQml/qqmlextensionplugin.h>
#include <fmt/format.h>

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include "appdata/app_dirs.h"
#include "clipboard/clipboard.h"
#include "controller/controller.h"
#include "controller/core/gui_application.h"
#include "controller/core/ui_post.h"
#include "controller/query_options.h"
#include "controller/quit_signals.h"
#include "controller/settings/folder_picker.h"
#include "controller/single_instance.h"
#include "controller/start_fonts.h"
#include "controller/updates/update_threads.h"
#include "launcher.h"
#include "log_setup.h"
#include "mem/large_buffers.h"
#include "runtime/logging.h"
#include "ui/api/app_window_api.h"
#include "ui/api/tray_icon.h"
#include "ui/app_icon.h"
#include "ui/embedded_fonts.h"
#include "ui/main_window.h"
#include "ui/scene_graph_backend.h"
#include "ui/window_fonts.h"
#include "update/apply_update.h"
#include "update/update_install.h"

Q_IMPORT_QML_PLUGIN(MarlPdf_UiPlugin)

namespace marlpdf::controller {
namespace {

namespace fs = std::filesystem;
namespace appdata = marl_core::appdata;

constexpr std::string_view kLogTarget = "marlpdf::controller";
// When the window draws no first frame (the desktop does not expose it),
// the tray and the start's background work come after this long anyway.
constexpr std::chrono::milliseconds kBackgroundWorkLatestStart{1000};

std::unexpected<std::string> fail(const QString& message) {
  return std::unexpected(message.toStdString());
}

// The start from the main window on, the event loop, and the stop up to the
// lock: everything that needs the application object. The caller releases
// the lock afterwards, as the stop's last step.
std::expected<void, std::string> run_window(GuiApplication& app, const appdata::AppDirs& dirs,
                                            const std::optional<std::string>& query,
                                            const GuiHooks& hooks) {
  auto log = marl_core::runtime::logger_for(kLogTarget);

  // Main window: the platform, the fonts, the QML engine and the window.
  auto made = app.ensure();
  if (!made) return std::unexpected(made.error());
  QApplication::setQuitOnLastWindowClosed(false);
  // From here a session's end (SIGTERM) or Ctrl+C stops like the tray's
  // Quit, once the loop runs.
  auto quit_signals = QuitSignals::install([] { on_tray_quit(); });
  if (!quit_signals) return std::unexpected(quit_signals.error());
  // The controller's start that needs no window (settings, the desktop's
  // colour scheme, the engine on its own thread) runs while the window loads.
  ControllerOptions options;
  options.worker_exe = hooks.worker_exe;
  auto begun = begin_controller_start(std::move(options));
  if (!begun) return std::unexpected(begun.error());
  // The engine's loader thread reads the window's components while this
  // thread asks the X server how the window can be drawn (settled before
  // the window exists), registers the fonts and writes the settings'
  // values; the window's objects are made after that, with the theme
  // written last (a System theme waits for the desktop's answer, asked
  // since the start began), so that the window is made once, as its first
  // frame shows it. This thread stays free to answer the loader, which
  // hands some of a module's set-up to it: the tray comes after the first
  // frame.
  auto api = std::make_unique<ui::AppWindowApi>();
  auto loading = ui::begin_main_window_load(*api);
  if (ui::choose_scene_graph_backend())
    log->info("drawing with the software scene graph: this display has no direct rendering");
  if (auto fonts = ui::register_embedded_fonts(); !fonts) return fail(fonts.error());
  show_start_settings(*api, **begun);
  // The fonts of the last start's first frame, and the window's icon (its
  // files are decoded as they are added), are made ready while the reading
  // goes on: the UI thread would only wait for it.
  const QByteArray start_fonts = read_start_fonts(dirs);
  ui::warm_up_fonts(ui::decode_fonts(start_fonts));
  (void)ui::app_icon();

  auto main_window =
      ui::finish_main_window_load(std::move(loading), [&] { show_start_theme(*api, **begun); });
  if (!main_window) return fail(main_window.error());
  QPointer<QQuickWindow> window = main_window->window;

  auto controller = finish_controller_start(*api, *window, nullptr, std::move(*begun));
  if (!controller) return std::unexpected(controller.error());

  // The tray, the indexer's first scan, the update check and the
  // embedder's warm-up come once the first frame is on screen, so that they
  // do not compete with drawing it; that frame's fonts are then kept for the
  // next start, and the heaps grow by the allocator's own step again.
  finish_start_after_first_frame(**controller, kBackgroundWorkLatestStart,
                                 [&c = **controller, window, start_fonts] {
                                   if (window) keep_start_fonts(*window, start_fonts, c.handle);
                                   (void)marl_core::mem::grow_heaps_in_steps_of(
                                       marl_core::mem::kDefaultHeapStep);
                                 });
  window->show();
  if (query) api->search_everywhere(QString::fromStdString(*query));

  if (hooks.window_shown) hooks.window_shown(**controller);
  const int status = QApplication::exec();
  ui::mark_event_loop_ended();
  quit_signals->reset();
  if (status != 0)
    return std::unexpected(fmt::format("the event loop ended with status {}", status));

  clipboard::reset_clipboard();
  request_indexer_stop(**controller);
  // The update threads end (a download is stopped, its partial staging
  // folder removed) or finish staging before the stop looks for an update:
  // only a whole staged update is applied, and no thread outlives the run.
  stop_update_threads();
  // The lock is still held: the new executable waits for it in its lock step.
  if (auto pending = marl_core::update::pending_update())
    marl_core::update::finish_pending_update(*pending, kLogTarget);
  controller->reset();
  main_window->engine.reset();
  api.reset();
  app.reset();
  return {};
}

}  // namespace

std::expected<void, std::string> run_gui(std::span<const std::string> args, const GuiHooks& hooks) {
  // Page images are freed as the render cache lets them go; their memory
  // must go back with them.
  marl_core::mem::return_large_blocks_when_freed();
  // The start's many small blocks grow the heaps in a few large steps, up to
  // the first frame (run_window's last step sets the allocator's own back).
  (void)marl_core::mem::grow_heaps_in_steps_of(marl_core::mem::kStartHeapStep);
  auto dirs = appdata::resolve_app_dirs();
  if (!dirs) return std::unexpected(std::string("no platform config directory"));
  const bool wait_for_exit = std::ranges::find(args, "--wait-for-exit") != args.end();
  const bool session_bus = do_without_a_missing_session_bus();

  GuiApplication app(args.empty() ? std::string("marlpdf") : args.front());
  const auto query = parse_query_options(args, [&]() -> std::optional<std::string> {
    // Without a display there is no clipboard to read: the query is none,
    // as for any clipboard that cannot be read. A window already running
    // still takes the launch; a first start fails where the window is made.
    if (!app.ensure()) return std::nullopt;
    auto text = clipboard::read_clipboard_text();
    return text ? std::optional<std::string>(std::move(*text)) : std::nullopt;
  });

  if (auto prepared = appdata::prepare_app_dirs(*dirs); !prepared)
    return std::unexpected(prepared.error().message);
  keep_toolkit_settings_in(dirs->config);

  // The lock and the request live beside the index: every process that
  // would open this index meets this lock.
  const fs::path& data = dirs->data_local;
  if (wait_for_exit) appdata::wait_for_runtime_folder_lock_of_earlier_builds();
  auto lock = acquire_instance_lock(data, wait_for_exit);
  if (!lock) return std::unexpected(lock.error());
  if (!lock->locked) {
    auto written = write_second_launch_request(data, query);
    lock->file.reset();
    if (!written) return std::unexpected(written.error());
    clipboard::reset_clipboard();
    // A holder that never takes the request would leave the user with no
    // window and no word.
    return await_request_taken(data, hooks.second_launch_wait);
  }

  remove_stale_request(data);
  // Ready by the time the window's first text is laid out.
  ui::warm_up_font_configuration();
  logs::init_gui_logging();
  if (!session_bus) {
    marl_core::runtime::logger_for(kLogTarget)
        ->info("no session bus: the desktop portal's colour scheme and file chooser, the tray's "
               "status notifier and the accessibility bus are not used");
  }
  marl_core::update::remove_update_leftovers();
  std::jthread launcher = launcher::start_launcher_thread();

  auto result = run_window(app, *dirs, query, hooks);
  // A start that failed before the fonts were registered has not waited
  // for the font configuration yet; nothing of the run goes on after it.
  ui::wait_for_font_configuration();
  app.reset();
  // Nothing can be posted without the application object; a later run in
  // this process posts to its own window.
  ui::clear_event_loop_ended();
  // Released last: a relaunched executable waiting for it starts only now.
  *lock = InstanceLock{};
  // Joined, not left running: a thread that logs while the process's static
  // objects are destroyed can crash the exit.
  if (launcher.joinable()) launcher.join();
  return result;
}

}  // namespace marlpdf::controller
