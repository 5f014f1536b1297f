// The viewer in the running application: the real window (offscreen,
// software renderer, as the GUI tests draw), the real interactive worker and
// an index of generated PDFs (a 60-page text manual and three dense pages of
// 5,000 words in a grid each), all on a temporary home. The benchmarks run
// inside the application's event loop once the window is shown:
//  - PageRowToImage: from the page row's open callback (what its click
//    sends) to the first frame drawn with the new page image, text pages in
//    fit mode on a warm worker; p50, p95, max. SamePageFromCache: the same,
//    for a page the render cache holds.
//  - TwentyPageSteps: 20 page steps 30 ms apart; from the last step to the
//    first frame with the last page, and the Render requests sent for the
//    pages stepped over.
//  - DensePageGuiStall: the largest gap of a 4 ms timer on the GUI thread
//    while a dense page is opened, flipped, zoomed and wholly selected as an
//    area (Ctrl+A's selection, with its table detection).
//  - HitTestSelection: the window's hit test on the dense page, per call.
//  - IdleAfterFiftyPages: the process's RSS after 50 different pages were
//    opened, beside the render cache's bound plus two page images; then the
//    CPU share of the idle window and the frames it draws once the sparkle
//    has played, with the dock's mascot and without it.
//
//   build/bench/gui_viewer_bench

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ui_bench_support.h"
#include "controller/controller.h"
#include "controller/core/ui_post.h"
#include "controller/run_gui.h"
#include "controller/viewer/viewer_render.h"
#include "testing/app_process.h"
#include "testing/gui_home.h"
#include "ui/api/app_window_api.h"
#include "ui/api/viewer_side_view.h"
#include "update/update_types.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace marlpdf;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

double rss_mib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

constexpr int kManualPages = 60;
constexpr int kDensePages = 3;

marl_testing::LibraryPdf manual() {
  marl_testing::LibraryPdf pdf;
  pdf.name = "manual.pdf";
  for (int page = 1; page <= kManualPages; ++page) {
    // Words of its own on every page, so that no page reads as a copy of
    // another.
    // The hit's words stand mid-page among them, away from where running
    // headers are looked for.
    std::vector<std::string> lines;
    for (int line = 0; line < 30; ++line) {
      std::string text;
      for (int word = 0; word < 10; ++word)
        text += "term" + std::to_string((page * 30 + line) * 10 + word) + " ";
      if (line == 12 + page % 5) text += "relay coil voltage";
      lines.push_back(text);
    }
    pdf.doc.pages.push_back(marl_testing::text_page(lines));
  }
  return pdf;
}

// 125 rows of 40 words in columns: a page of 5,000 words that reads as a
// table. The first cell says "relay", so the search finds the page.
marl_testing::LibraryPdf dense() {
  marl_testing::LibraryPdf pdf;
  pdf.name = "dense.pdf";
  for (int page = 0; page < kDensePages; ++page) {
    marl_testing::PageSpec p;
    for (int row = 0; row < 125; ++row) {
      for (int col = 0; col < 40; ++col) {
        const int n = row * 40 + col;
        p.texts.push_back({20 + col * 14.5, 770 - row * 6.0, 4,
                           n == 0 ? std::string("relay") : "w" + std::to_string(n)});
      }
    }
    pdf.doc.pages.push_back(p);
  }
  return pdf;
}

// The running application, as the benchmarks drive it.
struct App {
  controller::Controller* c = nullptr;
  std::atomic<int> swaps{0};
  std::int64_t manual_id = -1;
  std::int64_t dense_id = -1;
  double rss_before_pages_mib = 0;  // once the window is shown, before any page

  ui::AppWindowApi& api() { return *c->api; }
  ui::ViewerSideView& side() { return *c->api->left_side(); }
  const controller::ControllerHandle& h() { return c->handle; }
  std::uint64_t renders_sent() {
    return dynamic_cast<const controller::PageRenderTasks&>(*h().viewer_tasks).renders_sent();
  }

  // Runs the loop until `done` holds (false after 60 s).
  template <typename Pred>
  bool run_until(Pred done) {
    return bench::wait_until(done, Clock::now() + std::chrono::seconds(60));
  }
  // Lets the loop wait for events for `d`, as the idle application does.
  void run_for(Clock::duration d) {
    QEventLoop loop;
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(d), &loop,
                       &QEventLoop::quit);
    loop.exec();
  }

  bool shows(std::int64_t file_id, int page) {
    return h().viewer->with([&](const controller::ViewerState& v) {
      const auto& shown = v.sides[0].shown_page;
      return shown && shown->file.id == file_id && shown->page == page;
    });
  }
  // Whether the side holds the words of `page` of `file_id`.
  bool words_read(std::int64_t file_id, int page) {
    return h().viewer->with([&](const controller::ViewerState& v) {
      return v.sides[0].words && v.sides[0].words_key.page.file.id == file_id &&
             v.sides[0].words_key.page.page == page;
    });
  }
  // Once the side shows `page` of `file_id`: the time of the first frame
  // drawn after that.
  std::optional<Clock::time_point> frame_with(std::int64_t file_id, int page) {
    if (!run_until([&] { return shows(file_id, page) && side().open(); })) return std::nullopt;
    const int before = swaps.load();
    c->window->update();
    if (!run_until([&] { return swaps.load() > before; })) return std::nullopt;
    return Clock::now();
  }
  // Opens a hit's page as its page row does; the time to its first frame.
  std::optional<double> open_hit(std::int64_t file_id, int page) {
    const auto start = Clock::now();
    emit api().open_page_hit(static_cast<int>(file_id), page);
    const auto shown = frame_with(file_id, page);
    if (!shown) return std::nullopt;
    return ms(*shown - start);
  }
};

App& app() {
  static App a;
  return a;
}

void BM_PageRowToImage(benchmark::State& state) {
  App& a = app();
  std::vector<double> times;
  double first_open = 0;
  for (auto _ : state) {
    // The process's first open: the viewer's page parts are made (and their
    // components read) now; the steps after it are warm.
    const auto first = a.open_hit(a.manual_id, 1);
    if (!first) return state.SkipWithError("page 1 not shown");
    first_open = *first;
    for (int page = 2; page <= 41; ++page) {
      const auto t = a.open_hit(a.manual_id, page);
      if (!t) return state.SkipWithError("a page was not shown");
      times.push_back(*t);
    }
  }
  state.counters["p50_ms"] = percentile(times, 0.5);
  state.counters["p95_ms"] = percentile(times, 0.95);
  state.counters["max_ms"] = percentile(times, 1.0);
  state.counters["first_open_ms"] = first_open;
}
BENCHMARK(BM_PageRowToImage)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SamePageFromCache(benchmark::State& state) {
  App& a = app();
  std::vector<double> times;
  const auto renders = a.renders_sent();
  for (auto _ : state) {
    for (int round = 0; round < 20; ++round) {
      const auto t = a.open_hit(a.manual_id, round % 2 == 0 ? 40 : 41);
      if (!t) return state.SkipWithError("a page was not shown");
      times.push_back(*t);
    }
  }
  state.counters["p50_ms"] = percentile(times, 0.5);
  state.counters["max_ms"] = percentile(times, 1.0);
  state.counters["renders"] = static_cast<double>(a.renders_sent() - renders);
}
BENCHMARK(BM_SamePageFromCache)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TwentyPageSteps(benchmark::State& state) {
  App& a = app();
  std::vector<double> times, skipped;
  for (auto _ : state) {
    for (const int first : {1, 21}) {
      emit a.api().go_to_page(0, first);
      if (!a.frame_with(a.manual_id, first)) return state.SkipWithError("no first page");
      const auto renders = a.renders_sent();
      auto last_step = Clock::now();
      for (int step = 0; step < 20; ++step) {
        last_step = Clock::now();
        emit a.api().step_page(0, 1);
        a.run_for(std::chrono::milliseconds(30));
      }
      const auto shown = a.frame_with(a.manual_id, first + 20);
      if (!shown) return state.SkipWithError("the last page was not shown");
      times.push_back(ms(*shown - last_step));
      skipped.push_back(static_cast<double>(a.renders_sent() - renders) - 1);
    }
  }
  state.counters["last_page_ms_max"] = percentile(times, 1.0);
  state.counters["skipped_renders_max"] = percentile(skipped, 1.0);
}
BENCHMARK(BM_TwentyPageSteps)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DensePageGuiStall(benchmark::State& state) {
  App& a = app();
  Clock::duration largest{};
  for (auto _ : state) {
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    auto last = Clock::now();
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const auto now = Clock::now();
      largest = std::max(largest, now - last);
      last = now;
    });
    tick.start(4);
    const char* failed = [&]() -> const char* {
      // Open, flip there and back, zoom to 200 % and select the whole page.
      if (!a.open_hit(a.dense_id, 1)) return "the dense page was not shown";
      emit a.api().step_page(0, 1);
      if (!a.frame_with(a.dense_id, 2)) return "the second dense page was not shown";
      emit a.api().step_page(0, -1);
      if (!a.frame_with(a.dense_id, 1)) return "the first dense page was not shown again";
      a.side().write_fit(false);
      a.side().write_zoom(2.0f);
      emit a.api().zoom_viewer_side(0, 2.0f);
      if (!a.run_until([&] { return a.side().page_image_data().height() > 2000; }))
        return "the zoomed page was not rendered";
      // Ctrl+A as the pane sends it: the side's fields first, then the call.
      a.side().write_area_selection(true);
      a.side().write_has_selection(true);
      emit a.api().selection_made(0, 0, 0, 1, 1, true);
      if (!a.run_until([&] {
            return a.side().has_selection() && !a.side().selection_label().isEmpty() &&
                   !a.side().selection_label().startsWith("Reading");
          }))
        return "the whole page was not selected";
      return nullptr;
    }();
    a.run_for(std::chrono::milliseconds(100));
    tick.stop();
    if (failed) return state.SkipWithError(failed);
  }
  state.counters["largest_gap_ms"] = ms(largest);
  state.SetLabel(a.side().selection_label().toStdString());
  state.counters["timer_ms"] = 4;
}
BENCHMARK(BM_DensePageGuiStall)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HitTestSelection(benchmark::State& state) {
  App& a = app();
  const std::size_t words = a.h().viewer->with([](const controller::ViewerState& v) {
    return v.sides[0].words ? v.sides[0].words->size() : 0;
  });
  if (words < 5000) return state.SkipWithError("the dense page's words are not read");
  int i = 0;
  for (auto _ : state) {
    const float x = static_cast<float>(i % 97) / 97.0f;
    const float y = static_cast<float>(i % 89) / 89.0f;
    benchmark::DoNotOptimize(a.api().hit_test_selection(0, x, y));
    ++i;
  }
  state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_HitTestSelection)->Unit(benchmark::kMicrosecond);

void BM_IdleAfterFiftyPages(benchmark::State& state) {
  App& a = app();
  for (auto _ : state) {
    a.side().write_fit(true);
    for (int page = 1; page <= 50; ++page)
      if (!a.open_hit(a.manual_id, page)) return state.SkipWithError("a page was not shown");
    state.counters["rss_mib"] = rss_mib();
    state.counters["rss_before_pages_mib"] = a.rss_before_pages_mib;
    const QImage image = a.side().page_image_data();
    state.counters["bound_mib"] = 128 + 2.0 * static_cast<double>(image.sizeInBytes()) / (1 << 20);
    // The page's words put the hit's passage in front of its matches,
    // which replays the sparkle; it plays for 896 ms, then nothing should
    // run.
    if (!a.run_until([&] { return a.words_read(a.manual_id, 50); }))
      return state.SkipWithError("the last page's words were not read");
    a.run_for(std::chrono::milliseconds(1500));
    const auto idle = [&a] {
      const double cpu = bench::cpu_seconds();
      const int frames = a.swaps.load();
      const auto start = Clock::now();
      a.run_for(std::chrono::seconds(3));
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      return std::pair{100 * (bench::cpu_seconds() - cpu) / seconds, a.swaps.load() - frames};
    };
    const auto [cpu, frames] = idle();
    state.counters["idle_cpu_percent"] = cpu;
    state.counters["idle_frames"] = frames;
    // The same without the dock's mascot, whose frames run while it shows.
    a.api().write_show_mascot(false);
    a.run_for(std::chrono::milliseconds(500));
    const auto [cpu_quiet, frames_quiet] = idle();
    state.counters["idle_cpu_percent_no_mascot"] = cpu_quiet;
    state.counters["idle_frames_no_mascot"] = frames_quiet;
  }
}
BENCHMARK(BM_IdleAfterFiftyPages)->Iterations(1)->Unit(benchmark::kMillisecond);

// Finds the file ids of the two PDFs through a search that hits every page.
bool prepare(App& a) {
  QObject::connect(
      a.c->window, &QQuickWindow::frameSwapped, a.c->window, [&a] { a.swaps.fetch_add(1); },
      Qt::DirectConnection);
  a.api().write_query_text("relay");
  emit a.api().query_edited("relay");
  emit a.api().submit_query();
  return a.run_until([&] {
    return a.h().search->with([&](const controller::SearchState& s) {
      for (const auto& hit : s.hits) {
        if (hit.file_name == "manual.pdf") a.manual_id = hit.file_id;
        if (hit.file_name == "dense.pdf") a.dense_id = hit.file_id;
      }
      return a.manual_id >= 0 && a.dense_id >= 0;
    });
  }) && a.run_until([&] {
    // Every page of both files is a hit the page rows can open.
    return a.h().search->with([&](const controller::SearchState& s) {
      return s.hits.size() == static_cast<std::size_t>(kManualPages + kDensePages);
    });
  }) && a.run_until([&] {
    // The publish opens the first hit; the benchmarks start after it.
    return a.side().open();
  });
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("QT_QUICK_BACKEND", "software", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  marl_testing::GuiHome home;
  home.write_settings([](auto& s) {
    s.semantic_enabled = false;
    s.check_updates = false;
    s.last_version = std::string(marl_core::update::application_version);
  });
  if (home.index_library({manual(), dense()}) != 2) {
    std::fprintf(stderr, "the library was not indexed\n");
    return 1;
  }
  int status = 0;
  controller::GuiHooks hooks;
  hooks.worker_exe = marl_testing::marlpdf_path();
  hooks.window_shown = [&status](controller::Controller& c) {
    QTimer::singleShot(0, c.window, [&status, &c] {
      App& a = app();
      a.c = &c;
      a.rss_before_pages_mib = rss_mib();
      if (prepare(a)) {
        benchmark::RunSpecifiedBenchmarks();
      } else {
        const auto hits = a.h().search->with([](const controller::SearchState& s) {
          std::string pages;
          for (const auto& hit : s.hits) pages += " " + std::to_string(hit.page_num);
          return pages;
        });
        std::fprintf(stderr, "the search did not find every page:%s\n", hits.c_str());
        status = 1;
      }
      controller::on_tray_quit();
    });
  };
  const std::vector<std::string> args = {"marlpdf"};
  if (auto ran = controller::run_gui(args, hooks); !ran) {
    std::fprintf(stderr, "%s\n", ran.error().c_str());
    return 1;
  }
  benchmark::Shutdown();
  return status;
}
