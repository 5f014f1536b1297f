// The settings page with the real controller on a temporary home (the real
// workers, build/marlpdf --worker), offscreen with the software renderer (as
// the UI tests draw):
//  - settings_opened (the handler fills the lists, then settings_open) to
//    the first frame with the page drawn, with 2 and with 100 indexed
//    folders; the page is closed and its frame drawn between rounds, out of
//    the timing; the window's first open of the page apart (first_open_ms:
//    it also reads the page's components);
//  - one press on the "Keep running in the tray" switch (a mouse click on
//    the window) until the handler returned: the settings applied and
//    settings.json written atomically, fsync included, to the disk of the
//    temporary folder; median and p95 over the rounds;
//  - process CPU over 10 s with the page open after its entrance, as a share
//    of one core, beside the same with the page closed;
//  - resident memory after 50 open/close rounds against after the first.
// A frame is forced with QQuickWindow::grabWindow().
//
//   build/bench/gui_settings_bench

#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/ui_bench_support.h"
#include "controller/controller.h"
#include "testing/app_process.h"
#include "testing/gui_home.h"
#include "ui/api/app_window_api.h"
#include "ui/main_window.h"

Q_IMPORT_QML_PLUGIN(MarlPdf_UiPlugin)

namespace {

namespace fs = std::filesystem;
using marlpdf::ui::AppWindowApi;
namespace mb = marlpdf::bench;

// The main window with the controller running on a home whose settings name
// `folders` empty folders to index; the first scan is over when it is made.
struct Running {
  Running(benchmark::State& state, int folders) {
    home.write_settings([&](auto& s) {
      s.roots.clear();
      for (int i = 0; i < folders; ++i) {
        const fs::path folder = home.path() / "folders" / ("Folder number " + std::to_string(i));
        fs::create_directories(folder);
        s.roots.push_back(folder);
      }
      s.check_updates = false;
      s.semantic_enabled = false;
    });
    auto shown = mb::show_main_window(api, QSize(1240, 800));
    if (!shown) {
      state.SkipWithError(qPrintable(shown.error()));
      return;
    }
    main = std::move(*shown);
    marlpdf::controller::ControllerOptions options;
    options.worker_exe = marl_testing::marlpdf_path();
    auto started = marlpdf::controller::start_controller(api, *main.window, nullptr, options);
    if (!started) {
      state.SkipWithError(started.error().c_str());
      return;
    }
    controller = std::move(*started);
    mb::settle(1000);
    frame();
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  ~Running() {
    // The controller goes before the window it serves.
    controller.reset();
  }

  void frame() { benchmark::DoNotOptimize(main.window->grabWindow()); }

  void open() {
    emit api.settings_opened();
    frame();
  }
  void close() {
    emit api.close_settings();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frame();
  }
  QQuickItem* page_item(const char* name) const {
    return main.window->findChild<QQuickItem*>(QString::fromLatin1(name));
  }

  marl_testing::GuiHome home;
  AppWindowApi api;
  marlpdf::ui::MainWindow main;
  std::unique_ptr<marlpdf::controller::Controller> controller;
};

void BM_SettingsOpenedToFirstFrame(benchmark::State& state) {
  Running run(state, static_cast<int>(state.range(0)));
  if (!run.controller) return;
  // The page's components are read when it first opens: the first open
  // apart, beside the later ones.
  const auto first = std::chrono::steady_clock::now();
  run.open();
  state.counters["first_open_ms"] =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - first).count();
  run.close();
  for (auto _ : state) {
    run.open();
    state.PauseTiming();
    if (run.api.indexed_folder_rows()->rowCount() != state.range(0))
      state.SkipWithError("the page shows another number of folders");
    run.close();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SettingsOpenedToFirstFrame)
    ->ArgName("folders")
    ->Arg(2)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The file system that holds `path`, as /proc/mounts names it: the mount
// point with the longest prefix of the path.
std::string file_system_of(const fs::path& path) {
  std::ifstream mounts("/proc/mounts");
  std::string device, point, type, rest, best_type = "unknown";
  std::size_t best = 0;
  const std::string full = fs::weakly_canonical(path).string();
  while (mounts >> device >> point >> type && std::getline(mounts, rest)) {
    if (full.starts_with(point) && point.size() >= best) {
      best = point.size();
      best_type = type + " (" + point + ")";
    }
  }
  return best_type;
}

void BM_SwitchPressToSettingsOnDisk(benchmark::State& state) {
  Running run(state, 2);
  if (!run.controller) return;
  run.open();
  mb::settle(600);
  auto* toggle = run.page_item("tray_switch");
  auto* view = run.page_item("scroll_view");
  if (toggle == nullptr || view == nullptr) {
    state.SkipWithError("no tray switch on the page");
    return;
  }
  // The switch into the view, then the click at its centre.
  auto* flick = qobject_cast<QQuickItem*>(view->property("contentItem").value<QObject*>());
  auto* content = qobject_cast<QQuickItem*>(flick->property("contentItem").value<QObject*>());
  const qreal end = std::max<qreal>(flick->property("contentHeight").toReal() - flick->height(), 0);
  flick->setProperty("contentY",
                     std::clamp<qreal>(toggle->mapToItem(content, QPointF(0, 0)).y() - 40, 0, end));
  mb::settle(100);
  const QPoint centre =
      toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2)).toPoint();
  const fs::path settings_file = marl_core::appdata::settings_path(run.home.dirs());

  std::vector<double> ms;
  for (auto _ : state) {
    const bool before = run.api.keep_in_tray();
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(run.main.window, Qt::LeftButton, {}, centre);
    ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    state.PauseTiming();
    if (run.api.keep_in_tray() == before ||
        marl_core::appdata::load_settings(run.home.dirs()).keep_in_tray == before)
      state.SkipWithError("the press did not reach settings.json");
    run.frame();
    state.ResumeTiming();
  }
  if (ms.empty()) return;
  state.counters["median_ms"] = mb::percentile(ms, 0.5);
  state.counters["p95_ms"] = mb::percentile(ms, 0.95);
  state.SetLabel(file_system_of(settings_file));
}
BENCHMARK(BM_SwitchPressToSettingsOnDisk)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Argument 0 leaves the page closed: the window's and the controller's own
// share, which the open page should not raise.
void BM_IdleWithThePageOpen(benchmark::State& state) {
  Running run(state, 2);
  if (!run.controller) return;
  if (state.range(0) != 0) run.open();
  mb::settle(1000);  // the entrance is over
  for (auto _ : state) {
    const double before = mb::cpu_seconds();
    mb::settle(10000);
    state.counters["cpu_share"] = (mb::cpu_seconds() - before) / 10.0;
  }
}
BENCHMARK(BM_IdleWithThePageOpen)
    ->ArgName("open")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Resident memory of this process in KiB.
double rss_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

void BM_RssAfterOpenCloseRounds(benchmark::State& state) {
  Running run(state, 2);
  if (!run.controller) return;
  for (auto _ : state) {
    run.open();
    mb::settle(400);
    run.close();
    mb::settle(100);
    const double first = rss_kib();
    for (int i = 1; i < 50; ++i) {
      run.open();
      mb::settle(400);
      run.close();
      mb::settle(100);
    }
    state.counters["rss_first_mib"] = first / 1024.0;
    state.counters["growth_kib"] = rss_kib() - first;
  }
}
BENCHMARK(BM_RssAfterOpenCloseRounds)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return marlpdf::bench::run_ui_benchmarks(argc, argv); }
