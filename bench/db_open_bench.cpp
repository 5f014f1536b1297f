// Opening an existing index of 100,000 pages, read-write (the full open with
// its pragmas and schema check) and read-only (connection plus a first read
// of the schema). The index is built once per run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/extracted_file.h"
#include "db/index_db.h"
#include "testing/index_writes.h"
#include "testing/temp_dir.h"

namespace {

namespace db = marl_core::db;

// Both benchmarks work on one database that built_index() fills on first use, and both test its ok
// flag before timing, so a failed build shows up as a skipped benchmark carrying the stored error.
// The read-write loop also times the drop of what it opened, because that object goes out of scope
// in each iteration. The read-only loop adds one schema query per open, with a second connection
// held throughout.
constexpr int kFiles = 5000;
constexpr int kPagesPerFile = 20;

struct BuiltIndex {
  marl_testing::TempDir dir;
  // Needs dir to stay declared above it: members are initialised in declaration order, and this
  // path is built from dir.
  std::filesystem::path path = dir / "index_v2.db";
  bool ok = false;
  std::string error;
};

BuiltIndex& built_index() {
  // The lambda runs once per process. A failed build is kept as well, so later callers see the
  // same error and no second attempt is made.
  static std::unique_ptr<BuiltIndex> built = [] {
    auto b = std::make_unique<BuiltIndex>();
    auto opened = db::open_index_db(b->path);
    if (!opened) {
      b->error = opened.error().message;
      return b;
    }
    for (int f = 0; f < kFiles; ++f) {
      std::vector<marl_core::records::ExtractedPage> pages;
      for (int p = 0; p < kPagesPerFile; ++p) {
        // Page numbers count from 1 while the text counts from 0: p = 0 gives page 1 with the text
        // "Page 0 of file ...".
        pages.push_back({static_cast<std::uint32_t>(p + 1),
                         "Page " + std::to_string(p) + " of file " + std::to_string(f) +
                             ": the output voltage of the regulator stays within limits for the "
                             "whole load range, with ceramic capacitors at input and output.",
                         false});
      }
      auto id = marl_testing::store_extracted(
          opened->connection,
          marl_core::paths::make_path_key("/bench/f" + std::to_string(f) + ".pdf"), 1, 1,
          std::move(pages), {}, 0);
      if (!id) {
        b->error = id.error().message;
        return b;
      }
    }
    // Set only after all 5000 x 20 pages are stored. The building connection ends with this
    // lambda, before a timed open starts.
    b->ok = true;
    return b;
  }();
  return *built;
}

void BM_OpenReadWrite(benchmark::State& state) {
  BuiltIndex& b = built_index();
  if (!b.ok) {
    state.SkipWithError(b.error.c_str());
    return;
  }
  for (auto _ : state) {
    auto opened = db::open_index_db(b.path);
    if (!opened) {
      state.SkipWithError(opened.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(opened->connection.raw());
  }
}

void BM_OpenReadOnly(benchmark::State& state) {
  BuiltIndex& b = built_index();
  if (!b.ok) {
    state.SkipWithError(b.error.c_str());
    return;
  }
  // A writer keeps the index open, as the application does.
  auto writer = db::open_index_db(b.path);
  for (auto _ : state) {
    auto conn = db::open_index_db_read_only(b.path);
    if (!conn) {
      state.SkipWithError(conn.error().message.c_str());
      return;
    }
    auto has_context = db::fts_has_context_column(*conn);  // reads the schema
    if (!has_context) {
      state.SkipWithError(has_context.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(*has_context);
  }
}

BENCHMARK(BM_OpenReadWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenReadOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
