// The window's resident memory around large searches, on an index of real
// PDFs: the controller started as the application starts it (real workers,
// search by meaning off) and driven through the main window's interface
// object, without QML. Reports VmRSS (from /proc/self/status) once the start
// has settled, after 20 heavy searches (long prefix lists, one word repeated
// thousands of times, wide prefixes), and after an idle wait
// (MARL_BENCH_IDLE_S seconds, 60 unless told) with the event loop running.
// At each point it also splits the resident memory: anonymous memory against
// pages of the index file mapped by the readers (clean file pages count in
// VmRSS) and other files; within the anonymous part the allocator's heaps
// (in use, free, mapped blocks, arenas), SQLite's own count, and the page
// cache of each connection the window holds (search, lookup, chunk, writer),
// and the renders the viewer's cache holds (RGBA, and packed).
// The split goes to standard error, one line per point.
//
//   bench/real_index.sh build
//   build/bench/gui_memory_bench
//
//   MARL_BENCH_DB=PATH    another index made by marlpdf --bench-index
//   MARL_BENCH_PDFS=DIR   the folder it was made from (still in place)

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sqlite3.h>

#include <QGuiApplication>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "appdata/app_dirs.h"
#include "bench/gui_bench_support.h"
#include "controller/viewer/viewer_render.h"
#include "mem/large_buffers.h"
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

struct Split {
  double rss = 0;          // VmRSS
  double anonymous = 0;    // Anonymous of every mapping
  double index_file = 0;   // Rss of the index file's mappings (and its -shm)
  double other_files = 0;  // Rss of every other file mapping
  double heap_in_use = 0;  // the allocator's blocks in use (arenas + mapped)
  double heap_free = 0;    // free room the arenas still hold
  double heap_mapped = 0;  // blocks mapped on their own
  int arenas = 0;
  double sqlite_used = 0;  // sqlite3_memory_used
  double sqlite_cache_overflow = 0;
  double cache_search = 0, cache_lookup = 0, cache_chunk = 0, cache_writer = 0;
  double renders = 0, renders_packed = 0;  // the render cache: RGBA held, packed bytes
};

constexpr double kMiB = 1024.0 * 1024.0;

int cache_used(sqlite3* db) {
  int current = 0;
  int high = 0;
  sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_USED, &current, &high, 0);
  return current;
}

Split split_now(const marlpdf::controller::ControllerHandle& h, const fs::path& db) {
  Split s;
  s.rss = rss_mib();
  std::ifstream smaps("/proc/self/smaps");
  enum { kAnonymous, kIndex, kOther } kind = kAnonymous;
  const std::string index_path = db.string();
  for (std::string line; std::getline(smaps, line);) {
    if (line.empty()) continue;
    if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 16 &&
        line.find(':') > line.find('-') + 8) {
      // A mapping's first line: range perms offset dev inode [path].
      std::istringstream fields(line);
      std::string range, perms, offset, dev, inode, path;
      fields >> range >> perms >> offset >> dev >> inode;
      std::getline(fields >> std::ws, path);
      if (inode == "0") kind = kAnonymous;
      else if (path == index_path || path == index_path + "-shm") kind = kIndex;
      else kind = kOther;
      continue;
    }
    const auto kib = [&](std::string_view key) {
      return std::stod(line.substr(key.size() + 1)) / 1024.0;
    };
    if (line.starts_with("Anonymous:")) {
      s.anonymous += kib("Anonymous");
    } else if (line.starts_with("Rss:")) {
      if (kind == kIndex) s.index_file += kib("Rss");
      if (kind == kOther) s.other_files += kib("Rss");
    }
  }
  const struct mallinfo2 m = mallinfo2();
  s.heap_in_use = static_cast<double>(m.uordblks + m.hblkhd) / kMiB;
  s.heap_free = static_cast<double>(m.fordblks) / kMiB;
  s.heap_mapped = static_cast<double>(m.hblkhd) / kMiB;
  {
    char* text = nullptr;
    std::size_t size = 0;
    if (FILE* f = open_memstream(&text, &size)) {
      malloc_info(0, f);
      std::fclose(f);
      for (std::string_view rest(text, size); rest.find("<heap nr=") != std::string_view::npos;) {
        ++s.arenas;
        rest.remove_prefix(rest.find("<heap nr=") + 1);
      }
      std::free(text);
    }
  }
  s.sqlite_used = static_cast<double>(sqlite3_memory_used()) / kMiB;
  sqlite3_int64 overflow = 0, high = 0;
  sqlite3_status64(SQLITE_STATUS_PAGECACHE_OVERFLOW, &overflow, &high, 0);
  s.sqlite_cache_overflow = static_cast<double>(overflow) / kMiB;
  const auto reader_cache = [](const std::shared_ptr<marlpdf::IndexDbReader>& reader) {
    if (!reader) return 0.0;
    return reader->with([](marl_core::db::Connection& c) { return cache_used(c.raw()); }) / kMiB;
  };
  s.cache_search = reader_cache(h.search_db);
  s.cache_lookup = reader_cache(h.lookup_db);
  s.cache_chunk = reader_cache(h.chunk_db);
  if (h.index_db)
    s.cache_writer =
        h.index_db->with([](marl_core::db::Connection& c) { return cache_used(c.raw()); }) / kMiB;
  h.viewer->with([&](const marlpdf::controller::ViewerState& v) {
    for (const auto& entry : v.render_cache) {
      if (entry.page) s.renders += static_cast<double>(entry.page->rgba_bytes()) / kMiB;
      if (entry.packed) s.renders_packed += static_cast<double>(entry.packed->deflated.size()) / kMiB;
    }
  });
  return s;
}

void print_split(const char* point, const Split& s) {
  std::fprintf(stderr,
               "%-8s rss %6.1f | anon %6.1f  index file %6.1f  other files %5.1f | heap in use %6.1f"
               "  free %5.1f  mapped %5.1f  arenas %2d | sqlite %6.1f (cache overflow %6.1f) | "
               "page cache search %5.1f lookup %5.1f chunk %5.1f writer %5.1f | renders %5.1f "
               "packed %4.1f MiB\n",
               point, s.rss, s.anonymous, s.index_file, s.other_files, s.heap_in_use, s.heap_free,
               s.heap_mapped, s.arenas, s.sqlite_used, s.sqlite_cache_overflow, s.cache_search,
               s.cache_lookup, s.cache_chunk, s.cache_writer, s.renders, s.renders_packed);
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
  fs::path db;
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
    db = marl_core::appdata::index_db_path(home.dirs());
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
  // The allocator's choices of the window (run_gui): page images mapped on
  // their own, the start's heaps grown in large steps, then the default.
  marl_core::mem::return_large_blocks_when_freed();
  (void)marl_core::mem::grow_heaps_in_steps_of(marl_core::mem::kStartHeapStep);
  Started s;
  marlpdf::bench::run_events_until(Clock::now() + std::chrono::seconds(5));
  (void)marl_core::mem::grow_heaps_in_steps_of(marl_core::mem::kDefaultHeapStep);
  const Split before = split_now(s.h(), s.db);
  print_split("settled", before);
  Split after;
  Split idle;
  for (auto _ : state) {
    for (const auto& q : heavy_queries()) s.search(q);
    after = split_now(s.h(), s.db);
    print_split("searched", after);
    marlpdf::bench::run_events_until(Clock::now() + std::chrono::seconds(idle_seconds()));
    idle = split_now(s.h(), s.db);
    print_split("idle", idle);
  }
  state.counters["rss_before_MiB"] = before.rss;
  state.counters["rss_after_MiB"] = after.rss;
  state.counters["rss_idle_MiB"] = idle.rss;
  state.counters["idle_anon_MiB"] = idle.anonymous;
  state.counters["idle_index_file_MiB"] = idle.index_file;
  state.counters["idle_s"] = idle_seconds();
}
BENCHMARK(BM_RssAroundHeavySearches)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
