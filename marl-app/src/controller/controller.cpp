#include "controller/controller.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTimer>
#include <future>
#include <memory>

#include "appdata/desktop_integration.h"
#include "appdata/json_file.h"
#include "appdata/settings.h"
#include "appdata/user_files.h"
#include "controller/callbacks.h"
#include "controller/core/idle_recycle.h"
#include "controller/core/raise_window.h"
#include "controller/core/toasts.h"
#include "controller/core/ui_post.h"
#include "controller/indexing/index_counts.h"
#include "controller/indexing/index_reset.h"
#include "controller/indexing/refresh_loop.h"
#include "controller/indexing/status_pump.h"
#include "controller/library/library.h"
#include "controller/library/pin_list.h"
#include "controller/search/search_loop.h"
#include "controller/search/search_memory.h"
#include "controller/search/search_run.h"
#include "controller/settings/folders.h"
#include "controller/settings/settings_apply.h"
#include "controller/single_instance.h"
#include "controller/startup_checks.h"
#include "controller/updates/update_status.h"
#include "controller/viewer/viewer_open.h"
#include "controller/viewer/viewer_render.h"
#include "indexer/indexer.h"
#include "indexer/pass_cycles.h"
#include "indexer/roots.h"
#include "mem/process_memory.h"
#include "runtime/logging.h"
#include "ui/api/app_window_api.h"
#include "ui/api/tray_icon.h"
#include "ui/app_icon.h"

namespace marlpdf::controller {

namespace appdata = marl_core::appdata;
namespace idx = marl_core::indexer;

namespace {

struct OpenedEngine {
  std::shared_ptr<AppServices> services;
  std::vector<PinRecord> pins;  // the stored pins still in the index
  StartupIndexReads reads;
};

// Starts the engine and reads what the window shows from the index at
// start; the first folder lists go to the indexer (it compares them with
// what it has). Any thread; the indexer's loop does not run yet. The error
// is the failing step's message, with everything built so far released.
std::expected<OpenedEngine, std::string> open_engine(AppServicesConfig config,
                                                     const appdata::AppDirs& dirs,
                                                     const appdata::AppSettings& settings) {
  auto started = AppServices::start(std::move(config));
  if (!started) return std::unexpected(std::move(started.error().message));
  OpenedEngine opened;
  opened.services = std::move(*started);
  idx::set_index_roots(opened.services->indexer(), settings);
  opened.reads = read_startup_index(opened.services->writer());
  opened.pins = stage::load_pins_at_start(dirs, opened.services->search_db());
  return opened;
}

// The controller's long loops: they read the indexer's events and the
// search triggers on threads of their own (Controller::loops), until the
// controller's drop closes their channels. Started on the UI thread, once,
// from start_controller. Each loop holds a handle copy and its channels. The controller's drop
// closes the event channel (the pump ends and closes the pokes, which ends
// the refresh loop) and the trigger channel (the search loop ends).
void start_controller_loops(Controller& controller) {
  const ControllerHandle& h = controller.handle;
  auto pokes = std::make_shared<PokeChannel>();
  controller.loops.emplace_back([h, pokes] {
    run_refresh_loop(*pokes, [&h] {
      update_status_counts(h);
      send_search_trigger(h, kTriggerRefresh);
    });
  });
  controller.loops.emplace_back(
      [h, events = controller.events, pokes] { run_status_pump(*events, h, *pokes); });
  controller.loops.emplace_back([h] {
    run_search_loop(
        *h.search_trigger, [&h](std::uint8_t level) { run_search(h, level); },
        [&h] { give_back_search_memory(h); });
  });
}

}  // namespace

Controller::Controller() = default;

Controller::~Controller() {
  damage_handle.reset();
  first_frame_wait.reset();
  second_launch_timer.reset();
  idle_timer.reset();
  callbacks.reset();
  if (services) services->stop_main_task();
  if (handle.search_trigger) handle.search_trigger->close();
  if (events) events->close();
  loops.clear();  // each jthread joins
  if (handle.runtime) handle.runtime->shutdown();
  tray.reset();
}

struct ControllerEarlyStart {
  std::shared_ptr<TaskRuntime> runtime;
  appdata::AppDirs dirs;
  appdata::AppSettings settings;
  ControllerOptions options;
  // A failed write-back of the settings, reported once the window exists.
  std::optional<std::string> settings_save_error;
  std::future<std::expected<OpenedEngine, std::string>> opening;
  std::future<appdata::Library> library;
  // The window's values from the settings, and its theme, are written.
  bool settings_shown = false;
  bool theme_shown = false;
};

void ControllerStartDeleter::operator()(ControllerEarlyStart* start) const { delete start; }

void show_start_settings(ui::AppWindowApi& api, ControllerEarlyStart& begun) {
  show_start_settings(api, begun.dirs, begun.settings);
  begun.settings_shown = true;
}

void show_start_theme(ui::AppWindowApi& api, ControllerEarlyStart& begun) {
  show_start_theme(api, begun.settings);
  begun.theme_shown = true;
}

std::expected<BegunControllerStart, std::string> begin_controller_start(ControllerOptions options) {
  BegunControllerStart s(new ControllerEarlyStart);

  // Runtime and folders.
  s->runtime = std::make_shared<TaskRuntime>();
  auto dirs = appdata::resolve_app_dirs();
  if (!dirs) return std::unexpected(std::string("no platform config directory"));
  s->dirs = *dirs;

  // Settings: search by meaning is switched on once for every user. A
  // failed write-back does not stop the start (it is made again at the next
  // start), but later changes would fail the same way: say so.
  s->settings = appdata::load_settings(s->dirs);
  // A folder written several ways in the file is one folder: listed, kept
  // and removed once.
  s->settings.roots = marl_core::indexer::one_entry_per_folder(s->settings.roots);
  s->settings.exclude_roots = marl_core::indexer::one_entry_per_folder(s->settings.exclude_roots);
  if (!s->settings.semantic_default_applied) {
    s->settings.semantic_enabled = true;
    s->settings.semantic_default_applied = true;
    if (auto saved = appdata::save_settings(s->dirs, s->settings); !saved)
      s->settings_save_error = std::move(saved.error().message);
  }

  // The desktop's colour scheme may be asked of other programs: a pool
  // thread asks while the window and the engine load, and the window's first
  // values wait for its answer (a System theme only).
  if (s->settings.theme == appdata::Theme::System)
    s->runtime->spawn([] { appdata::detect_dark_app_theme(); });

  // The engine: index, workers, indexer, read-only connections, opened on a
  // thread of its own with the start's reads of the index, so that the UI
  // thread does no database work.
  AppServicesConfig config;
  config.db_path = appdata::index_db_path(s->dirs);
  config.models_dir = appdata::models_dir(s->dirs);
  config.settings = s->settings;
  config.worker_exe = options.worker_exe;
  config.indexer_options.passes = idx::make_background_passes();
  config.open_readers = true;
  if (options.open_reader) config.open_reader = options.open_reader;
  s->opening = std::async(std::launch::async, [config = std::move(config), dirs = s->dirs,
                                               settings = s->settings]() mutable {
    return open_engine(std::move(config), dirs, settings);
  });
  s->library =
      std::async(std::launch::async, [dirs = s->dirs] { return appdata::load_library(dirs); });
  s->options = std::move(options);
  return s;
}

std::expected<std::unique_ptr<Controller>, std::string> start_controller(
    ui::AppWindowApi& api, QQuickWindow& window, std::unique_ptr<ui::TrayIcon> tray,
    ControllerOptions options) {
  auto begun = begin_controller_start(std::move(options));
  if (!begun) return std::unexpected(std::move(begun.error()));
  auto controller = finish_controller_start(api, window, std::move(tray), std::move(*begun));
  if (controller) start_background_work(**controller);
  return controller;
}

std::expected<std::unique_ptr<Controller>, std::string> finish_controller_start(
    ui::AppWindowApi& api, QQuickWindow& window, std::unique_ptr<ui::TrayIcon> tray,
    BegunControllerStart begun) {
  auto c = std::make_unique<Controller>();
  c->api = &api;
  c->window = &window;
  c->tray = std::move(tray);
  ControllerHandle& h = c->handle;
  h.runtime = begun->runtime;
  h.dirs = std::make_shared<const appdata::AppDirs>(begun->dirs);
  const appdata::AppDirs* dirs = h.dirs.get();
  const appdata::AppSettings settings = begun->settings;
  const bool settings_shown = begun->settings_shown;
  const bool theme_shown = begun->theme_shown;
  ControllerOptions options = std::move(begun->options);
  if (begun->settings_save_error)
    report_settings_save_failure(WindowRef{std::this_thread::get_id(), &api},
                                 *begun->settings_save_error);

  // The window is not usable before the index is open (created or upgraded
  // before anything reads it), so the start waits for it here, asleep.
  h.library = std::make_shared<Locked<appdata::Library>>(begun->library.get());
  auto opened = begun->opening.get();
  begun.reset();
  if (!opened) return std::unexpected(std::move(opened.error()));
  c->services = std::move(opened->services);
  c->events = c->services->event_channel();
  c->startup_reads = opened->reads;
  share_engine_parts(h, c->services);

  h.search_trigger = std::make_shared<TriggerChannel>();
  h.running_generation = std::make_shared<std::atomic<std::uint64_t>>(0);
  h.search_interrupt = std::make_shared<const SearchInterrupt>(h.search_db, h.running_generation);

  h.saved_pins->with([&](std::vector<PinRecord>& saved) { saved = opened->pins; });
  h.pins = std::make_shared<Locked<std::vector<PinRecord>>>(std::move(opened->pins));

  h.ui_thread = std::this_thread::get_id();
  h.window = &api;
  h.apply_lock = std::make_shared<std::mutex>();
  SearchState search;
  search.limit = std::max<std::uint64_t>(settings.max_results, 1);
  search.match_file_names = settings.match_filename;
  search.case_sensitive = settings.case_sensitive;
  search.exact_words = settings.exact_words;
  search.search_profile = settings.search_profile;
  h.search = std::make_shared<Locked<SearchState>>(std::move(search));
  h.viewer = std::make_shared<Locked<ViewerState>>();
  h.side_requests = std::make_shared<SideRequests>();
  h.roots_changed = std::make_shared<std::atomic<bool>>(false);
  h.chunk_index = std::make_shared<Locked<marl_core::query::ChunkIndex>>();
  h.chunk_refresh_running = std::make_shared<std::atomic<bool>>(false);
  h.query_vector_cache = std::make_shared<Locked<std::optional<QueryEmbeddingCache>>>();
  h.rerank_cache = std::make_shared<Locked<std::optional<RerankCache>>>();
  h.landing_cache = std::make_shared<Locked<std::optional<LandingCache>>>();
  h.viewer_tasks =
      options.viewer_tasks ? options.viewer_tasks : std::make_shared<PageRenderTasks>(QPointer<QWindow>(c->window.data()));

  // Timers.
  c->second_launch_timer = std::make_unique<QTimer>();
  QObject::connect(c->second_launch_timer.get(), &QTimer::timeout,
                   [data = dirs->data_local, api = c->api, window = c->window] {
                     poll_second_launch_request(data, api, window);
                   });
  c->second_launch_timer->start(kSecondLaunchPollMs);
  c->idle_timer = std::make_unique<QTimer>();
  QObject::connect(c->idle_timer.get(), &QTimer::timeout,
                   [h, window = c->window] { recycle_idle_interactive_worker(h, window.data()); });
  c->idle_timer->start(kIdleTimerMs);

  c->folder_picker = options.folder_picker ? options.folder_picker : default_folder_picker();
  if (!settings_shown) show_start_settings(*c->api, *dirs, settings);
  if (!theme_shown) show_start_theme(*c->api, settings);
  run_startup_checks(*c->api, c->handle, c->startup_reads, settings);
  c->callbacks = std::make_unique<WindowCallbacks>(api);
  // The callbacks go with the controller, so the pointer outlives them.
  register_window_callbacks(
      *c->callbacks, c->handle, c->window, [c = c.get()] { return c->tray != nullptr; },
      c->folder_picker);
  stage::refresh_pins_model(h, api);
  library::refresh_library_model(h, api);
  // A file of the user's that the start did not read (another account's, or
  // in a folder that others may change) is said, not applied.
  for (std::string& refused : appdata::json_file::take_refused_reads())
    post_toast(WindowRef{std::this_thread::get_id(), &api}, std::move(refused));

  c->update_check_due = settings.check_updates && settings.first_run_completed;

  start_controller_loops(*c);
  // A damaged index, met now or later by any statement (the start's reads
  // included), is replaced by a fresh one and filled again.
  c->damage_handle = std::make_shared<const ControllerHandle>(h);
  c->services->on_index_damaged(
      [handle = std::weak_ptr<const ControllerHandle>(c->damage_handle)] {
        if (auto h = handle.lock()) replace_damaged_index_task(*h);
      });
  marl_core::mem::log_memory_checkpoint("ui up");
  return c;
}

void start_background_work(Controller& c) {
  if (c.background_work_started) return;
  c.background_work_started = true;
  c.first_frame_wait.reset();
  const ControllerHandle& h = c.handle;
  if (c.update_check_due) spawn_update_check_thread(h, false);
  // The indexer's loop, and the first full scan without a click.
  c.services->start_main_task();
  h.indexer->request_rescan();
  spawn_embedder_warm_up(h);
}

void add_tray(Controller& c) {
  if (c.tray) return;
  auto created = ui::TrayIcon::create(ui::app_icon());
  if (!created) {
    marl_core::runtime::logger_for("marlpdf::controller")
        ->warn("tray unavailable: {}", created.error().toStdString());
    return;
  }
  c.tray = std::move(*created);
  QObject::connect(c.tray.get(), &ui::TrayIcon::tray_open,
                   [window = c.window] { on_tray_open(window); });
  QObject::connect(c.tray.get(), &ui::TrayIcon::tray_quit, [] { on_tray_quit(); });
}

void finish_start_after_first_frame(Controller& c, std::chrono::milliseconds latest,
                                    std::function<void()> last_step) {
  auto wait = std::make_unique<QObject>();
  // From the application object's queue, not from inside a call on the
  // wait's own object, which the start drops; and only while the wait (so
  // the controller) is still there.
  auto start = [&c, wait = QPointer<QObject>(wait.get()), last_step = std::move(last_step)] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&c, wait, last_step] {
          if (!wait) return;
          add_tray(c);
          start_background_work(c);
          if (last_step) last_step();
        },
        Qt::QueuedConnection);
  };
  // Queued: a threaded render loop signals from its own thread.
  QObject::connect(c.window.data(), &QQuickWindow::frameSwapped, wait.get(), start,
                   Qt::QueuedConnection);
  QTimer::singleShot(latest, wait.get(), start);
  c.first_frame_wait = std::move(wait);
}

void on_tray_open(const QPointer<QQuickWindow>& window) { raise_main_window(window.data()); }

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
  if (controller.handle.indexer) controller.handle.indexer->request_stop();
}

}  // namespace marlpdf::controller
