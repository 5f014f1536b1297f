// The controller's own costs, on a temporary home whose index holds 13,000
// pages (650 PDFs of 20 pages, stored directly) and with the real workers
// (build/marlpdf --worker):
//  - start_controller from the call to its return (both workers spawned),
//    and the drop that follows;
//  - run_startup_checks alone;
//  - apply_settings as the UI thread sees it (settings.json on this disk);
//  - the UI-thread part of open_page_in_viewer with 500 published hits;
//  - clear_search with 200 result cards published;
//  - refresh_library_model with 100 history and 100 favourite entries;
//  - record_search_history_task, until the window shows the new entry.
// The CPU of the idle window with the controller up is gui_shell_bench's
// idle row (run_gui starts this controller).
//
//   build/bench/gui_controller_bench

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QQuickWindow>
#include <filesystem>

#include "appdata/settings.h"
#include "appdata/user_files.h"
#include "bench/gui_bench_support.h"
#include "controller/controller.h"
#include "controller/core/toasts.h"
#include "controller/library/library.h"
#include "controller/search/clear_search.h"
#include "controller/search/search_history.h"
#include "controller/settings/settings_apply.h"
#include "controller/startup_checks.h"
#include "controller/viewer/viewer_open.h"
#include "db/extracted_file.h"
#include "db/index_db.h"
#include "paths/path_key.h"
#include "testing/app_process.h"
#include "testing/gui_home.h"
#include "testing/index_writes.h"
#include "ui/api/app_window_api.h"

namespace {

namespace fs = std::filesystem;
namespace appdata = marl_core::appdata;
using namespace marlpdf::controller;

// Each benchmark first makes the application object, then the shared home, and only then a
// controller, since Qt objects need the application and the controller reads the home. The home is
// built once and outlives the single benchmarks, while each benchmark makes controllers of its
// own. Setup stays before the loops or under a paused timer, so the timings cover the controller
// call under test, plus the wait for the window in the history benchmark.
constexpr int kFiles = 650;
constexpr int kPagesPerFile = 20;

// One home for every benchmark: settings naming the library folder and an
// index of kFiles × kPagesPerFile pages whose files exist and are unchanged,
// so the start's scan finds nothing to do.
struct Home {
  marl_testing::GuiHome home;
  Home() {
    home.write_settings([](auto& s) { s.check_updates = false; });
    auto db = marl_core::db::open_index_db(appdata::index_db_path(home.dirs()));
    if (!db) throw std::runtime_error(db.error().message);
    for (int f = 0; f < kFiles; ++f) {
      const fs::path path = home.library() / ("file" + std::to_string(f) + ".pdf");
      // The file holds just a header line; the searchable text comes from the pages stored below,
      // not from reading this PDF.
      marl_testing::write_file_bytes(path, "%PDF-1.4\n");
      // The row is stored with the modification time and size read back from disk, so that it
      // agrees with the file when the scan compares them.
      struct stat st {};
      ::stat(path.c_str(), &st);
      std::vector<marl_core::records::ExtractedPage> pages(kPagesPerFile);
      for (int p = 0; p < kPagesPerFile; ++p) {
        pages[p].page_num = p + 1;
        pages[p].text =
            "voltage regulator ripple page " + std::to_string(p) + " of file " + std::to_string(f);
      }
      auto stored = marl_testing::store_extracted(
          db->connection, marl_core::paths::make_path_key(path), st.st_mtim.tv_sec, st.st_size,
          std::move(pages), {}, 0);
      if (!stored) throw std::runtime_error(stored.error().message);
    }
  }
};

Home& home() {
  // Built on the first call, which each benchmark makes before its loop so that storing 13,000
  // pages is not timed.
  static Home h;
  return h;
}

using marlpdf::bench::StartedController;

void BM_StartController(benchmark::State& state) {
  marlpdf::bench::offscreen_app();
  home();
  for (auto _ : state) {
    // api and window are declared before the controller and so destroyed after it; the controller
    // works on references to both.
    marlpdf::ui::AppWindowApi api;
    QQuickWindow window;
    ControllerOptions options;
    options.worker_exe = marl_testing::marlpdf_path();
    auto started = start_controller(api, window, nullptr, std::move(options));
    if (!started) {
      state.SkipWithError(started.error().c_str());
      return;
    }
    // The drop and the events it leaves run with the timer stopped, so the reported time is that
    // of the start alone. They still finish before the next round makes a new window.
    state.PauseTiming();
    started->reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["pages"] = kFiles * kPagesPerFile;
}
BENCHMARK(BM_StartController)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_StartupChecks(benchmark::State& state) {
  marlpdf::bench::offscreen_app();
  home();
  StartedController s;
  const auto settings = read_current_settings(s.h());
  for (auto _ : state)
    run_startup_checks(*s.controller->api, s.controller->handle, s.controller->startup_reads,
                       settings);
}
BENCHMARK(BM_StartupChecks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ApplySettings(benchmark::State& state) {
  marlpdf::bench::offscreen_app();
  home();
  StartedController s;
  // Flipped in each iteration, so from the second call on the value differs from the one just
  // applied: true, false, true and so on.
  bool on = false;
  for (auto _ : state)
    apply_settings(s.h(), [&](auto& settings) { settings.show_mascot = on = !on; });
}
// The statistic is taken over the 20 repetitions, each of them the mean of 5 calls, so it is not a
// percentile of single calls.
BENCHMARK(BM_ApplySettings)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(20)
    ->Iterations(5)
    ->ComputeStatistics("p95", [](const std::vector<double>& v) {
      std::vector<double> sorted = v;
      std::sort(sorted.begin(), sorted.end());
      // With 20 values the index is 0.95 * 19 = 18.05, cut to 18: the second largest.
      return sorted[static_cast<std::size_t>(0.95 * (sorted.size() - 1))];
    });

void BM_OpenPageWith500Hits(benchmark::State& state) {
  marlpdf::bench::offscreen_app();
  home();
  StartedController s;
  s.h().search->with([](SearchState& st) {
    st.query = "voltage regulator";
    st.highlight_terms = {"voltage", "regulator"};
    st.hits.resize(500);
    for (int i = 0; i < 500; ++i) {
      // Each hit gets its own file id, and pages cycle through 1 to 20. The last one, i = 499, is
      // file 500 at page 1 + 499 % 20 = 20, so it is the only hit in the file opened below.
      st.hits[i].file_id = i + 1;
      st.hits[i].page_num = 1 + i % kPagesPerFile;
      st.hits[i].snippet = "the \xEE\x80\x80voltage\xEE\x80\x81 regulator";
    }
  });
  ViewerPageRequest request;
  request.path = home().home.library() / "file499.pdf";
  request.file_name = "file499.pdf";
  // file499.pdf is the 500th file stored, which matches id 500 when ids count from 1.
  request.file_id = 500;
  request.page = 1 + 499 % kPagesPerFile;
  int page = 0;
  for (auto _ : state) {
    // Moves to another page each round, 1 to 20 and then 1 again, so no two successive calls ask
    // for the same page.
    request.page = 1 + (page++ % kPagesPerFile);
    // No events are processed in this loop, so the time ends when the call returns.
    open_page_in_viewer(s.h(), *s.api, 0, request);
  }
}
BENCHMARK(BM_OpenPageWith500Hits)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ClearSearchWith200Cards(benchmark::State& state) {
  marlpdf::bench::offscreen_app();
  home();
  StartedController s;
  std::vector<marlpdf::ui::CardRow> cards(200);
  for (int i = 0; i < 200; ++i) cards[i].title = QString("file%1.pdf").arg(i);
  for (auto _ : state) {
    // Cards, hits and the blank flag are put back before each round, untimed; otherwise only the
    // first round would have 200 cards to clear.
    state.PauseTiming();
    s.api->result_cards()->reset_rows(cards);
    s.api->write_query_blank(false);
    s.h().search->with([](SearchState& st) { st.hits.resize(200); });
    state.ResumeTiming();
    clear_search(s.h(), *s.api);
  }
}
BENCHMARK(BM_ClearSearchWith200Cards)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RefreshLibraryModel(benchmark::State& state) {
  marlpdf::bench::offscreen_app();
  home();
  StartedController s;
  // Filled once before the loop, so the lists do not grow with the iteration count and each
  // refresh works on the same entries.
  s.h().library->with([](appdata::Library& lib) {
    for (int i = 0; i < 100; ++i) {
      lib.history.push_back(home().home.path() / "Documents" / ("h" + std::to_string(i) + ".pdf"));
      lib.favourites.push_back(home().home.path() / "Specs" / ("f" + std::to_string(i) + ".pdf"));
    }
  });
  for (auto _ : state) library::refresh_library_model(s.h(), *s.api);
}
BENCHMARK(BM_RefreshLibraryModel)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecordSearchHistory(benchmark::State& state) {
  marlpdf::bench::offscreen_app();
  home();
  StartedController s;
  int n = 0;
  for (auto _ : state) {
    // Seven queries in turn make each one differ from the one before. With a single repeated text,
    // the wait below would find it at the front already and end at once.
    const std::string query = "query " + std::to_string(n++ % 7);
    // The task is given only the handle, so the query has to be in the search state before it
    // starts.
    s.h().search->with([&](SearchState& st) { st.query = query; });
    record_search_history_task(s.h());
    const QString shown = QString::fromStdString(query);
    // Events must be processed here for the new entry to reach the window's list. The empty test
    // comes first because front() needs at least one row.
    while (s.api->recent_searches()->rows().empty() ||
           s.api->recent_searches()->rows().front() != shown)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
}
BENCHMARK(BM_RecordSearchHistory)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
