// Smart search (50 hits, no meaning) on an index of real documents: each
// query of a list file is one benchmark, timed call by call on one read-only
// connection held for the whole run, as the application holds it.
//
//   MARL_BENCH_DB=PATH         the index database (e.g. from marlpdf --bench-index)
//   MARL_BENCH_QUERIES=FILE    one query per line; blank lines are skipped
//   MARL_BENCH_RUNS=N          timed calls per query after one untimed call (21)
//   MARL_BENCH_AFTER_IDLE=1    before each timed call the connection gives back
//                              its memory as the window's idle step has it do
//                              (db::release_connection_memory): each call is then
//                              a first search after a pause
//
// Each benchmark reports the median and the hit count as counters. After the
// run one line per query and the overall median (the median of the per-query
// medians) are printed:
//
//   query_median_ms <ms> hits=<n> <query>
//   overall_median_ms <ms>
//
// A query whose search fails prints "query_error <query>: <message>" instead.
// Without MARL_BENCH_DB the benchmark is skipped.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/index_db.h"
#include "query/smart.h"

namespace {

using namespace marl_core;

struct QueryResult {
  std::string query;
  std::optional<double> median_ms;
  std::size_t hits = 0;
  std::string error;
};

// The connection all benchmarks share and the results they leave behind.
std::unique_ptr<db::Connection> g_conn;
std::vector<QueryResult> g_results;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

void BM_SearchReal(benchmark::State& state, std::size_t index) {
  QueryResult& result = g_results[index];
  query::SearchRequest request;
  request.query = result.query;
  request.limit = 50;

  // The untimed first call warms the page cache and the statement cache.
  auto warm = query::smart_search(*g_conn, request, nullptr);
  if (!warm) {
    result.error = warm.error().message;
    state.SkipWithError(("search failed: " + result.error).c_str());
    return;
  }
  std::vector<double> ms;
  const bool after_idle = std::getenv("MARL_BENCH_AFTER_IDLE") != nullptr;
  for (auto _ : state) {
    if (after_idle) (void)db::release_connection_memory(*g_conn);
    const auto start = std::chrono::steady_clock::now();
    auto out = query::smart_search(*g_conn, request, nullptr);
    const auto stop = std::chrono::steady_clock::now();
    if (!out) {
      result.error = out.error().message;
      state.SkipWithError(("search failed: " + result.error).c_str());
      return;
    }
    benchmark::DoNotOptimize(out->hits.data());
    result.hits = out->hits.size();
    ms.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
  }
  result.median_ms = median(ms);
  state.counters["median_ms"] = *result.median_ms;
  state.counters["hits"] = static_cast<double>(result.hits);
}

void BM_SearchRealUnset(benchmark::State& state) {
  for (auto _ : state) {
  }
  state.SkipWithError("MARL_BENCH_DB is not set; give it an index database to search");
}

void BM_SearchRealBroken(benchmark::State& state, std::string message) {
  for (auto _ : state) {
  }
  state.SkipWithError(message.c_str());
}

std::vector<std::string> read_queries(const char* path) {
  std::vector<std::string> queries;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) queries.push_back(line);
  }
  return queries;
}

// Registers the per-query benchmarks, or one that explains why none run.
void register_benchmarks() {
  const char* db_path = std::getenv("MARL_BENCH_DB");
  if (db_path == nullptr || *db_path == '\0') {
    benchmark::RegisterBenchmark("BM_SearchReal", BM_SearchRealUnset)->Iterations(1);
    return;
  }
  const char* queries_path = std::getenv("MARL_BENCH_QUERIES");
  const auto queries =
      queries_path != nullptr ? read_queries(queries_path) : std::vector<std::string>{};
  if (queries.empty()) {
    benchmark::RegisterBenchmark("BM_SearchReal", BM_SearchRealBroken,
                                 std::string("MARL_BENCH_QUERIES names no file with queries"))
        ->Iterations(1);
    return;
  }
  auto conn = db::open_index_db_read_only(db_path);
  if (!conn) {
    benchmark::RegisterBenchmark("BM_SearchReal", BM_SearchRealBroken,
                                 "cannot open the index: " + conn.error().message)
        ->Iterations(1);
    return;
  }
  g_conn = std::make_unique<db::Connection>(std::move(*conn));

  const char* runs_text = std::getenv("MARL_BENCH_RUNS");
  const int runs = runs_text != nullptr ? std::max(1, std::atoi(runs_text)) : 21;
  for (const auto& q : queries) g_results.push_back(QueryResult{q, std::nullopt, 0, {}});
  for (std::size_t i = 0; i < g_results.size(); ++i)
    benchmark::RegisterBenchmark(("BM_SearchReal/" + g_results[i].query).c_str(), BM_SearchReal, i)
        ->Iterations(runs)
        ->Unit(benchmark::kMillisecond);
}

void print_summary() {
  std::vector<double> medians;
  for (const auto& r : g_results) {
    if (r.median_ms) {
      std::printf("query_median_ms %.3f hits=%zu %s\n", *r.median_ms, r.hits, r.query.c_str());
      medians.push_back(*r.median_ms);
    } else if (!r.error.empty()) {
      std::printf("query_error %s: %s\n", r.query.c_str(), r.error.c_str());
    }
  }
  if (!medians.empty()) std::printf("overall_median_ms %.3f\n", median(medians));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  register_benchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_summary();
  g_conn.reset();
  return 0;
}
