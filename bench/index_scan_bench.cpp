// The indexer on real folders: a full scan with extraction of a folder of
// real PDFs through the background worker (files/s, pages/s), and a rescan
// of an unchanged tree of 10,000 indexed files.
//
// MARL_BENCH_PDF_DIR names the folder of PDFs (default /usr/share/doc).
// bench/index_scan_vs_recoll.sh runs this next to recollindex on the same
// folder and CPU set.

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "db/extracted_file.h"
#include "db/index_db.h"
#include "indexer/full_scan.h"
#include "indexer/indexer.h"
#include "testing/index_writes.h"
#include "testing/pdf_fixtures.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace marl_core;

// Holds one index and the indexer over it. tmp is declared first, so it is destroyed last, after
// the writer and indexer whose database lies inside that folder. Until open() has succeeded,
// writer and ix are null, so count() and the scans must come after it.
struct Setup {
  marl_testing::TempDir tmp;
  std::shared_ptr<indexer::IndexDbWriter> writer;
  std::shared_ptr<indexer::SharedSettings> settings = std::make_shared<indexer::SharedSettings>();
  std::shared_ptr<indexer::EventChannel> channel = std::make_shared<indexer::EventChannel>();
  std::shared_ptr<indexer::Indexer> ix;

  // Returns an empty string on success and the error text otherwise, which is why callers test
  // err.empty(). Without workers the pool stays null and is passed to the indexer like that. The
  // root is put into the settings before the indexer is built on them.
  std::string open(const fs::path& root, bool with_workers) {
    ::setenv("MARLPDF_RESOURCE_DIR", MARL_BINARY_DIR, 0);
    auto db = db::open_index_db(tmp.path() / "index_v2.db");
    if (!db) return db.error().message;
    writer = std::make_shared<indexer::IndexDbWriter>(std::move(db->connection));
    std::shared_ptr<worker::WorkerPool> pool;
    if (with_workers) {
      auto p = worker::create_worker_pool(MARL_BINARY_DIR "/marlpdf");
      if (!p) return "cannot start the worker";
      pool = *p;
    }
    settings->update([&](appdata::AppSettings& s) { s.roots = {root}; });
    ix = indexer::new_indexer(writer, pool, indexer::EventSender(channel), settings, tmp.path() / "models");
    return {};
  }

  // Gives the first column of the first row. A statement that fails to prepare, yields no row or
  // cannot be read gives 0, so a zero may also mean a bad query.
  std::int64_t count(const char* sql) {
    return writer->with([&](db::Connection& conn) -> std::int64_t {
      auto stmt = conn.prepare(sql);
      if (!stmt || !stmt->step()) return 0;
      auto v = stmt->int64(0);
      return v ? *v : 0;
    });
  }
};

void BM_FullScanAndExtract(benchmark::State& state) {
  const char* dir = std::getenv("MARL_BENCH_PDF_DIR");
  const fs::path root = dir ? dir : "/usr/share/doc";
  for (auto _ : state) {
    state.PauseTiming();
    // A new Setup for each pass starts from an empty database, so nothing stored by an earlier
    // pass can shorten the scan. Opening it and starting the worker fall in the paused time.
    Setup s;
    if (auto err = s.open(root, true); !err.empty()) {
      state.SkipWithError(err.c_str());
      return;
    }
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    auto r = indexer::plan_and_scan(*s.ix);
    // The rates need the duration inside the loop, so it is taken here with a separate clock,
    // before the counting queries run.
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    if (!r) {
      state.SkipWithError(r.error().c_str());
      return;
    }
    const auto files = s.count("SELECT COUNT(*) FROM files WHERE status IN ('indexed', 'partial_ocr')");
    const auto failed = s.count("SELECT COUNT(*) FROM files WHERE status NOT IN ('indexed', 'partial_ocr')");
    const auto pages = s.count("SELECT COUNT(*) FROM pages_meta");
    const auto queued = s.count("SELECT COUNT(*) FROM ocr_queue");
    state.counters["files"] = static_cast<double>(files);
    state.counters["failed"] = static_cast<double>(failed);
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["ocr_queued"] = static_cast<double>(queued);
    // Failed files cost time too, so they count towards the rate: 900 stored and 100 failed in 50
    // s give 20 files/s.
    state.counters["files_per_s"] = static_cast<double>(files + failed) / secs;
    state.counters["pages_per_s"] = static_cast<double>(pages) / secs;
    state.counters["seconds"] = secs;
    // The timer must be running again when the pass ends, because the library stops it itself
    // after the loop.
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FullScanAndExtract)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10,000 files in 100 folders, every one indexed and unchanged.
void BM_RescanUnchanged10k(benchmark::State& state) {
  Setup s;
  // The tree is a subfolder, which keeps the index database in the same temporary folder out of
  // the scanned root.
  const fs::path root = s.tmp.path() / "tree";
  const std::string pdf = marl_testing::make_pdf(marl_testing::DocSpec{});
  std::vector<paths::PathRecord> records;
  for (int d = 0; d < 100; ++d) {
    const fs::path folder = root / ("folder" + std::to_string(d));
    fs::create_directories(folder);
    for (int f = 0; f < 100; ++f) {
      const fs::path p = folder / ("file" + std::to_string(f) + ".pdf");
      std::ofstream(p, std::ios::binary) << pdf;
    }
  }
  if (auto err = s.open(root, false); !err.empty()) {
    state.SkipWithError(err.c_str());
    return;
  }
  {
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (!e.is_regular_file()) continue;
      // The row gets the file's real modification time and size, so that it agrees with the disk;
      // only the page text is made up. No PDF is parsed here, and so no worker was started.
      struct stat st {};
      ::lstat(e.path().c_str(), &st);
      std::vector<records::ExtractedPage> pages(1);
      pages[0].page_num = 1;
      pages[0].text = "text";
      auto stored = s.writer->with([&](db::Connection& conn) {
        return marl_testing::store_extracted(conn, paths::make_path_key(e.path()),
                                             st.st_mtim.tv_sec, st.st_size, pages, {}, 0);
      });
      if (!stored) {
        state.SkipWithError(stored.error().message.c_str());
        return;
      }
    }
  }
  // 100 folders of 100 files must give exactly 10,000 rows. A failed count returns 0 and stops the
  // run here as well.
  if (s.count("SELECT COUNT(*) FROM files") != 10000) {
    state.SkipWithError("could not index the tree");
    return;
  }
  for (auto _ : state) {
    auto r = indexer::plan_and_scan(*s.ix);
    if (!r) state.SkipWithError(r.error().c_str());
    // All passes share one channel, so it is emptied after each scan and events do not pile up
    // from pass to pass. This is part of the measured time.
    s.channel->drain();
  }
  state.counters["files"] = 10000;
}
BENCHMARK(BM_RescanUnchanged10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
