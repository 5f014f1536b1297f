// The scan of search by meaning (best_pages_by_meaning) over 200,000 stored
// 384-byte chunk vectors, four chunks per page, the 20 best pages: on all
// cores and on one, with a file filter, and with each page's chunks spread
// over the whole index instead of lying together.

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <cstdint>
#include <memory>
#include <random>
#include <unordered_set>
#include <vector>

#include "query/semantic.h"

namespace {

using namespace marl_core;

constexpr std::size_t kChunks = 200'000;
constexpr std::size_t kK = 20;

// Pages side by side (chunk i on page i / 4), or spread (page i % 50,000).
query::ChunkIndex make_index(bool spread) {
  query::ChunkIndex index;
  index.model = "mdbr-leaf-ir-q8";
  std::mt19937 rng(3);
  index.vectors.resize(kChunks * query::kChunkDims);
  for (std::size_t i = 0; i < index.vectors.size(); i += 4) {
    const std::uint32_t r = static_cast<std::uint32_t>(rng());
    for (std::size_t b = 0; b < 4; ++b) {
      index.vectors[i + b] = static_cast<std::int8_t>(static_cast<int>((r >> (8 * b)) % 255) - 127);
    }
  }
  for (std::size_t i = 0; i < kChunks; ++i) {
    const auto page = static_cast<std::int64_t>(spread ? i % (kChunks / 4) + 1 : i / 4 + 1);
    index.page_rowids.push_back(page);
    index.file_ids.push_back(page / 50 + 1);
    index.byte_ranges.emplace_back(0u, 100u);
  }
  return index;
}

const query::ChunkIndex& together() {
  static const auto index = make_index(false);
  return index;
}

const query::ChunkIndex& spread() {
  static const auto index = make_index(true);
  return index;
}

std::vector<std::int8_t> make_query() {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> byte(-127, 127);
  std::vector<std::int8_t> q(query::kChunkDims);
  for (auto& b : q) b = static_cast<std::int8_t>(byte(rng));
  return q;
}

void run_scan(benchmark::State& state, const query::ChunkIndex& index,
              const std::unordered_set<std::int64_t>* allowed) {
  std::unique_ptr<tbb::global_control> one_core;
  if (state.range(0) == 1) {
    one_core =
        std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, 1);
  }
  const auto q = make_query();
  for (auto _ : state) {
    auto best = query::best_pages_by_meaning(index, q, allowed, kK);
    benchmark::DoNotOptimize(best.data());
  }
}

// Argument: 0 all cores, 1 one core.
void BM_MeaningScanTogether(benchmark::State& state) { run_scan(state, together(), nullptr); }
BENCHMARK(BM_MeaningScanTogether)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MeaningScanSpread(benchmark::State& state) { run_scan(state, spread(), nullptr); }
BENCHMARK(BM_MeaningScanSpread)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every other file allowed (runs of 200 chunks in, 200 out).
void BM_MeaningScanFiltered(benchmark::State& state) {
  std::unordered_set<std::int64_t> allowed;
  for (std::int64_t f = 1; f <= static_cast<std::int64_t>(kChunks); f += 2) allowed.insert(f);
  run_scan(state, together(), &allowed);
}
BENCHMARK(BM_MeaningScanFiltered)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
