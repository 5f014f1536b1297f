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
//    timer runs) and shown (the 110 ms sprite tick), as a share of one core;
//  - the mole's two sprite sheets decoded from the module's resources, with
//    the bytes they hold, and the UI-thread time of one mascot tick;
//  - clearing the search field to the search tools card's first frame, with
//    five recent searches;
//  - replacing a 10-chip query_chips model, as on a keystroke, UI-thread time
//    before the next frame.
// A frame is forced with QQuickWindow::grabWindow(), which polishes,
// synchronises and renders the scene.

#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImageReader>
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

void BM_MascotSheetsDecode(benchmark::State& state) {
  qint64 bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const char* name :
         {":/MarlPdf/Ui/images/mascot-dark.png", ":/MarlPdf/Ui/images/mascot-light.png"}) {
      QImageReader reader(QString::fromLatin1(name));
      const QImage sheet = reader.read();
      bytes += sheet.sizeInBytes();
      benchmark::DoNotOptimize(sheet.constBits());
    }
  }
  state.counters["held_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_MascotTick(benchmark::State& state) {
  Shown shown(state, {1400, 900});
  QQuickWindow& window = *shown.main.window;
  for (auto _ : state) {
    QMetaObject::invokeMethod(&window, "mascot_tick");
  }
}

void BM_ClearToSearchToolsCard(benchmark::State& state) {
  Shown shown(state, {1400, 900});
  shown.api.indexed_folder_rows()->set_rows({QStringLiteral("/home/marl/Documents")});
  shown.api.write_indexed_file_count(42);
  shown.api.recent_searches()->set_rows(
      {QStringLiteral("relay coil"), QStringLiteral("3.3..5V"), QStringLiteral("\"coil current\""),
       QStringLiteral("-motor"), QStringLiteral("temperature graph")});
  QQuickWindow& window = *shown.main.window;
  for (auto _ : state) {
    state.PauseTiming();
    shown.api.write_query_text(QStringLiteral("relay"));
    shown.api.write_query_blank(false);
    QCoreApplication::processEvents();
    // The dropped card is deleted as the running event loop would.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    shown.frame();
    state.ResumeTiming();
    QMetaObject::invokeMethod(&window, "clear_search_field");
    QCoreApplication::processEvents();
    shown.frame();
  }
}

void BM_ReplaceTenChips(benchmark::State& state) {
  Shown shown(state, {1400, 900});
  shown.api.indexed_folder_rows()->set_rows({QStringLiteral("/home/marl/Documents")});
  shown.api.write_query_text(QStringLiteral("relay"));
  shown.api.write_query_blank(false);
  std::vector<QueryChipEntry> chips;
  for (int i = 0; i < 10; ++i)
    chips.push_back({"", i % 2 ? "Without" : "Phrase", QStringLiteral("term"), false});
  int n = 0;
  for (auto _ : state) {
    const QString text = (n++ % 2) ? QStringLiteral("relay") : QStringLiteral("coil current");
    for (QueryChipEntry& chip : chips) chip.text = text;
    shown.api.query_chips()->set_rows(chips);
    QCoreApplication::processEvents();
    state.PauseTiming();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    shown.frame();
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_MainFirstFrameCold)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainFirstFrameWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SplitDragFrames)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaximiseSlideFrames)->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleMascotHiddenCpu)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleMascotShownCpu)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_MascotSheetsDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MascotTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClearToSearchToolsCard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceTenChips)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return marlpdf::bench::run_ui_benchmarks(argc, argv); }
