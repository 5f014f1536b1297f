// Speed of the shared widgets, in an offscreen window drawn by the software
// renderer (as the UI tests draw):
//  - a library list of 100 entries in a 600 px viewport, from creation to
//    its first frame;
//  - 200 icons, created and drawn;
//  - the recent searches list with 1,000 to 4,000 rows (far more than the
//    history keeps, to show that its cost grows in step with its rows): from
//    creation to its first frame in a window high enough for every row, and
//    from a window too low for the third and later rows to one that shows
//    them all;
//  - a theme switch with the widget gallery shown, to the next frame;
//  - the activity ring while measuring: process CPU time over 10 s of its
//    orbit, as a share of one core (one iteration; reported as cpu_percent);
//    beside it the same for a plain rectangle turned by a 33 ms timer, the
//    floor that any 30 Hz repaint costs on the machine.
// A frame is forced with QQuickWindow::grabWindow(), which polishes,
// synchronises and renders the scene.

#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/ui_bench_support.h"
#include "ui/api/app_window_api.h"
#include "ui/api/row_models.h"
#include "ui/main_window.h"

Q_IMPORT_QML_PLUGIN(MarlPdf_UiPlugin)
Q_IMPORT_QML_PLUGIN(MarlPdf_UiTestPlugin)

namespace {

using marlpdf::ui::LibraryEntry;
using marlpdf::ui::RowModel;

// A shown 800 × 600 view whose engine knows the module.
struct Scene {
  Scene() {
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.resize(800, 600);
    view.show();
    QCoreApplication::processEvents();
  }

  // Compiles `qml` once; aborts the benchmark on errors.
  std::unique_ptr<QQmlComponent> component(benchmark::State& state, const QByteArray& qml) {
    auto c = std::make_unique<QQmlComponent>(view.engine());
    c->setData(qml, QUrl(QStringLiteral("qrc:/bench/Scene.qml")));
    if (c->isError()) state.SkipWithError(qPrintable(c->errorString()));
    return c;
  }

  QQuickItem* create(QQmlComponent& c, const QVariantMap& properties = {}) {
    QObject* object = c.createWithInitialProperties(properties);
    auto* item = qobject_cast<QQuickItem*>(object);
    if (item != nullptr) item->setParentItem(view.contentItem());
    return item;
  }

  void frame() { benchmark::DoNotOptimize(view.grabWindow()); }

  static void drop(QQuickItem* item) {
    delete item;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  QQuickView view;
};

void BM_LibraryListFirstFrame(benchmark::State& state) {
  Scene scene;
  RowModel<LibraryEntry> rows;
  std::vector<LibraryEntry> entries;
  for (int i = 0; i < 100; ++i) {
    entries.push_back(
        {QStringLiteral("Report %1.pdf").arg(i), QStringLiteral("Home › Documents › Reports"),
         QStringLiteral("/home/user/Documents/Reports/Report %1.pdf").arg(i), i % 5 == 0});
  }
  rows.set_rows(std::move(entries));
  auto list =
      scene.component(state, "import MarlPdf.Ui\nLibraryScrollList { width: 400; height: 600 }\n");
  scene.frame();
  for (auto _ : state) {
    QQuickItem* item =
        scene.create(*list, {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&rows)}});
    scene.frame();
    state.PauseTiming();
    Scene::drop(item);
    state.ResumeTiming();
  }
}

// `rows` searches ("search 0", "search 1", ...) in the recent searches of
// the api the scene's engine uses.
void fill_recent_searches(Scene& scene, marlpdf::ui::AppWindowApi& api, std::int64_t rows) {
  marlpdf::ui::AppWindowApi::attach(*scene.view.engine(), api);
  std::vector<QString> searches;
  for (std::int64_t i = 0; i < rows; ++i) searches.push_back(QStringLiteral("search %1").arg(i));
  api.recent_searches()->set_rows(std::move(searches));
}

void BM_RecentSearchesFirstFrame(benchmark::State& state) {
  Scene scene;
  marlpdf::ui::AppWindowApi api;
  fill_recent_searches(scene, api, state.range(0));
  auto list = scene.component(
      state, "import MarlPdf.Ui\nRecentSearches { width: 400; window_height: 900 }\n");
  scene.frame();
  for (auto _ : state) {
    QQuickItem* item = scene.create(*list);
    scene.frame();
    state.PauseTiming();
    Scene::drop(item);
    state.ResumeTiming();
  }
}

void BM_RecentSearchesWindowGrows(benchmark::State& state) {
  Scene scene;
  marlpdf::ui::AppWindowApi api;
  fill_recent_searches(scene, api, state.range(0));
  auto list = scene.component(
      state, "import MarlPdf.Ui\nRecentSearches { width: 400; window_height: 700 }\n");
  scene.frame();
  for (auto _ : state) {
    state.PauseTiming();
    QQuickItem* item = scene.create(*list);
    scene.frame();
    state.ResumeTiming();
    item->setProperty("window_height", 900);
    scene.frame();
    state.PauseTiming();
    Scene::drop(item);
    state.ResumeTiming();
  }
}

void BM_Icons200(benchmark::State& state) {
  Scene scene;
  auto grid = scene.component(state,
                              "import QtQuick\nimport MarlPdf.Ui\n"
                              "Grid { columns: 20; spacing: 4\n"
                              "  Repeater { model: 200\n"
                              "    Icon { required property int index; kind: index % 25 } } }\n");
  scene.frame();
  for (auto _ : state) {
    QQuickItem* item = scene.create(*grid);
    scene.frame();
    state.PauseTiming();
    Scene::drop(item);
    state.ResumeTiming();
  }
}

void BM_ThemeSwitchGallery(benchmark::State& state) {
  marlpdf::ui::AppWindowApi api;
  auto gallery = marlpdf::ui::load_main_window(
      api, QUrl(QStringLiteral("qrc:/MarlPdf/UiTest/WidgetGallery.qml")));
  if (!gallery) {
    state.SkipWithError(qPrintable(gallery.error()));
    return;
  }
  QQuickWindow& window = *gallery->window;
  window.show();
  QCoreApplication::processEvents();
  benchmark::DoNotOptimize(window.grabWindow());
  bool dark = true;
  for (auto _ : state) {
    dark = !dark;
    api.write_dark_mode(dark);
    benchmark::DoNotOptimize(window.grabWindow());
  }
}

// Runs the event loop for 10 s with `qml` shown and reports the process's
// CPU time as a share of one core.
void measure_idle_cpu(benchmark::State& state, const QByteArray& qml) {
  Scene scene;
  auto component = scene.component(state, qml);
  QQuickItem* item = scene.create(*component);
  scene.frame();
  double share = 0;
  for (auto _ : state) {
    const double before = marlpdf::bench::cpu_seconds();
    QEventLoop loop;
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
    loop.exec();
    share = (marlpdf::bench::cpu_seconds() - before) / 10.0;
  }
  state.counters["cpu_percent"] = share * 100;
  Scene::drop(item);
}

void BM_RingMeasuringCpu(benchmark::State& state) {
  measure_idle_cpu(state, "import MarlPdf.Ui\nIndexActivityRing { progress: 0.4 }\n");
}

void BM_RepaintAt30HzCpu(benchmark::State& state) {
  measure_idle_cpu(state,
                   "import QtQuick\n"
                   "Rectangle { id: box; width: 40; height: 40; color: \"grey\"\n"
                   "  Timer { interval: 33; repeat: true; running: true\n"
                   "    onTriggered: box.rotation += 6 } }\n");
}

}  // namespace

BENCHMARK(BM_LibraryListFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecentSearchesFirstFrame)
    ->ArgName("rows")
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecentSearchesWindowGrows)
    ->ArgName("rows")
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Icons200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThemeSwitchGallery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RingMeasuringCpu)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RepaintAt30HzCpu)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) { return marlpdf::bench::run_ui_benchmarks(argc, argv); }
