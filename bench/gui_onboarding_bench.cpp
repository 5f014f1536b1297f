// The first run and the index progress panel, offscreen with the software
// renderer (as the UI tests draw):
//  - UI-thread time of one "Read text" file post (show_indexer_event with a
//    TextStageFile event) with the main window showing the expanded panel,
//    over 13,000 posts, each followed by a frame;
//  - process CPU over 20 s with the panel shown and no stage sliding, as a
//    share of one core (no timer should run);
//  - the first-run card with 20 candidate rows, from its creation to its
//    first frame, and one toggle (the list replaced whole) to the next
//    frame;
//  - on_start_indexing's block of the UI thread (the settings applied and
//    written to this disk), with the real controller on a temporary home.
// A frame is forced with QQuickWindow::grabWindow().
//
//   build/bench/gui_onboarding_bench

#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/ui_bench_support.h"
#include "controller/controller.h"
#include "controller/onboarding.h"
#include "controller/status_pump.h"
#include "indexer/events.h"
#include "testing/app_process.h"
#include "testing/gui_home.h"
#include "ui/api/app_window_api.h"
#include "ui/main_window.h"

Q_IMPORT_QML_PLUGIN(MarlPdf_UiPlugin)

namespace {

namespace fs = std::filesystem;
using marlpdf::ui::AppWindowApi;

void settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

struct Shown {
  explicit Shown(benchmark::State& state) {
    auto loaded = marlpdf::ui::load_main_window(api);
    if (!loaded) {
      state.SkipWithError(qPrintable(loaded.error()));
      return;
    }
    main = std::move(*loaded);
    main.window->resize(1240, 800);
    main.window->show();
    settle(100);
    frame();
  }
  void frame() { benchmark::DoNotOptimize(main.window->grabWindow()); }
  AppWindowApi api;
  marlpdf::ui::MainWindow main;
};

void BM_TextStageFilePostWithPanel(benchmark::State& state) {
  Shown shown(state);
  namespace ev = marl_core::indexer::event;
  constexpr std::uint64_t kTotal = 13000;
  marlpdf::controller::show_indexer_event(shown.api, ev::TextStageStarted{kTotal});
  shown.main.window->setProperty("progress_expanded", true);
  settle(400);
  std::uint64_t done = 0;
  for (auto _ : state) {
    ++done;
    marlpdf::controller::show_indexer_event(
        shown.api, ev::TextStageFile{"datasheet-" + std::to_string(done) + ".pdf", done, kTotal});
    QCoreApplication::sendPostedEvents();
    state.PauseTiming();
    shown.frame();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TextStageFilePostWithPanel)
    ->Iterations(13000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_IdleWithThePanelShown(benchmark::State& state) {
  Shown shown(state);
  shown.api.write_ocr_pages_waiting(20);
  shown.api.write_ocr_enabled(false);
  shown.main.window->setProperty("progress_expanded", true);
  settle(1000);
  for (auto _ : state) {
    const double before = marlpdf::bench::cpu_seconds();
    settle(20000);
    state.counters["cpu_share"] = (marlpdf::bench::cpu_seconds() - before) / 20.0;
  }
}
BENCHMARK(BM_IdleWithThePanelShown)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

std::vector<marlpdf::ui::CandidateFolder> candidate_rows(int n, int ticked_row) {
  std::vector<marlpdf::ui::CandidateFolder> rows;
  for (int i = 0; i < n; ++i) {
    const std::string path = "/home/marl/Folder number " + std::to_string(i);
    rows.push_back({QString::fromStdString("Folder " + std::to_string(i)),
                    QString::fromStdString(path), i == ticked_row, path});
  }
  return rows;
}

void BM_FirstRunCardToFirstFrame(benchmark::State& state) {
  Shown shown(state);
  shown.api.write_semantic_search_available(true);
  shown.api.candidate_folder_rows()->reset_rows(candidate_rows(20, 0));
  for (auto _ : state) {
    shown.api.write_onboarding_visible(true);
    shown.frame();
    state.PauseTiming();
    shown.api.write_onboarding_visible(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    shown.frame();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstRunCardToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ToggleToRebuiltList(benchmark::State& state) {
  Shown shown(state);
  shown.api.candidate_folder_rows()->reset_rows(candidate_rows(20, 0));
  shown.api.write_onboarding_visible(true);
  settle(500);
  int i = 0;
  for (auto _ : state) {
    shown.api.candidate_folder_rows()->reset_rows(candidate_rows(20, ++i % 20));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    shown.frame();
  }
}
BENCHMARK(BM_ToggleToRebuiltList)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartIndexingBlock(benchmark::State& state) {
  marl_testing::GuiHome home;
  fs::create_directories(home.path() / "Documents");
  AppWindowApi api;
  QQuickWindow window;
  marlpdf::controller::ControllerOptions options;
  options.worker_exe = marl_testing::marlpdf_path();
  auto started = marlpdf::controller::start_controller(api, window, nullptr, std::move(options));
  if (!started) {
    state.SkipWithError(started.error().c_str());
    return;
  }
  const auto& h = (*started)->handle;
  api.write_check_updates(false);
  api.write_onboarding_search_by_meaning(false);
  for (auto _ : state) {
    api.write_onboarding_visible(true);
    marlpdf::controller::on_start_indexing(h, api);
  }
}
BENCHMARK(BM_StartIndexingBlock)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

}  // namespace

int main(int argc, char** argv) { return marlpdf::bench::run_ui_benchmarks(argc, argv); }
