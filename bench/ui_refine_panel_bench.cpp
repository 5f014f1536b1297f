// Speed of the refine panel in the main window, offscreen with the software
// renderer (as the UI tests draw), on the UI thread alone (no controller):
//  - opening the panel to its first frame, and closing it to the next
//    frame (median of 20 of each, as counters in ms);
//  - a filter segment's activation (what its pointer area's click emits)
//    until apply_refine_filters is emitted (the point where the controller's
//    handler takes over), median and max;
//  - 20 fast keystrokes in the author field: how many apply_refine_filters
//    they emit (each one a trigger the search loop folds) and the longest
//    UI-thread stall of a keystroke with its frame.
// A frame is forced with QQuickWindow::grabWindow(), which polishes,
// synchronises and renders the scene.

#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>
#include <vector>

#include "bench/ui_bench_support.h"
#include "testing/qt/find_item.h"
#include "ui/api/app_window_api.h"
#include "ui/main_window.h"

Q_IMPORT_QML_PLUGIN(MarlPdf_UiPlugin)

namespace {

using marlpdf::ui::AppWindowApi;

struct Shown {
  explicit Shown(benchmark::State& state) {
    auto shown = marlpdf::bench::show_main_window(api, {1240, 900});
    if (!shown) {
      state.SkipWithError(qPrintable(shown.error()));
      return;
    }
    main = std::move(*shown);
  }

  void frame() { benchmark::DoNotOptimize(main.window->grabWindow()); }

  QQuickItem* panel() {
    return marl_testing::find_item(main.window->contentItem(), u"slot_10")
        ->property("item")
        .value<QQuickItem*>();
  }

  AppWindowApi api;
  marlpdf::ui::MainWindow main;
};

double ms_since(const QElapsedTimer& timer) {
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_RefinePanelOpenClose(benchmark::State& state) {
  Shown shown(state);
  std::vector<double> open, close;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    shown.main.window->setProperty("refine_open", true);
    shown.frame();
    open.push_back(ms_since(timer));
    timer.restart();
    shown.main.window->setProperty("refine_open", false);
    shown.frame();
    close.push_back(ms_since(timer));
    state.PauseTiming();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  state.counters["open_median_ms"] = median(open);
  state.counters["close_median_ms"] = median(close);
}

void BM_FilterSegmentClickToCallback(benchmark::State& state) {
  Shown shown(state);
  shown.main.window->setProperty("refine_open", true);
  shown.frame();
  QQuickItem* row = marl_testing::find_item(shown.panel(), u"modified_row");
  auto* control = row->property("control").value<QQuickItem*>();
  std::vector<double> times;
  QElapsedTimer timer;
  QObject::connect(&shown.api, &AppWindowApi::apply_refine_filters, &shown.api,
                   [&] { times.push_back(ms_since(timer)); });
  int n = 0;
  for (auto _ : state) {
    QQuickItem* segment = marl_testing::find_item(control, QString("segment_%1").arg(++n % 5));
    if (segment == nullptr) {
      state.SkipWithError("no segment");
      return;
    }
    timer.start();
    // The segment's activation, as its pointer area's click emits it.
    QMetaObject::invokeMethod(segment, "activated");
    state.PauseTiming();
    shown.frame();
    state.ResumeTiming();
  }
  state.counters["median_ms"] = median(times);
  state.counters["max_ms"] = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
}

void BM_AuthorBurst(benchmark::State& state) {
  Shown shown(state);
  shown.main.window->setProperty("refine_open", true);
  shown.frame();
  auto* field = shown.panel()->property("author_field").value<QQuickItem*>();
  int applied = 0;
  QObject::connect(&shown.api, &AppWindowApi::apply_refine_filters, &shown.api, [&] { ++applied; });
  double longest = 0;
  int bursts = 0;
  for (auto _ : state) {
    field->forceActiveFocus();
    for (int i = 0; i < 20; ++i) {
      QElapsedTimer timer;
      timer.start();
      QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
      QCoreApplication::sendEvent(shown.main.window, &press);
      QCoreApplication::sendEvent(shown.main.window, &release);
      shown.frame();
      longest = std::max(longest, ms_since(timer));
    }
    ++bursts;
    state.PauseTiming();
    shown.api.write_author_filter(QString());
    shown.frame();
    state.ResumeTiming();
  }
  state.counters["callbacks_per_burst"] = bursts > 0 ? static_cast<double>(applied) / bursts : 0;
  state.counters["longest_stall_ms"] = longest;
}

}  // namespace

BENCHMARK(BM_RefinePanelOpenClose)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterSegmentClickToCallback)->Iterations(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AuthorBurst)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return marlpdf::bench::run_ui_benchmarks(argc, argv); }
