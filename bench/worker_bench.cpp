// Worker process latency: one small request and reply through a live
// "marlpdf --worker", and starting a worker until its first reply.
// Each benchmark reports the median (p50_us) and p99_us besides the mean.

#include <algorithm>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "worker/protocol.h"
#include "worker/worker_process.h"

namespace {

using namespace marl_core::worker;
namespace records = marl_core::records;
using Clock = std::chrono::steady_clock;

const std::filesystem::path kWorker = MARL_BINARY_DIR "/marlpdf";

// Answered inside the worker without touching a file or a model.
records::Bytes small_request() {
  return encode_worker_request(request::Embed{EmbeddingProfile::English, "/nonexistent/models", {"q"}, true});
}

void report_percentiles(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void BM_WorkerRoundTrip(benchmark::State& state) {
  auto worker = spawn_worker_process(kWorker);
  if (!worker) {
    state.SkipWithError(worker.error().message.c_str());
    return;
  }
  const records::Bytes body = small_request();
  (void)call_worker(**worker, body, std::chrono::seconds(10));  // warm up
  std::vector<double> micros;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto reply = call_worker(**worker, body, std::chrono::seconds(10));
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    if (!reply) {
      state.SkipWithError(reply.error().c_str());
      return;
    }
  }
  report_percentiles(state, micros);
}
BENCHMARK(BM_WorkerRoundTrip)->Unit(benchmark::kMicrosecond)->Iterations(20000);

void BM_WorkerSpawnToFirstReply(benchmark::State& state) {
  const records::Bytes body = small_request();
  std::vector<double> micros;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto worker = spawn_worker_process(kWorker);
    if (!worker) {
      state.SkipWithError(worker.error().message.c_str());
      return;
    }
    auto reply = call_worker(**worker, body, std::chrono::seconds(10));
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    if (!reply) {
      state.SkipWithError(reply.error().c_str());
      return;
    }
    state.PauseTiming();
    worker->reset();  // closes its input; the worker ends by itself
    state.ResumeTiming();
  }
  report_percentiles(state, micros);
}
BENCHMARK(BM_WorkerSpawnToFirstReply)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
