// The window at rest over a large library: 20,000 generated one-page PDFs,
// indexed once by the real application and kept under build/bench-data (the
// library, the home with its index and settings), then the window started
// again on that home and left alone. Once its index files have not changed
// for 30 s (every file stored, every pass done), two windows of 10 s:
//  - the CPU share of the process (its threads' user and system time);
//  - the reads of the index file: pread64 calls on index_v2.db, counted by
//    strace attached to every thread, filtered by the file's path.
//
//   build/bench/index_at_rest_bench
//   MARL_BENCH_REST_FILES=5 build/bench/index_at_rest_bench   (a small library)
//   MARL_BENCH_PROGRAM=/path/to/marlpdf ...                    (another build)
//
// Generating and indexing 20,000 files takes minutes the first time; later
// runs start from the kept home. The window runs on Qt's offscreen platform
// without a session bus.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "appdata/app_dirs.h"
#include "appdata/settings.h"
#include "testing/app_process.h"
#include "testing/pdf_fixtures.h"
#include "update/update_types.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int library_size() {
  const char* v = std::getenv("MARL_BENCH_REST_FILES");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 20000;
}

std::string program() {
  const char* v = std::getenv("MARL_BENCH_PROGRAM");
  return v && *v ? std::string(v) : marl_testing::marlpdf_path();
}

struct Home {
  fs::path base;
  fs::path library() const { return base / "library"; }
  fs::path home() const { return base / "home"; }
  std::vector<std::string> env() const {
    return {"HOME=" + home().string(),
            "XDG_CONFIG_HOME=" + (home() / "config").string(),
            "XDG_DATA_HOME=" + (home() / "data").string(),
            "XDG_RUNTIME_DIR=" + (home() / "run").string(),
            "MARLPDF_RESOURCE_DIR=" MARL_BINARY_DIR,
            "MARLPDF_UPDATE_HOST=https://127.0.0.1:1",
            "MARLPDF_MODEL_HUB=https://127.0.0.1:1",
            "QT_QPA_PLATFORM=offscreen",
            "DISPLAY",
            "WAYLAND_DISPLAY",
            "DBUS_SESSION_BUS_ADDRESS"};
  }
  fs::path index() const { return home() / "data" / "MarlPdf" / "data" / "index_v2.db"; }
};

void generate_library(const Home& h, int files) {
  const fs::path done = h.library() / ".complete";
  if (fs::exists(done)) return;
  fs::remove_all(h.library());
  for (int i = 0; i < files; ++i) {
    const fs::path dir = h.library() / ("part" + std::to_string(i / 500));
    if (i % 500 == 0) fs::create_directories(dir);
    marl_testing::DocSpec doc;
    doc.pages.push_back(marl_testing::text_page(
        {"Note " + std::to_string(i) + " on resistor value r" + std::to_string(i),
         "word" + std::to_string(i * 7 % 9973) + " divider network sample"}));
    marl_testing::write_pdf(dir / ("note-" + std::to_string(i) + ".pdf"), doc);
  }
  std::ofstream(done) << files << "\n";
}

// Sets this process's environment as the window's, so that the settings
// are written where it reads them.
void adopt_env(const Home& h) {
  for (const auto& e : h.env()) {
    const auto eq = e.find('=');
    if (eq == std::string::npos) {
      ::unsetenv(e.c_str());
    } else {
      ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
  }
}

void write_settings(const Home& h) {
  adopt_env(h);
  fs::create_directories(h.home() / "run");
  fs::permissions(h.home() / "run", fs::perms::owner_all);
  auto dirs = marl_core::appdata::resolve_app_dirs();
  if (!dirs) throw std::runtime_error("no application folders");
  marl_core::appdata::AppSettings s;
  s.roots = {h.library()};
  s.first_run_completed = true;
  s.last_version = std::string(marl_core::update::application_version);
  if (auto saved = marl_core::appdata::save_settings(*dirs, s); !saved)
    throw std::runtime_error(saved.error().message);
}

std::int64_t count_rows(const fs::path& db, const char* sql) {
  sqlite3* conn = nullptr;
  std::int64_t n = -1;
  if (sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(conn, 2000);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(conn, sql, -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
  }
  sqlite3_close(conn);
  return n;
}

// Size and modification time of the index and its companions.
std::string index_stamp(const fs::path& db) {
  std::string out;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    struct stat st {};
    if (::stat((db.string() + suffix).c_str(), &st) != 0) continue;
    out += std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + ";";
  }
  return out;
}

// Waits until the index files have not changed for `quiet`.
void wait_until_at_rest(const Home& h, marl_testing::AppProcess& window, Clock::duration quiet,
                        Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  std::string last = index_stamp(h.index());
  auto since = Clock::now();
  while (Clock::now() < deadline) {
    if (!window.running()) throw std::runtime_error("the window ended: " + window.err());
    std::this_thread::sleep_for(1s);
    const std::string now = index_stamp(h.index());
    if (now != last) {
      last = now;
      since = Clock::now();
    } else if (!last.empty() && Clock::now() - since >= quiet) {
      return;
    }
  }
  throw std::runtime_error("the index did not come to rest");
}

marl_testing::AppProcess start_window(const Home& h) {
  return marl_testing::AppProcess::start({program()}, h.env());
}

void stop_window(marl_testing::AppProcess& window) {
  window.send_signal(SIGTERM);
  window.wait();
}

void index_once(const Home& h, int files) {
  const fs::path done = h.base / ".indexed";
  if (fs::exists(done)) return;
  fs::remove_all(h.home());
  write_settings(h);
  auto window = start_window(h);
  const auto deadline = Clock::now() + 3h;
  while (count_rows(h.index(), "SELECT count(*) FROM files") < files) {
    if (!window.running()) throw std::runtime_error("the window ended: " + window.err());
    if (Clock::now() > deadline) throw std::runtime_error("indexing did not finish");
    std::this_thread::sleep_for(2s);
  }
  wait_until_at_rest(h, window, 30s, 1h);
  stop_window(window);
  std::ofstream(done) << files << "\n";
}

double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name in parentheses; utime and stime are the
  // 14th and 15th of the line.
  std::istringstream rest(all.substr(all.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// pread64 calls on the index during `span`, by strace's summary.
long long index_reads(pid_t pid, const fs::path& index, Clock::duration span) {
  auto strace = marl_testing::AppProcess::start({"/usr/bin/strace", "-f", "-c", "-e",
                                                 "trace=pread64", "-P", index.string(), "-p",
                                                 std::to_string(pid)});
  std::this_thread::sleep_for(span);
  strace.send_signal(SIGINT);
  strace.wait();
  // The summary's rows: "% time seconds usecs/call calls errors syscall".
  std::istringstream lines(strace.err());
  for (std::string line; std::getline(lines, line);) {
    if (line.find("pread64") == std::string::npos || line.find("total") != std::string::npos)
      continue;
    std::istringstream cols(line);
    std::vector<std::string> c;
    for (std::string w; cols >> w;) c.push_back(w);
    if (c.size() >= 5) return std::stoll(c[3]);
  }
  return 0;  // no call at all: strace prints no row
}

void BM_WindowAtRest(benchmark::State& state) {
  const int files = library_size();
  Home h{fs::path(MARL_BINARY_DIR) / "bench-data" / ("rest-" + std::to_string(files))};
  for (auto _ : state) {
    try {
      generate_library(h, files);
      index_once(h, files);
      adopt_env(h);
      auto window = start_window(h);
      wait_until_at_rest(h, window, 30s, 30min);
      constexpr auto kSpan = 10s;
      const double cpu_before = cpu_seconds(window.pid());
      std::this_thread::sleep_for(kSpan);
      const double cpu = cpu_seconds(window.pid()) - cpu_before;
      const long long reads = index_reads(window.pid(), h.index(), kSpan);
      stop_window(window);
      const double secs = std::chrono::duration<double>(kSpan).count();
      state.counters["files"] = files;
      state.counters["index_reads_per_s"] = static_cast<double>(reads) / secs;
      state.counters["cpu_percent"] = 100.0 * cpu / secs;
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
  }
}
BENCHMARK(BM_WindowAtRest)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
