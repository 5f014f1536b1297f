// Speed of the viewer's overlays in the main window, offscreen with the
// software renderer (as the UI tests draw), GUI-thread time:
//  - opening a document: the record write that makes the pane create its
//    toolbar, page navigator and match navigator;
//  - opening the contents panel on a 5,000-entry outline, to its first
//    frame (only the rows in view are created);
//  - one keystroke in the contents filter to the updated rows in the list:
//    the edit, the filter handler (the controller's own row filter, run
//    inside the callback as the controller runs it) and the list's layout;
//  - process CPU over 10 s with a document open, the pointer away and no
//    animation running.

#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <string>
#include <vector>

#include "bench/ui_bench_support.h"
#include "controller/viewer/outline_rows.h"
#include "records/records.h"
#include "ui/api/app_window_api.h"
#include "ui/api/viewer_side_view.h"
#include "ui/main_window.h"

Q_IMPORT_QML_PLUGIN(MarlPdf_UiPlugin)

namespace {

using marlpdf::bench::percentile;
using marlpdf::bench::settle;
using marlpdf::ui::AppWindowApi;
using marlpdf::ui::MainWindow;
using marlpdf::ui::ViewerSideRecord;
using marlpdf::ui::ViewerSideView;

// An outline of `n` entries in chapters of ten sections.
std::vector<marl_core::records::OutlineEntry> outline(int n) {
  std::vector<marl_core::records::OutlineEntry> entries;
  for (int i = 0; i < n; ++i) {
    entries.push_back({i % 10 == 0 ? "Chapter " + std::to_string(i / 10 + 1)
                                   : "Section " + std::to_string(i / 10 + 1) + "." +
                                         std::to_string(i % 10) + " Relay contact ratings",
                       static_cast<std::uint32_t>(i / 4 + 1),
                       static_cast<std::uint8_t>(i % 10 ? 1 : 0)});
  }
  return entries;
}

struct Shown {
  explicit Shown(benchmark::State& state) : entries(outline(5000)) {
    auto loaded = marlpdf::ui::load_main_window(api);
    if (!loaded) {
      state.SkipWithError(qPrintable(loaded.error()));
      return;
    }
    api.indexed_folder_rows()->set_rows({QStringLiteral("/home/marl/Documents")});
    api.write_show_mascot(false);
    main = std::move(*loaded);
    main.window->resize(1400, 900);
    main.window->show();
    settle(100);
    // What the filter handler does inside the callback.
    QObject::connect(&api, &AppWindowApi::filter_contents, &api, [this](int, const QString& text) {
      ViewerSideRecord r = api.left_side()->record();
      r.outline_rows = marlpdf::controller::filter_outline_rows(entries, text.toStdString());
      api.left_side()->assign(r);
    });
    frame();
  }
  void frame() { benchmark::DoNotOptimize(main.window->grabWindow()); }
  ViewerSideRecord document() const {
    ViewerSideRecord side;
    side.title = QStringLiteral("Relay module manual");
    side.subtitle = QStringLiteral("2 Ratings");
    side.page = 3;
    side.page_count = 1250;
    side.page_width = 816;
    side.page_height = 1056;
    side.open = true;
    side.has_outline = true;
    side.current_row = 2500;
    side.current_outline_index = 2500;
    side.outline_rows = marlpdf::controller::filter_outline_rows(entries, "");
    return side;
  }
  QQuickItem* find(const char* name) const {
    return main.window->findChild<QQuickItem*>(QString::fromLatin1(name));
  }

  AppWindowApi api;
  MainWindow main;
  std::vector<marl_core::records::OutlineEntry> entries;
};

void BM_OpenDocumentCreatesTheOverlays(benchmark::State& state) {
  Shown shown(state);
  shown.api.write_has_results(true);
  std::vector<double> times;
  for (auto _ : state) {
    shown.api.left_side()->assign(ViewerSideRecord{});
    QCoreApplication::processEvents();
    // The outline's rows are the contents panel's cost, measured below.
    ViewerSideRecord side = shown.document();
    side.outline_rows.clear();
    QElapsedTimer clock;
    clock.start();
    shown.api.left_side()->assign(side);
    times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    if (!shown.find("viewer_toolbar") || !shown.find("page_navigator") ||
        !shown.find("match_navigator"))
      state.SkipWithError("the overlays were not created");
  }
  state.counters["median_ms"] = percentile(times, 0.5);
}

void BM_OpenContentsOn5000EntriesToFirstFrame(benchmark::State& state) {
  Shown shown(state);
  shown.api.left_side()->assign(shown.document());
  shown.frame();
  ViewerSideView& side = *shown.api.left_side();
  std::vector<double> times;
  std::vector<double> creates;
  std::vector<double> frames;
  for (auto _ : state) {
    side.write_contents_shown(false);
    shown.frame();
    // A frame of the unchanged window: what drawing it costs by itself.
    QElapsedTimer frame_clock;
    frame_clock.start();
    shown.frame();
    frames.push_back(static_cast<double>(frame_clock.nsecsElapsed()) / 1e6);
    // The title pill's click writes this one field of the side record.
    QElapsedTimer clock;
    clock.start();
    side.write_contents_shown(true);
    creates.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    shown.frame();
    times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
  }
  state.counters["median_ms"] = percentile(times, 0.5);
  state.counters["create_ms"] = percentile(creates, 0.5);
  state.counters["frame_alone_ms"] = percentile(frames, 0.5);
}

void BM_FilterKeystrokeOn5000Entries(benchmark::State& state) {
  Shown shown(state);
  ViewerSideRecord side = shown.document();
  side.contents_shown = true;
  shown.api.left_side()->assign(side);
  shown.frame();
  QQuickItem* filter = shown.find("filter_field");
  QQuickItem* list = shown.find("contents_list");
  if (!filter || !list) {
    state.SkipWithError("no contents panel");
    return;
  }
  const QString texts[] = {QStringLiteral("r"), QStringLiteral("re"), QStringLiteral("rel"),
                           QStringLiteral("rela"), QStringLiteral("")};
  std::vector<double> times;
  int step = 0;
  for (auto _ : state) {
    const QString text = texts[step++ % 5];
    QElapsedTimer clock;
    clock.start();
    // The edit as the field reports it, then the list's layout.
    QMetaObject::invokeMethod(filter, "edited", Q_ARG(QString, text));
    QMetaObject::invokeMethod(list, "forceLayout");
    times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    shown.frame();
  }
  state.counters["median_ms"] = percentile(times, 0.5);
  state.counters["max_ms"] = percentile(times, 1.0);
}

void BM_IdleWithADocumentOpen(benchmark::State& state) {
  Shown shown(state);
  shown.api.write_has_results(true);
  shown.api.left_side()->assign(shown.document());
  shown.frame();
  settle(2000);
  double share = 0;
  for (auto _ : state) {
    const double before = marlpdf::bench::cpu_seconds();
    settle(10'000);
    share = (marlpdf::bench::cpu_seconds() - before) / 10.0;
  }
  state.counters["cpu_percent"] = share * 100;
}

}  // namespace

BENCHMARK(BM_OpenDocumentCreatesTheOverlays)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenContentsOn5000EntriesToFirstFrame)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterKeystrokeOn5000Entries)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleWithADocumentOpen)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) { return marlpdf::bench::run_ui_benchmarks(argc, argv); }
