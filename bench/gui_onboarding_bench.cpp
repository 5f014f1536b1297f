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
//    written to this disk), with the real controller on a temporary home;
//  - the CPU of the process, and of its UI thread alone, while the real
//    controller and the real workers index 2,000 small generated PDFs with
//    the main window shown (its panel opens by itself), as shares of one
//    core over the wall time from the start to the index at rest.
// A frame is forced with QQuickWindow::grabWindow(), which draws the whole
// window into a new image. The card's two figures are also taken with the
// window's own frame (an update request handled at once: the renderer draws
// only what changed, as on screen).
//
//   build/bench/gui_onboarding_bench
//
// Offscreen, Qt draws every frame with its software rasteriser on the UI
// thread, so the UI-thread share of the indexing run includes drawing. On a
// desktop Qt draws on its render thread instead; to measure that way (here
// with Mesa's software OpenGL on a virtual X server):
//
//   xvfb-run -a env QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=rhi \
//     QSG_RHI_BACKEND=opengl build/bench/gui_onboarding_bench \
//     --benchmark_filter=TwoThousand
//
// The process share there also counts Mesa drawing on the CPU.

#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>
#include <time.h>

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
#include "controller/indexing/status_pump.h"
#include "controller/onboarding/onboarding.h"
#include "indexer/events.h"
#include "testing/app_process.h"
#include "testing/gui_home.h"
#include "testing/pdf_fixtures.h"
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
  // The window's own next frame, drawn now.
  void window_frame() {
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(main.window, &request);
  }
  void frame(bool own) { own ? window_frame() : frame(); }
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

// state.range(0): 1 with the mascot shown (its 110 ms sprite tick runs), 0
// with it hidden, which leaves the panel alone.
void BM_IdleWithThePanelShown(benchmark::State& state) {
  Shown shown(state);
  shown.api.write_show_mascot(state.range(0) == 1);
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
BENCHMARK(BM_IdleWithThePanelShown)
    ->ArgName("mascot")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

std::vector<marlpdf::ui::CandidateFolder> candidate_rows(int n, int ticked_row) {
  std::vector<marlpdf::ui::CandidateFolder> rows;
  for (int i = 0; i < n; ++i) {
    const std::string path = "/home/marl/Folder number " + std::to_string(i);
    rows.push_back({QString::fromStdString("Folder " + std::to_string(i)),
                    QString::fromStdString(path), i == ticked_row, path});
  }
  return rows;
}

// state.range(0): 1 for the window's own frame, 0 for a whole grab.
void BM_FirstRunCardToFirstFrame(benchmark::State& state) {
  Shown shown(state);
  const bool own = state.range(0) == 1;
  shown.api.write_semantic_search_available(true);
  shown.api.candidate_folder_rows()->reset_rows(candidate_rows(20, 0));
  for (auto _ : state) {
    shown.api.write_onboarding_visible(true);
    shown.frame(own);
    state.PauseTiming();
    shown.api.write_onboarding_visible(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    shown.frame(own);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstRunCardToFirstFrame)
    ->ArgName("own_frame")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ToggleToRebuiltList(benchmark::State& state) {
  Shown shown(state);
  const bool own = state.range(0) == 1;
  shown.api.candidate_folder_rows()->reset_rows(candidate_rows(20, 0));
  shown.api.write_onboarding_visible(true);
  settle(500);
  shown.frame(own);
  int i = 0;
  for (auto _ : state) {
    shown.api.candidate_folder_rows()->reset_rows(candidate_rows(20, ++i % 20));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    shown.frame(own);
  }
}
BENCHMARK(BM_ToggleToRebuiltList)
    ->ArgName("own_frame")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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

// CPU seconds of the calling thread so far.
double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_IndexTwoThousandPdfsCpu(benchmark::State& state) {
  constexpr int kFiles = 2000;
  marl_testing::GuiHome home;
  for (int i = 0; i < kFiles; ++i) {
    marl_testing::DocSpec doc;
    doc.pages.push_back(marl_testing::text_page(
        {"Relay datasheet " + std::to_string(i), "Coil voltage and contact rating"}));
    marl_testing::write_pdf(home.library() / ("sheet-" + std::to_string(i) + ".pdf"), doc);
  }
  home.write_settings([](auto& s) {
    s.semantic_enabled = false;
    s.semantic_default_applied = true;
    s.check_updates = false;
    s.ocr_enabled = false;
  });
  AppWindowApi api;
  auto main = marlpdf::bench::show_main_window(api, {1240, 800});
  if (!main) {
    state.SkipWithError(qPrintable(main.error()));
    return;
  }
  for (auto _ : state) {
    QElapsedTimer wall;
    wall.start();
    const double process_before = marlpdf::bench::cpu_seconds();
    const double thread_before = thread_cpu_seconds();
    marlpdf::controller::ControllerOptions options;
    options.worker_exe = marl_testing::marlpdf_path();
    auto started =
        marlpdf::controller::start_controller(api, *main->window, nullptr, std::move(options));
    if (!started) {
      state.SkipWithError(started.error().c_str());
      return;
    }
    bool panel_seen = false;
    const auto at_rest = [&] {
      panel_seen = panel_seen || main->window->property("progress_expanded").toBool();
      return api.indexed_file_count() == kFiles &&
             !main->window->property("index_activity").toBool();
    };
    // The UI thread waits here as it waits in the application's event loop:
    // asleep in the dispatcher until an event comes. processEvents with a
    // time limit never waits (it returns once nothing is pending), so a loop
    // on it would spin and count its own polling as the window's CPU; the
    // tick only bounds how long a finished run goes unnoticed.
    QTimer tick;
    tick.start(50);
    while (!at_rest() && wall.elapsed() < 900'000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
    state.counters["ui_thread_cpu_share"] = (thread_cpu_seconds() - thread_before) / seconds;
    state.counters["process_cpu_share"] =
        (marlpdf::bench::cpu_seconds() - process_before) / seconds;
    state.counters["seconds"] = seconds;
    state.counters["files"] = static_cast<double>(api.indexed_file_count());
    state.counters["panel_opened"] = panel_seen ? 1 : 0;
    started->reset();
  }
}
BENCHMARK(BM_IndexTwoThousandPdfsCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return marlpdf::bench::run_ui_benchmarks(argc, argv); }
