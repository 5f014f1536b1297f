// Smart search over a generated index of 100,000 pages (about 2 KB of text
// each, words drawn from a Zipf-distributed vocabulary), and the meaning scan
// over 200,000 stored 384-byte chunk vectors.
//
// The generated index is cached in the build folder
// (bench-data/smart_search_100k.db); delete it to regenerate.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "db/index_db.h"
#include "indexer/path_key.h"
#include "query/semantic.h"
#include "query/smart.h"

namespace {

using namespace marl_core;

constexpr int kFiles = 2000;
constexpr int kPagesPerFile = 50;
constexpr std::size_t kPageBytes = 2000;

// Common English words first (the head of the distribution), then made-up
// technical words from syllables.
std::vector<std::string> make_vocabulary() {
  std::vector<std::string> words = {
      "the",      "of",        "and",      "to",        "in",        "is",        "for",
      "that",     "with",      "on",       "as",        "by",        "this",      "be",
      "are",      "from",      "at",       "or",        "an",        "it",        "which",
      "can",      "not",       "all",      "when",      "output",    "input",     "voltage",
      "current",  "power",     "supply",   "design",    "circuit",   "signal",    "data",
      "system",   "figure",    "table",    "value",     "mode",      "control",   "device",
      "time",     "frequency", "resistor", "capacitor", "regulator", "converter", "temperature",
      "range",    "load",      "gain",     "noise",     "filter",    "clock",     "memory",
      "register", "interface", "protocol", "network"};
  const char* syllables[] = {"ba", "co",  "de",  "fi",  "gu",  "ka",  "lo",   "mi",   "ne",  "po",
                             "ra", "si",  "tu",  "ve",  "xo",  "zy",  "tran", "stor", "mod", "ex",
                             "in", "ter", "con", "pro", "lat", "ric", "ment", "tion", "al",  "ic"};
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pick(0, 29);
  std::uniform_int_distribution<int> len(2, 4);
  while (words.size() < 12000) {
    std::string w;
    for (int i = len(rng); i > 0; --i) w += syllables[pick(rng)];
    words.push_back(std::move(w));
  }
  return words;
}

std::filesystem::path generated_index() {
  const auto dir = std::filesystem::path(MARL_BINARY_DIR) / "bench-data";
  const auto path = dir / "smart_search_100k.db";
  if (std::filesystem::exists(path)) return path;
  std::filesystem::create_directories(dir);
  const auto tmp = dir / "smart_search_100k.tmp.db";
  std::filesystem::remove(tmp);
  auto db = db::open_index_db(tmp);
  if (!db) throw std::runtime_error(db.error().message);

  const auto vocab = make_vocabulary();
  // Zipf weights 1/(r+1)^1.05.
  std::vector<double> weights(vocab.size());
  for (std::size_t r = 0; r < vocab.size(); ++r) weights[r] = 1.0 / std::pow(r + 1.0, 1.05);
  std::discrete_distribution<std::size_t> zipf(weights.begin(), weights.end());
  std::mt19937 rng(11);
  for (int f = 0; f < kFiles; ++f) {
    std::vector<worker::ExtractedPage> pages;
    for (int p = 1; p <= kPagesPerFile; ++p) {
      std::string text;
      int words_on_line = 0;
      while (text.size() < kPageBytes) {
        text += vocab[zipf(rng)];
        if (++words_on_line == 12) {
          text += ".\n";
          words_on_line = 0;
        } else {
          text += ' ';
        }
      }
      pages.push_back(worker::ExtractedPage{static_cast<std::uint32_t>(p), std::move(text), false});
    }
    const std::string name =
        "/bench/library/folder" + std::to_string(f % 40) + "/document" + std::to_string(f) + ".pdf";
    auto id = db::store_extracted_file(db->connection, indexer::make_path_key(name), 1'700'000'000,
                                       100'000 + f, std::move(pages), {}, 0);
    if (!id) throw std::runtime_error(id.error().message);
  }
  db->connection = db::Connection();
  std::filesystem::rename(tmp, path);
  return path;
}

const std::vector<std::string> kQueries = {
    "voltage",
    "regulator",
    "capacitor output",
    "input voltage range",
    "clock frequency",
    "noise filter design",
    "tranmod",
    "power supply",
    "memory interface protocol",
    "temperature",
    "load gain",
    "network data",
};

void BM_SmartSearch(benchmark::State& state) {
  const auto path = generated_index();
  auto conn = db::open_index_db_read_only(path);
  if (!conn) {
    state.SkipWithError(conn.error().message.c_str());
    return;
  }
  std::vector<double> ms;
  std::size_t i = 0;
  for (auto _ : state) {
    query::SearchRequest r;
    r.query = kQueries[i++ % kQueries.size()];
    r.limit = 50;
    const auto start = std::chrono::steady_clock::now();
    auto out = query::smart_search(*conn, r, nullptr);
    const auto stop = std::chrono::steady_clock::now();
    if (!out) {
      state.SkipWithError(out.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(out->hits.data());
    ms.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
  }
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
}
BENCHMARK(BM_SmartSearch)->Iterations(120)->Unit(benchmark::kMillisecond);

// The all-words keyword list alone, for comparison: most of a smart search.
void BM_KeywordAllWords(benchmark::State& state) {
  const auto path = generated_index();
  auto conn = db::open_index_db_read_only(path);
  if (!conn) {
    state.SkipWithError(conn.error().message.c_str());
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) {
    query::SearchRequest r;
    r.query = kQueries[i++ % kQueries.size()];
    r.limit = 50;
    query::DocCountCache cache;
    auto out = query::keyword_search(*conn, r, cache);
    if (!out) {
      state.SkipWithError(out.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(out->data());
  }
}
BENCHMARK(BM_KeywordAllWords)->Iterations(60)->Unit(benchmark::kMillisecond);

// The scan of search by meaning: every chunk vector against the query, the
// best chunk per page, the 20 best pages.
void BM_MeaningScan(benchmark::State& state) {
  constexpr std::size_t kChunks = 200'000;
  query::ChunkIndex index;
  index.model = "mdbr-leaf-ir-q8";
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> byte(-127, 127);
  index.vectors.resize(kChunks * query::kChunkDims);
  for (auto& b : index.vectors) b = static_cast<std::int8_t>(byte(rng));
  for (std::size_t i = 0; i < kChunks; ++i) {
    index.page_rowids.push_back(static_cast<std::int64_t>(i / 4 + 1));
    index.file_ids.push_back(static_cast<std::int64_t>(i / 200 + 1));
    index.byte_ranges.emplace_back(0u, 100u);
  }
  std::vector<std::int8_t> q(query::kChunkDims);
  for (auto& b : q) b = static_cast<std::int8_t>(byte(rng));
  for (auto _ : state) {
    auto best = query::best_pages_by_meaning(index, q, nullptr, 20);
    benchmark::DoNotOptimize(best.data());
  }
}
BENCHMARK(BM_MeaningScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
