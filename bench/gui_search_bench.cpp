// The search as the window sees it, on an index of real PDFs: the whole
// controller started on a temporary home as the application starts it (real
// workers, search by meaning off, at most 500 hits as the settings' default)
// and driven through the main window's interface object, without QML:
//  - SubmitToResults: from submit_query to the result cards replaced, for
//    queries of one to three words; p50, p95 and max over every submit;
//  - InterruptLatency: from a newer submit to the return of the older search
//    it interrupts (the older search is kept inside SQLite by a progress
//    handler that slows it down, so that there is something to interrupt);
//  - ShowResults200Cards: the UI thread's publish of about 200 cards and 500
//    page rows (the models built and set), the longest event of each publish;
//  - BurstOfTenSubmits: ten submits of different queries 30 ms apart, then
//    the last one's results: the longest single stall of the UI thread (an
//    event or a handler call) over the burst;
//  - FilterChangeToResults: a refine filter changed (Modified "Year" and
//    back to "Any") and apply_refine_filters emitted, until the result cards
//    are replaced; p50, p95 and max;
//  - AuthorBurst: 20 edits of the author filter 30 ms apart, each emitting
//    apply_refine_filters as the refine panel's field does: how many times
//    the cards were published for the burst (the search loop folds
//    triggers) and the longest UI-thread stall;
//  - SubmitToResultsWhileOcr: submit to cards while the indexer OCRs the
//    scanned PDFs of MARL_BENCH_SCANS, then the workers' processor time
//    over 15 s once the OCR is done.
// UI-thread times come from the application's notify(): every event the
// loop delivers at depth 0 is timed.
//
// The index: bench/real_index.sh BUILD_DIR makes it once, under
// BUILD_DIR/bench-data (about 13,000 pages of Debian's documentation in
// text PDFs, indexed by marlpdf --bench-index); each run copies it into its
// temporary home.
//
//   bench/real_index.sh build
//   build/bench/gui_search_bench
//
//   MARL_BENCH_DB=PATH    another index made by marlpdf --bench-index
//   MARL_BENCH_PDFS=DIR   the folder it was made from (still in place)
//   MARL_BENCH_SCANS=DIR  scanned PDFs for SubmitToResultsWhileOcr (skipped
//                         without; bench/ocr_real_scan.sh keeps its scans
//                         with OCR_BENCH_WORK=DIR, in DIR/scans)

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "appdata/app_dirs.h"
#include "bench/gui_bench_support.h"
#include "controller/controller.h"
#include "testing/child_processes.h"
#include "testing/gui_home.h"
#include "testing/ocr_resources.h"
#include "ui/api/app_window_api.h"
#include "update/update_types.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace marlpdf::controller;

fs::path bench_db() {
  const char* env = std::getenv("MARL_BENCH_DB");
  return env && *env ? fs::path(env) : fs::path(MARL_BINARY_DIR) / "bench-data" / "real-pages.db";
}
fs::path bench_pdfs() {
  const char* env = std::getenv("MARL_BENCH_PDFS");
  return env && *env ? fs::path(env) : fs::path(MARL_BINARY_DIR) / "bench-data" / "real-pdfs";
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

// The application object, timing every event delivered at depth 0.
class TimedApp : public QGuiApplication {
 public:
  using QGuiApplication::QGuiApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_++ > 0) {
      const bool r = QGuiApplication::notify(receiver, event);
      --depth_;
      return r;
    }
    ++events_;
    const auto start = Clock::now();
    const bool r = QGuiApplication::notify(receiver, event);
    longest_ = std::max(longest_, Clock::now() - start);
    --depth_;
    return r;
  }
  // The longest event since the last call, and a fresh start.
  Clock::duration take_longest() { return std::exchange(longest_, Clock::duration::zero()); }
  // How many events the loop has delivered at depth 0 (the current one
  // included).
  std::uint64_t events() const { return events_; }

 private:
  int depth_ = 0;
  std::uint64_t events_ = 0;
  Clock::duration longest_{};
};

TimedApp& app() {
  static int argc = 1;
  static char name[8] = "marlpdf";
  static char* argv[2] = {name, nullptr};
  static TimedApp* a = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new TimedApp(argc, argv);
  }();
  return *a;
}

// A home holding a copy of the real index, with the folder it was made from
// as the first indexed folder and an empty folder of the home as the second
// (BM_SubmitToResultsWhileOcr puts scans there).
struct RealIndexHome {
  TimedApp& application = app();  // before any Qt object
  marl_testing::GuiHome home;
  fs::path scans = home.path() / "scans";
  RealIndexHome() {
    // The indexer in this process looks for the OCR models beside the
    // executable; the build's own resource folder holds them.
    marl_testing::use_ocr_resources();
    if (!fs::exists(bench_db()))
      throw std::runtime_error("no index at " + bench_db().string() +
                               ": run bench/real_index.sh BUILD_DIR first");
    home.write_settings([this](auto& s) {
      s.roots = {bench_pdfs(), scans};
      s.semantic_enabled = false;
      s.check_updates = false;
      s.last_version = std::string(marl_core::update::application_version);
    });
    const fs::path db = marl_core::appdata::index_db_path(home.dirs());
    fs::create_directories(db.parent_path());
    fs::copy_file(bench_db(), db, fs::copy_options::overwrite_existing);
    fs::create_directories(scans);
  }
};

// The controller on that home, started once the start's scan has found
// nothing to do.
struct Started : RealIndexHome, marlpdf::bench::StartedController {
  // The publishes seen: the events of the UI thread in which the search's
  // outcome reached the window. A publish updates the cards row by row (a
  // reset, inserted, removed or changed rows), the summary and the timing
  // within one event, so the changes of one event count once. A publish
  // that changes none of these shows nothing and is not counted.
  int cards_set = 0;
  std::uint64_t counted_event = 0;

  Started() {
    const auto published = [this] {
      if (application.events() == counted_event) return;
      counted_event = application.events();
      ++cards_set;
    };
    QAbstractItemModel* cards = api->result_cards();
    QObject::connect(cards, &QAbstractItemModel::modelReset, api.get(), published);
    QObject::connect(cards, &QAbstractItemModel::rowsInserted, api.get(), published);
    QObject::connect(cards, &QAbstractItemModel::rowsRemoved, api.get(), published);
    QObject::connect(cards, &QAbstractItemModel::dataChanged, api.get(), published);
    QObject::connect(api.get(), &marlpdf::ui::AppWindowApi::result_summary_changed, api.get(),
                     published);
    QObject::connect(api.get(), &marlpdf::ui::AppWindowApi::result_timing_changed, api.get(),
                     published);
    // The start's scan walks the folder and finds every file unchanged. The
    // first turn of the loop lets it begin.
    app().processEvents(QEventLoop::AllEvents, 50);
    marlpdf::bench::wait_until(
        [this] {
          return !api->scanning() && !api->indexer_busy() && api->indexed_file_count() > 0;
        },
        Clock::now() + std::chrono::seconds(120));
  }

  // The field's edit and the submit, as the search field sends them.
  void submit(const std::string& text) {
    const QString q = QString::fromStdString(text);
    api->write_query_text(q);
    emit api->query_edited(q);
    emit api->submit_query();
  }
  // Lets the loop run until the cards have been set `count` times in all.
  bool wait_for_cards(int count, std::chrono::seconds limit = std::chrono::seconds(20)) {
    return marlpdf::bench::wait_until([&] { return cards_set >= count; }, Clock::now() + limit);
  }
  // Delivers what is pending, up to 20 times over, without waiting for more:
  // the next round starts as soon as the loop is idle. (A time limit on
  // processEvents bounds each pass; it never makes a pass wait.) A real
  // pause here changes the interrupt latency measured below, which the
  // rounds take back to back.
  void settle() {
    for (int i = 0; i < 20; ++i) app().processEvents(QEventLoop::AllEvents, 5);
  }
};

Started& started() {
  static Started* s = new Started();  // lives to the end of the process
  return *s;
}

const std::vector<std::string> kQueries = {"font",
                                           "hyphenation",
                                           "bibliography",
                                           "footnote",
                                           "graphics",
                                           "margin",
                                           "font size",
                                           "page layout",
                                           "math mode",
                                           "line spacing",
                                           "table of contents",
                                           "cross reference",
                                           "beamer overlay",
                                           "index entries",
                                           "colour",
                                           "tikz node",
                                           "float placement",
                                           "unicode input encoding",
                                           "section heading style",
                                           "page break penalty"};

void report(benchmark::State& state, const std::vector<double>& v) {
  state.counters["p50_ms"] = percentile(v, 0.5);
  state.counters["p95_ms"] = percentile(v, 0.95);
  state.counters["max_ms"] = percentile(v, 1.0);
  state.counters["n"] = static_cast<double>(v.size());
}

void BM_SubmitToResults(benchmark::State& state) {
  Started& s = started();
  std::vector<double> times;
  std::size_t cards = 0;
  for (auto _ : state) {
    for (std::size_t round = 0; round < 5; ++round) {
      for (const auto& q : kQueries) {
        const int before = s.cards_set;
        const QString text = QString::fromStdString(q);
        s.api->write_query_text(text);
        emit s.api->query_edited(text);
        const auto start = Clock::now();
        emit s.api->submit_query();
        if (!s.wait_for_cards(before + 1)) {
          state.SkipWithError(("no results for " + q).c_str());
          return;
        }
        times.push_back(ms(Clock::now() - start));
        cards += s.api->result_cards()->rows().size();
        s.settle();
      }
    }
  }
  report(state, times);
  // The process's first search with results: the results list and its
  // cards are made (and their components read) for it.
  state.counters["first_ms"] = times.empty() ? 0 : times.front();
  state.counters["cards_per_query"] =
      static_cast<double>(cards) / static_cast<double>(times.size());
}
BENCHMARK(BM_SubmitToResults)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Slows every statement of the search connection down while `slow` is set:
// 200 µs of waiting per 100 virtual-machine steps. The interrupt flag is
// still checked at each step.
std::atomic<bool> g_slow{false};
std::atomic<int> g_slow_calls{0};
int slow_down(void*) {
  if (g_slow.load()) {
    g_slow_calls.fetch_add(1);
    const auto until = Clock::now() + std::chrono::microseconds(200);
    while (Clock::now() < until) {
    }
  }
  return 0;
}

void BM_InterruptLatency(benchmark::State& state) {
  Started& s = started();
  s.h().search_db->with([](marl_core::db::Connection& c) {
    sqlite3_progress_handler(c.raw(), 100, slow_down, nullptr);
  });
  std::vector<double> times;
  std::size_t i = 0;
  for (auto _ : state) {
    for (int round = 0; round < 30; ++round, ++i) {
      // The older query is submitted without an edit, so that no completion
      // lookup shares the connection with it.
      g_slow = true;
      s.api->write_query_text(QString::fromStdString(kQueries[i % kQueries.size()]));
      emit s.api->submit_query();
      const std::uint64_t older = s.h().search->copy().generation;
      const auto until = Clock::now() + std::chrono::seconds(10);
      while (s.h().running_generation->load() != older && Clock::now() < until)
        std::this_thread::yield();
      g_slow_calls = 0;
      while (g_slow_calls.load() < 5 && Clock::now() < until) std::this_thread::yield();
      if (s.h().running_generation->load() != older) {
        state.SkipWithError("the older search never ran inside SQLite");
        break;
      }
      const int before = s.cards_set;
      g_slow = false;
      s.api->write_query_text(QString::fromStdString(kQueries[(i + 7) % kQueries.size()]));
      const auto start = Clock::now();
      emit s.api->submit_query();  // raises the generation: interrupts the older search
      while (s.h().running_generation->load() == older) {
      }
      times.push_back(ms(Clock::now() - start));
      s.wait_for_cards(before + 1);
      s.settle();
    }
  }
  s.h().search_db->with(
      [](marl_core::db::Connection& c) { sqlite3_progress_handler(c.raw(), 0, nullptr, nullptr); });
  report(state, times);
}
BENCHMARK(BM_InterruptLatency)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Two broad queries whose 500 hits spread over about 200 PDFs of the index
// bench/real_index.sh makes, taken in turn
// so that every publish replaces the cards.
const std::vector<std::string> kBroad = {"contents", "documentation"};

void BM_ShowResults200Cards(benchmark::State& state) {
  Started& s = started();
  std::vector<double> times;
  std::size_t cards = 0, rows = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    for (int round = 0; round < 20; ++round, ++i) {
      const int before = s.cards_set;
      s.submit(kBroad[i % kBroad.size()]);
      // Only the publish's own closure runs long on the UI thread here.
      app().processEvents();
      app().take_longest();
      if (!s.wait_for_cards(before + 1)) {
        state.SkipWithError("no results");
        return;
      }
      times.push_back(ms(app().take_longest()));
      cards += s.api->result_cards()->rows().size();
      for (const auto& card : s.api->result_cards()->rows()) rows += card.pages.size();
      s.settle();
    }
  }
  report(state, times);
  state.counters["cards"] = static_cast<double>(cards) / static_cast<double>(times.size());
  state.counters["page_rows"] = static_cast<double>(rows) / static_cast<double>(times.size());
}
BENCHMARK(BM_ShowResults200Cards)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_BurstOfTenSubmits(benchmark::State& state) {
  Started& s = started();
  std::vector<double> stalls;
  std::size_t i = 0;
  for (auto _ : state) {
    for (int burst = 0; burst < 10; ++burst) {
      s.settle();
      app().take_longest();
      Clock::duration longest{};
      int before_last = 0;
      for (int n = 0; n < 10; ++n, ++i) {
        before_last = s.cards_set;
        const auto start = Clock::now();
        s.submit(kQueries[i % kQueries.size()]);
        longest = std::max(longest, Clock::now() - start);
        marlpdf::bench::run_events_until(Clock::now() + std::chrono::milliseconds(30));
      }
      // The cards change only for the newest generation once it is raised:
      // the results of the last submit.
      if (!s.wait_for_cards(before_last + 1)) {
        state.SkipWithError("no results for the last submit");
        return;
      }
      s.settle();
      stalls.push_back(ms(std::max(longest, app().take_longest())));
    }
  }
  state.counters["p50_longest_stall_ms"] = percentile(stalls, 0.5);
  state.counters["max_longest_stall_ms"] = percentile(stalls, 1.0);
}
BENCHMARK(BM_BurstOfTenSubmits)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_FilterChangeToResults(benchmark::State& state) {
  Started& s = started();
  std::vector<double> times;
  for (auto _ : state) {
    for (const auto& q : kQueries) {
      const int submitted = s.cards_set;
      s.submit(q);
      if (!s.wait_for_cards(submitted + 1)) {
        state.SkipWithError(("no results for " + q).c_str());
        return;
      }
      s.settle();
      for (const int choice : {4, 0}) {
        const int before = s.cards_set;
        s.api->write_modified_filter(choice);
        const auto start = Clock::now();
        emit s.api->apply_refine_filters();
        if (!s.wait_for_cards(before + 1)) {
          state.SkipWithError(("no results after a filter change for " + q).c_str());
          return;
        }
        times.push_back(ms(Clock::now() - start));
        s.settle();
      }
    }
  }
  report(state, times);
}
BENCHMARK(BM_FilterChangeToResults)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_AuthorBurst(benchmark::State& state) {
  Started& s = started();
  std::vector<double> published;
  std::vector<double> stalls;
  const QString typed = QStringLiteral("Debian Documentation");
  for (auto _ : state) {
    for (int burst = 0; burst < 5; ++burst) {
      const int submitted = s.cards_set;
      s.submit(kQueries[static_cast<std::size_t>(burst)]);
      if (!s.wait_for_cards(submitted + 1)) {
        state.SkipWithError("no results before the burst");
        return;
      }
      s.settle();
      app().take_longest();
      const int before = s.cards_set;
      for (int n = 1; n <= 20; ++n) {
        s.api->write_author_filter(typed.left(n));
        emit s.api->apply_refine_filters();
        marlpdf::bench::run_events_until(Clock::now() + std::chrono::milliseconds(30));
      }
      // Whatever the loop still runs for the burst ends within two seconds.
      marlpdf::bench::run_events_until(Clock::now() + std::chrono::seconds(2));
      published.push_back(s.cards_set - before);
      stalls.push_back(ms(app().take_longest()));
      s.api->write_author_filter(QString());
      emit s.api->apply_refine_filters();
      s.wait_for_cards(s.cards_set + 1);
      s.settle();
    }
  }
  state.counters["publishes_per_burst_p50"] = percentile(published, 0.5);
  state.counters["publishes_per_burst_max"] = percentile(published, 1.0);
  state.counters["max_longest_stall_ms"] = percentile(stalls, 1.0);
}
BENCHMARK(BM_AuthorBurst)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The folder of scanned PDFs BM_SubmitToResultsWhileOcr copies into the
// home's scans folder (image-only PDFs, such as bench/ocr_real_scan.sh
// makes), or none.
fs::path bench_scans() {
  const char* env = std::getenv("MARL_BENCH_SCANS");
  return env && *env ? fs::path(env) : fs::path();
}

// The processor time, in clock ticks, of each of this process's worker
// children (utime + stime), by process id.
std::map<std::string, long long> worker_ticks() {
  std::map<std::string, long long> ticks;
  for (const pid_t child : marl_testing::live_children()) {
    const fs::path proc = fs::path("/proc") / std::to_string(child);
    std::ifstream cmdline(proc / "cmdline");
    const std::string args{std::istreambuf_iterator<char>(cmdline), {}};
    if (args.find(std::string("--worker\0", 9)) == std::string::npos) continue;
    std::ifstream stat(proc / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    // After the name: state, ppid, ... utime (14th field), stime (15th).
    std::istringstream rest(line.substr(close + 2));
    std::vector<std::string> f{std::istream_iterator<std::string>(rest), {}};
    if (f.size() < 13) continue;
    ticks[std::to_string(child)] = std::stoll(f[11]) + std::stoll(f[12]);
  }
  return ticks;
}

// Submits while the indexer OCRs scanned pages: the scans are copied into
// the second indexed folder, which the watcher finds; once pages wait for
// OCR, the queries are submitted one after the other, and every submit
// whose results came while pages were still waiting counts (p50, p95, max).
// Then, with the OCR done, the workers' processor time over 15 s of idle
// (idle_worker_cpu_ms, of the workers that ran through those 15 s).
void BM_SubmitToResultsWhileOcr(benchmark::State& state) {
  if (bench_scans().empty()) {
    state.SkipWithError("set MARL_BENCH_SCANS to a folder of scanned PDFs");
    return;
  }
  Started& s = started();
  std::vector<double> times;
  double ocr_pages = 0, idle_cpu_ms = 0, workers = 0;
  for (auto _ : state) {
    for (const auto& entry : fs::directory_iterator(bench_scans()))
      if (entry.path().extension() == ".pdf")
        fs::copy_file(entry.path(), s.scans / entry.path().filename(),
                      fs::copy_options::overwrite_existing);
    if (!marlpdf::bench::wait_until([&] { return s.api->ocr_pages_waiting() > 0; },
                                    Clock::now() + std::chrono::seconds(120))) {
      state.SkipWithError("no page waited for OCR");
      return;
    }
    for (std::size_t i = 0; s.api->ocr_pages_waiting() > 0; ++i) {
      const int before = s.cards_set;
      const QString text = QString::fromStdString(kQueries[i % kQueries.size()]);
      s.api->write_query_text(text);
      emit s.api->query_edited(text);
      const auto start = Clock::now();
      emit s.api->submit_query();
      if (!s.wait_for_cards(before + 1)) {
        state.SkipWithError("no results while OCR ran");
        return;
      }
      const double took = ms(Clock::now() - start);
      if (s.api->ocr_pages_waiting() > 0) times.push_back(took);
      s.settle();
    }
    ocr_pages = s.api->ocr_done_pages();
    marlpdf::bench::wait_until([&] { return !s.api->indexer_busy(); },
                               Clock::now() + std::chrono::seconds(120));
    // What the last page's storing set off settles first.
    marlpdf::bench::run_events_until(Clock::now() + std::chrono::seconds(3));
    const auto before = worker_ticks();
    marlpdf::bench::run_events_until(Clock::now() + std::chrono::seconds(15));
    long long idle_ticks = 0;
    workers = 0;
    // Only the workers that ran through the whole 15 s count.
    for (const auto& [pid, ticks] : worker_ticks()) {
      if (auto was = before.find(pid); was != before.end()) {
        idle_ticks += ticks - was->second;
        ++workers;
      }
    }
    idle_cpu_ms =
        static_cast<double>(idle_ticks) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }
  report(state, times);
  state.counters["ocr_pages"] = ocr_pages;
  state.counters["idle_worker_cpu_ms"] = idle_cpu_ms;
  state.counters["workers"] = workers;
}
BENCHMARK(BM_SubmitToResultsWhileOcr)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
