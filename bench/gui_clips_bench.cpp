// The clips board and the pins in the main window (offscreen, software
// renderer, as the UI tests draw) with a started controller on a temporary
// home and the real interactive worker (build/marlpdf --worker):
//  - FloatToClipShown: from the float callback (what "Float" sends on
//    release) of a 300 x 200 px area selected on a Letter page to the clips
//    window's first frame with the clip's picture loaded; the window is
//    hidden (its only clip closed) before each float, so each one places and
//    shows it again. The first float creates the window and is reported
//    apart; the worker's render with the cut-out alone is reported beside.
//  - DragClip / ResizeClip: one handler call (snap, board layout, row update
//    and the cards' bindings) on a board of 50 clips.
//  - PinAndRefresh: pin_page of an eighth page and of it again (the unpin)
//    with seven pinned, each with the rows' refresh and the strip's chips;
//    the save runs on the pool.
//  - IdleWithFiveClips: process CPU share over 3 s with five clips shown and
//    the pointer away, beside the same with no clip; then the RSS a
//    full-page clip at 600 dpi adds.
//
//   build/bench/gui_clips_bench

#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/ui_bench_support.h"
#include "controller/controller.h"
#include "controller/library/pins.h"
#include "controller/viewer/clips_board.h"
#include "controller/viewer/selection.h"
#include "controller/viewer/selection_image.h"
#include "controller/viewer/viewer_open.h"
#include "controller/viewer/viewer_render.h"
#include "paths/path_key.h"
#include "query/files.h"
#include "testing/app_process.h"
#include "testing/gui_home.h"
#include "testing/qt/find_item.h"
#include "ui/api/app_window_api.h"
#include "ui/api/clips_window_api.h"
#include "ui/api/viewer_side_view.h"

Q_IMPORT_QML_PLUGIN(MarlPdf_UiPlugin)

namespace {

using namespace marlpdf;
using controller::ViewerPageRequest;
using controller::board::ClipsBoard;
using marlpdf::bench::percentile;

constexpr int kManualPages = 12;

double rss_mib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// A Letter manual of kManualPages text pages.
marl_testing::LibraryPdf manual() {
  marl_testing::LibraryPdf pdf;
  pdf.name = "manual.pdf";
  for (int page = 1; page <= kManualPages; ++page) {
    std::vector<std::string> lines;
    for (int line = 0; line < 40; ++line)
      lines.push_back("Relay coil voltage ratings, page " + std::to_string(page) + " line " +
                      std::to_string(line) + " of the contact life tables");
    pdf.doc.pages.push_back(marl_testing::text_page(lines));
  }
  return pdf;
}

// The main window with its controller started on a home whose index holds
// the manual, page 1 open on side 0.
struct App {
  marl_testing::GuiHome home;
  ui::AppWindowApi api;
  ui::MainWindow main;
  std::unique_ptr<controller::Controller> controller;
  std::filesystem::path manual_path;
  std::int64_t manual_id = -1;

  App() {
    home.write_settings([](auto& s) {
      s.check_updates = false;
      s.semantic_enabled = false;
    });
    if (home.index_library({manual()}) != 1) throw std::runtime_error("the manual was not indexed");
    manual_path = home.library() / "manual.pdf";
    auto shown = marlpdf::bench::show_main_window(api, {1400, 900});
    if (!shown) throw std::runtime_error(shown.error().toStdString());
    main = std::move(*shown);
    controller::ControllerOptions options;
    options.worker_exe = marl_testing::marlpdf_path();
    options.viewer_tasks = std::make_shared<controller::PageRenderTasks>();
    auto started = controller::start_controller(api, *main.window, nullptr, std::move(options));
    if (!started) throw std::runtime_error(started.error());
    controller = std::move(*started);
    const std::string key = marl_core::paths::make_path_key(manual_path).key;
    manual_id = h().search_db->with([&](marl_core::db::Connection& conn) -> std::int64_t {
      auto row = marl_core::query::lookup_file_by_key(conn, key);
      return row && *row ? (*row)->id : -1;
    });
    if (manual_id < 0) throw std::runtime_error("the manual is not in the index");
    controller::open_page_in_viewer(h(), api, 0, request(1));
    if (!run_until([&] { return api.left_side()->open(); }))
      throw std::runtime_error("page 1 was not shown");
  }
  ~App() {
    controller.reset();
    main = {};
  }
  const controller::ControllerHandle& h() const { return controller->handle; }
  ViewerPageRequest request(int page) const {
    ViewerPageRequest r;
    r.path = manual_path;
    r.file_name = "manual.pdf";
    r.page = page;
    r.file_id = manual_id;
    return r;
  }
  ClipsBoard* board() const { return ClipsBoard::of(main.window); }
  void close_all_clips() const {
    while (board() != nullptr && !board()->clips().empty())
      controller::board::on_close_clip(main.window, 0);
  }

  // Runs the loop until `done` holds (false after 60 s).
  template <typename Pred>
  static bool run_until(Pred done) {
    return marlpdf::bench::wait_until(done,
                                      std::chrono::steady_clock::now() + std::chrono::seconds(60));
  }
};

std::unique_ptr<App>& app_slot() {
  static std::unique_ptr<App> app;
  return app;
}
App& app() {
  if (!app_slot()) app_slot() = std::make_unique<App>();
  return *app_slot();
}

// The on-screen size of side 0's page in the main window.
QSizeF page_on_screen(const App& a) {
  QQuickItem* pane =
      marl_testing::find_item(a.main.window->contentItem(), QStringLiteral("viewer_pane"));
  return pane ? QSizeF(pane->property("page_display_width").toReal(),
                       pane->property("page_display_height").toReal())
              : QSizeF();
}

// Selects the area of side 0's page that is `width` x `height` px on screen,
// from (0.1, 0.2) of the page.
bool select_area(App& a, float width, float height) {
  const QSizeF page = page_on_screen(a);
  if (page.isEmpty()) return false;
  const float x0 = 0.1f, y0 = 0.2f;
  controller::stage::on_selection_made(a.h(), a.api, 0, x0, y0,
                                       x0 + width / static_cast<float>(page.width()),
                                       y0 + height / static_cast<float>(page.height()), true);
  return App::run_until([&] {
    const QString label = a.api.left_side()->selection_label();
    return !label.isEmpty() && !label.startsWith(QStringLiteral("Reading"));
  });
}

// Whether clip card `index`'s picture is loaded.
bool picture_ready(QQuickWindow& board_window, int index) {
  auto* cards = board_window.property("cards").value<QQuickItem*>();
  QQuickItem* card = nullptr;
  if (cards != nullptr)
    QMetaObject::invokeMethod(cards, "itemAt", Q_RETURN_ARG(QQuickItem*, card), Q_ARG(int, index));
  QQuickItem* layer = marl_testing::find_item(card, QStringLiteral("picture_layer"));
  if (layer == nullptr || layer->childItems().isEmpty()) return false;
  // Image.Ready
  return layer->childItems().front()->property("status").toInt() == 1;
}

// Floats the selection as "Float" does and waits for the clips window's
// first frame with its picture; the time taken, in ms.
std::optional<double> float_and_wait(App& a) {
  a.close_all_clips();
  std::atomic<bool> drawn{false};
  QMetaObject::Connection swapped;
  QElapsedTimer clock;
  clock.start();
  emit a.api.float_page(0, 200, 150, 300, 200);
  const bool shown = App::run_until([&] {
    ClipsBoard* board = a.board();
    if (board == nullptr || board->clips().empty() || board->board_window() == nullptr)
      return false;
    QQuickWindow& window = *board->board_window();
    if (!swapped) {
      // A frame counts once it holds the picture.
      swapped = QObject::connect(
          &window, &QQuickWindow::frameSwapped, &window,
          [&drawn, &window] { drawn = drawn || picture_ready(window, 0); }, Qt::DirectConnection);
      drawn = false;
    }
    return window.isVisible() && window.isExposed() && drawn;
  });
  const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  QObject::disconnect(swapped);
  if (!shown) return std::nullopt;
  return ms;
}

void BM_FloatToClipShown(benchmark::State& state) {
  App& a = app();
  if (!select_area(a, 300, 200)) return state.SkipWithError("no selection");
  std::vector<double> times;
  for (auto _ : state) {
    const auto first = float_and_wait(a);
    if (!first) return state.SkipWithError("the first clip was not shown");
    state.counters["first_ms"] = *first;
    for (int round = 0; round < 20; ++round) {
      const auto t = float_and_wait(a);
      if (!t) return state.SkipWithError("a clip was not shown");
      times.push_back(*t);
    }
  }
  state.counters["p50_ms"] = percentile(times, 0.5);
  state.counters["max_ms"] = percentile(times, 1.0);
  // Of which the worker's render and the cut-out alone, at the float's dpi.
  const auto [request, rect] = a.h().viewer->with([](const controller::ViewerState& v) {
    return std::pair(*v.sides[0].open_request, v.sides[0].selection->rect);
  });
  const float dpi = controller::board::float_dpi(300, 1, rect.x0, rect.x1, 612);
  std::vector<double> renders;
  for (int round = 0; round < 10; ++round) {
    QElapsedTimer clock;
    clock.start();
    if (!controller::stage::render_selection_image(a.h(), request, rect, dpi))
      return state.SkipWithError("the render failed");
    renders.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
  }
  state.counters["render_p50_ms"] = percentile(renders, 0.5);
  const QImage& shown = a.board()->board_window()->grabWindow();
  state.SetLabel(std::to_string(shown.width()) + "x" + std::to_string(shown.height()) + " window");
  a.close_all_clips();
}
BENCHMARK(BM_FloatToClipShown)->Iterations(1)->Unit(benchmark::kMillisecond);

// A board of `n` clips of 300 x 200 px pictures, the window shown.
bool board_of(App& a, int n) {
  a.close_all_clips();
  QImage picture(300, 200, QImage::Format_RGBA8888);
  picture.fill(Qt::white);
  QPointer<QQuickWindow> main(a.main.window);
  for (int i = 0; i < n; ++i) {
    controller::board::open_float_board(a.h(), a.api, main, a.request(1 + i % kManualPages),
                                        picture, QRectF(200, 150, 300 - i % 7 * 10, 200));
  }
  marlpdf::bench::settle(100);
  return a.board() != nullptr && a.board()->clips().size() == static_cast<std::size_t>(n) &&
         a.board()->board_window()->isVisible();
}

void BM_DragClip(benchmark::State& state) {
  App& a = app();
  if (!board_of(a, 50)) return state.SkipWithError("no board of 50 clips");
  int k = 0;
  for (auto _ : state) {
    const int index = k % 50;
    const auto& clip = a.board()->clips()[index];
    // Back and forth by 40 px, beyond the snap distance of its old place.
    controller::board::on_drag_clip(a.main.window, index, clip.x + (k / 50 % 2 ? -40.0f : 40.0f),
                                    clip.y);
    ++k;
  }
  state.counters["clips"] = static_cast<double>(a.board()->clips().size());
  a.close_all_clips();
}
BENCHMARK(BM_DragClip)->Unit(benchmark::kMicrosecond);

void BM_ResizeClip(benchmark::State& state) {
  App& a = app();
  if (!board_of(a, 50)) return state.SkipWithError("no board of 50 clips");
  int k = 0;
  for (auto _ : state) {
    // What the grip reports on each pointer move: a pixel more or less.
    const float grow = k / 50 % 2 ? -1.0f : 1.0f;
    const auto& clip = a.board()->clips()[k % 50];
    controller::board::on_resize_clip(a.main.window, k % 50, clip.width + grow,
                                      clip.height + grow * 2 / 3);
    ++k;
  }
  state.counters["clips"] = static_cast<double>(a.board()->clips().size());
  a.close_all_clips();
}
BENCHMARK(BM_ResizeClip)->Unit(benchmark::kMicrosecond);

void BM_PinAndRefresh(benchmark::State& state) {
  App& a = app();
  for (int page = 1; page <= 7; ++page) controller::stage::pin_page(a.h(), a.api, a.request(page));
  if (a.api.pin_rows()->rows().size() != 7) return state.SkipWithError("seven pins were not made");
  marlpdf::bench::settle(100);
  std::vector<double> pins, unpins;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    controller::stage::pin_page(a.h(), a.api, a.request(8));
    pins.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    clock.restart();
    controller::stage::pin_page(a.h(), a.api, a.request(8));
    unpins.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    // The toasts and queued saves run between rounds, not inside them.
    state.PauseTiming();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["pin_p50_ms"] = percentile(pins, 0.5);
  state.counters["pin_max_ms"] = percentile(pins, 1.0);
  state.counters["unpin_p50_ms"] = percentile(unpins, 0.5);
  state.counters["unpin_max_ms"] = percentile(unpins, 1.0);
  for (int row = 6; row >= 0; --row) controller::stage::unpin_page(a.h(), a.api, row);
}
BENCHMARK(BM_PinAndRefresh)->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_IdleWithFiveClips(benchmark::State& state) {
  App& a = app();
  // The process's CPU share over 3 s of an idle loop, in percent.
  const auto idle_cpu_percent = [] {
    const double cpu = marlpdf::bench::cpu_seconds();
    QElapsedTimer clock;
    clock.start();
    marlpdf::bench::settle(3000);
    return 100 * (marlpdf::bench::cpu_seconds() - cpu) /
           (static_cast<double>(clock.elapsed()) / 1000);
  };
  for (auto _ : state) {
    // The same process with no clip shown, beside it.
    a.close_all_clips();
    marlpdf::bench::settle(1000);
    state.counters["idle_cpu_percent_no_clips"] = idle_cpu_percent();
    if (!board_of(a, 5)) return state.SkipWithError("no board of 5 clips");
    // The cards' fades and the first frames are over after a second.
    marlpdf::bench::settle(1000);
    state.counters["idle_cpu_percent"] = idle_cpu_percent();

    // A whole page floated at the highest density: 2550 px on screen for
    // its 612 pt asks for 600 dpi (a 5120 px render limit applies). The RSS
    // its clip adds once shown (the picture and the window's backing
    // store), and the picture's own bytes.
    a.close_all_clips();
    marlpdf::bench::settle(200);
    const QSizeF page = page_on_screen(a);
    controller::stage::on_selection_made(a.h(), a.api, 0, 0, 0, 1, 1, true);
    if (!App::run_until([&] {
          const QString label = a.api.left_side()->selection_label();
          return !label.isEmpty() && !label.startsWith(QStringLiteral("Reading"));
        }))
      return state.SkipWithError("the page was not selected");
    const double before = rss_mib();
    emit a.api.float_page(0, 0, 0, 2550, static_cast<float>(2550 * page.height() / page.width()));
    if (!App::run_until([&] { return a.board() && !a.board()->clips().empty(); }))
      return state.SkipWithError("the page clip was not made");
    marlpdf::bench::settle(500);
    state.counters["full_page_clip_rss_mib"] = rss_mib() - before;
    state.counters["picture_mib"] =
        static_cast<double>(a.board()->picture(0).sizeInBytes()) / (1 << 20);
    a.close_all_clips();
  }
}
BENCHMARK(BM_IdleWithFiveClips)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return marlpdf::bench::run_ui_benchmarks(argc, argv, [] { app_slot().reset(); });
}
