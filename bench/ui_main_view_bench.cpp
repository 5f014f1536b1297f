// Speed of the main window's layout, offscreen with the software renderer
// (as the UI tests draw), with the later panels as placeholders:
//  - loading Main.qml to its first frame: the first load of the process
//    (cold: types compiled and registered, fonts and images decoded for the
//    first time) and later loads in a fresh engine (warm);
//  - one keystroke in the search field, UI-thread time before the next
//    frame: the key event, the edit handler and the search delay, the
//    placeholder/clear button swap, and the chip row refilled with 10 chips
//    (typing and erasing alternate, so each keystroke swaps the placeholder
//    and the clear button and creates or drops the chip row);
//  - frame times at 1400 × 900 while the split is dragged and during the
//    320 ms maximise slide (p95 and max reported as counters, in ms);
//  - process CPU over 60 s with nothing indexing, the mascot hidden (no
//    timer runs) and shown (the 110 ms sprite tick), as a share of one core.
// A frame is forced with QQuickWindow::grabWindow(), which polishes,
// synchronises and renders the scene.

#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "bench/ui_bench_support.h"
#include "ui/api/app_window_api.h"
#include "ui/main_window.h"

Q_IMPORT_QML_PLUGIN(MarlPdf_UiPlugin)

namespace {

using marlpdf::ui::AppWindowApi;
using marlpdf::ui::MainWindow;
using marlpdf::ui::QueryChipEntry;

// A shown main window at `size`, its first frame drawn.
struct Shown {
  Shown(benchmark::State& state, QSize size) {
    auto loaded = marlpdf::ui::load_main_window(api);
    if (!loaded) {
      state.SkipWithError(qPrintable(loaded.error()));
      return;
    }
    main = std::move(*loaded);
    main.window->resize(size);
    main.window->show();
    main.window->requestActivate();
    settle(100);
    frame();
  }

  void frame() { benchmark::DoNotOptimize(main.window->grabWindow()); }

  static void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  }

  AppWindowApi api;
  MainWindow main;
};

// p95 and max of frame times, in ms, as counters.
void report_frames(benchmark::State& state, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["p95_ms"] = ms[static_cast<size_t>(0.95 * static_cast<double>(ms.size() - 1))];
  state.counters["max_ms"] = ms.back();
  state.counters["frames"] = static_cast<double>(ms.size());
}

void first_frame(benchmark::State& state) {
  for (auto _ : state) {
    AppWindowApi api;
    auto loaded = marlpdf::ui::load_main_window(api);
    if (!loaded) {
      state.SkipWithError(qPrintable(loaded.error()));
      return;
    }
    loaded->window->resize(1400, 900);
    loaded->window->show();
    benchmark::DoNotOptimize(loaded->window->grabWindow());
    state.PauseTiming();
    loaded->engine.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}

// Runs first, so its one iteration is the process's first load.
void BM_MainFirstFrameCold(benchmark::State& state) { first_frame(state); }
void BM_MainFirstFrameWarm(benchmark::State& state) { first_frame(state); }

void BM_SearchKeystroke(benchmark::State& state) {
  Shown shown(state, {1400, 900});
  QQuickWindow& window = *shown.main.window;
  auto* field = window.property("search_field").value<QQuickItem*>();
  if (field == nullptr) {
    state.SkipWithError("no search field");
    return;
  }
  field->forceActiveFocus();
  std::vector<QueryChipEntry> chips(10, QueryChipEntry{"term", "", "relay", false});
  int n = 0;
  for (auto _ : state) {
    const bool erase = (n++ % 2) == 1;
    const int key = erase ? Qt::Key_Backspace : Qt::Key_R;
    const QString text = erase ? QString() : QStringLiteral("r");
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&window, &press);
    QCoreApplication::sendEvent(&window, &release);
    for (QueryChipEntry& chip : chips)
      chip.text = erase ? QStringLiteral("coil") : QStringLiteral("relay");
    shown.api.query_chips()->set_rows(erase ? std::vector<QueryChipEntry>{} : chips);
    // Layout and drawing belong to the next frame, measured elsewhere. The
    // dropped chip delegates are deleted as the running event loop would:
    // processEvents() leaves deferred deletes of its own loop level queued,
    // and a queue that only grows makes every later post slower.
    state.PauseTiming();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}

void BM_SplitDragFrames(benchmark::State& state) {
  Shown shown(state, {1400, 900});
  QQuickWindow& window = *shown.main.window;
  std::vector<double> times;
  for (auto _ : state) {
    times.clear();
    // 60 pointer steps across the split, a frame each (the column's width
    // animates towards the pointer in between).
    for (int step = 0; step < 60; ++step) {
      QElapsedTimer timer;
      timer.start();
      window.setProperty("split_ratio", 0.45 + 0.003 * step);
      QCoreApplication::processEvents();
      shown.frame();
      times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
  }
  report_frames(state, times);
}

void BM_MaximiseSlideFrames(benchmark::State& state) {
  Shown shown(state, {1400, 900});
  std::vector<double> times;
  bool maximised = false;
  for (auto _ : state) {
    maximised = !maximised;
    shown.api.write_maximize_viewer(maximised);
    QElapsedTimer slide;
    slide.start();
    while (slide.elapsed() < 340) {
      QElapsedTimer timer;
      timer.start();
      QCoreApplication::processEvents();
      shown.frame();
      times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
  }
  report_frames(state, times);
}

void idle_cpu(benchmark::State& state, bool mascot) {
  Shown shown(state, {1400, 900});
  shown.api.write_show_mascot(mascot);
  Shown::settle(3000);  // a hide or appear animation ends
  double share = 0;
  for (auto _ : state) {
    const double before = marlpdf::bench::cpu_seconds();
    Shown::settle(60'000);
    share = (marlpdf::bench::cpu_seconds() - before) / 60.0;
  }
  state.counters["cpu_percent"] = share * 100;
}

void BM_IdleMascotHiddenCpu(benchmark::State& state) { idle_cpu(state, false); }
void BM_IdleMascotShownCpu(benchmark::State& state) { idle_cpu(state, true); }

}  // namespace

BENCHMARK(BM_MainFirstFrameCold)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainFirstFrameWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SplitDragFrames)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaximiseSlideFrames)->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleMascotHiddenCpu)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleMascotShownCpu)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) { return marlpdf::bench::run_ui_benchmarks(argc, argv); }
