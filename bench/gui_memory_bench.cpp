// The window's resident memory around large searches, on an index of real
// PDFs: the controller started as the application starts it (real workers,
// search by meaning off) and driven through the main window's interface
// object, without QML. Reports VmRSS (from /proc/self/status) once the start
// has settled, after 20 heavy searches (long prefix lists, one word repeated
// thousands of times, wide prefixes), and after an idle wait
// (MARL_BENCH_IDLE_S seconds, 60 unless told) with the event loop running.
//
//   bench/real_index.sh build
//   build/bench/gui_memory_bench
//
//   MARL_BENCH_DB=PATH    another index made by marlpdf --bench-index
//   MARL_BENCH_PDFS=DIR   the folder it was made from (still in place)

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "appdata/app_dirs.h"
#include "bench/gui_bench_support.h"
#include "testing/gui_home.h"
#include "update/update_types.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path bench_db() {
  const char* env = std::getenv("MARL_BENCH_DB");
  return env && *env ? fs::path(env) : fs::path(MARL_BINARY_DIR) / "bench-data" / "real-pages.db";
}
fs::path bench_pdfs() {
  const char* env = std::getenv("MARL_BENCH_PDFS");
  return env && *env ? fs::path(env) : fs::path(MARL_BINARY_DIR) / "bench-data" / "real-pdfs";
}
int idle_seconds() {
  const char* env = std::getenv("MARL_BENCH_IDLE_S");
  return env && *env ? std::atoi(env) : 60;
}

double rss_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

std::string repeated(const std::string& word, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += (i ? " " : "") + word;
  return out;
}

// Twenty searches of the kinds that make SQLite and the ranking hold the
// most: many prefixes, one word many times, wide prefixes alone.
std::vector<std::string> heavy_queries() {
  std::vector<std::string> out;
  for (int i = 0; i < 20; ++i) {
    switch (i % 4) {
      case 0: out.push_back(repeated("a*", 300 + i)); break;
      case 1: out.push_back(repeated("alpha", 2000 + i)); break;
      case 2: out.push_back(std::string(1, static_cast<char>('a' + i)) + "*"); break;
      default: out.push_back(repeated("t* s* p*", 100 + i)); break;
    }
  }
  return out;
}

struct Home {
  QGuiApplication& application = marlpdf::bench::offscreen_app();  // before any Qt object
  marl_testing::GuiHome home;
  Home() {
    if (!fs::exists(bench_db()))
      throw std::runtime_error("no index at " + bench_db().string() +
                               ": run bench/real_index.sh BUILD_DIR first");
    home.write_settings([](auto& s) {
      s.roots = {bench_pdfs()};
      s.semantic_enabled = false;
      s.check_updates = false;
      s.last_version = std::string(marl_core::update::application_version);
    });
    const fs::path db = marl_core::appdata::index_db_path(home.dirs());
    fs::create_directories(db.parent_path());
    fs::copy_file(bench_db(), db, fs::copy_options::overwrite_existing);
  }
};

struct Started : Home, marlpdf::bench::StartedController {
  int summaries = 0;
  Started() {
    QObject::connect(api.get(), &marlpdf::ui::AppWindowApi::result_summary_changed, api.get(),
                     [this] { ++summaries; });
    marlpdf::bench::wait_until(
        [this] {
          return !api->scanning() && !api->indexer_busy() && api->indexed_file_count() > 0;
        },
        Clock::now() + std::chrono::seconds(120));
  }
  void search(const std::string& text) {
    const int before = summaries;
    const QString q = QString::fromStdString(text);
    api->write_query_text(q);
    emit api->query_edited(q);
    emit api->submit_query();
    marlpdf::bench::wait_until([&] { return summaries > before; },
                               Clock::now() + std::chrono::seconds(60));
  }
};

void BM_RssAroundHeavySearches(benchmark::State& state) {
  Started s;
  marlpdf::bench::run_events_until(Clock::now() + std::chrono::seconds(5));
  const double before = rss_mib();
  double after = 0;
  double idle = 0;
  for (auto _ : state) {
    for (const auto& q : heavy_queries()) s.search(q);
    after = rss_mib();
    marlpdf::bench::run_events_until(Clock::now() + std::chrono::seconds(idle_seconds()));
    idle = rss_mib();
  }
  state.counters["rss_before_MiB"] = before;
  state.counters["rss_after_MiB"] = after;
  state.counters["rss_idle_MiB"] = idle;
  state.counters["idle_s"] = idle_seconds();
}
BENCHMARK(BM_RssAroundHeavySearches)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
