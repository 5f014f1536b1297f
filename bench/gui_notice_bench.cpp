// The UI-thread costs of the notice and update handlers, with a started
// controller (real workers) on a temporary home:
//  - on_dismiss_notice("updated") and on_dismiss_ocr_notice: the settings
//    edit and the atomic save of settings.json with fsync, as the UI thread
//    waits for it; each sample starts from the setting not yet stored
//    (median and p95 of the samples);
//  - the longest stall of the event loop while "Update" downloads, checks
//    and unpacks a 50 MB release from the loopback host (a 1 ms timer's
//    longest gap beyond its interval, on the wall clock and in the UI
//    thread's CPU time), beside the same measures over 10 s of the idle
//    loop before it.
//
//   build/bench/gui_notice_bench

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>

#include "appdata/settings.h"
#include "bench/gui_bench_support.h"
#include "controller/controller.h"
#include "controller/settings/settings_apply.h"
#include "controller/updates/notice_handlers.h"
#include "controller/updates/update_handlers.h"
#include "testing/gui_home.h"
#include "ui/api/app_window_api.h"
#include "update/test_support.h"
#include "update/update_install.h"

namespace {

namespace fs = std::filesystem;
namespace appdata = marl_core::appdata;
namespace update = marl_core::update;
using namespace marlpdf::controller;

// A home whose settings leave the update check off, and the controller
// started on it.
struct NoticeHome {
  marl_testing::GuiHome home;
  NoticeHome() {
    home.write_settings([](auto& s) { s.check_updates = false; });
  }
};
struct Started : NoticeHome, marlpdf::bench::StartedController {};

// Times `dismiss` after `reset` (untimed) once per iteration.
void time_dismiss(benchmark::State& state, const std::function<void(Started&)>& reset,
                  const std::function<void(Started&)>& dismiss) {
  marlpdf::bench::offscreen_app();
  Started s;
  std::vector<double> ms;
  for (auto _ : state) {
    reset(s);
    QElapsedTimer timer;
    timer.start();
    dismiss(s);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    state.SetIterationTime(seconds);
    ms.push_back(seconds * 1e3);
  }
  state.counters["median_ms"] = marlpdf::bench::percentile(ms, 0.5);
  state.counters["p95_ms"] = marlpdf::bench::percentile(ms, 0.95);
}

void BM_DismissNotice(benchmark::State& state) {
  time_dismiss(
      state,
      [](Started& s) {
        apply_settings(s.h(), [](appdata::AppSettings& a) { a.reindex_notice_version = 1; });
      },
      [](Started& s) { on_dismiss_notice(s.h(), QStringLiteral("updated")); });
}
BENCHMARK(BM_DismissNotice)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);

void BM_DismissOcrNotice(benchmark::State& state) {
  time_dismiss(
      state,
      [](Started& s) {
        apply_settings(s.h(), [](appdata::AppSettings& a) { a.ocr_notice_dismissed = false; });
      },
      [](Started& s) { on_dismiss_ocr_notice(s.h(), *s.api); });
}
BENCHMARK(BM_DismissOcrNotice)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);

// The UI thread's own CPU time so far, in nanoseconds.
qint64 thread_cpu_ns() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<qint64>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The longest gap between two ticks of a 1 ms timer, less the 1 ms: on the
// wall clock (what the user sees, waiting for a busy machine's cores
// included) and in the UI thread's own CPU time (the work that held the
// loop).
struct Stall {
  double wall_ms = 0;
  double cpu_ms = 0;
};

// Runs the event loop until `done` (checked every tick) or `limit_ms`.
Stall longest_stall(const std::function<bool()>& done, int limit_ms) {
  QEventLoop loop;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(1);
  QElapsedTimer clock;
  clock.start();
  qint64 last = clock.nsecsElapsed();
  qint64 last_cpu = thread_cpu_ns();
  qint64 longest = 0;
  qint64 longest_cpu = 0;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    const qint64 now_cpu = thread_cpu_ns();
    longest = std::max(longest, now - last);
    longest_cpu = std::max(longest_cpu, now_cpu - last_cpu);
    last = now;
    last_cpu = now_cpu;
    if (done() || clock.elapsed() > limit_ms) loop.quit();
  });
  tick.start();
  loop.exec();
  return {std::max<double>(0, static_cast<double>(longest) / 1e6 - 1),
          static_cast<double>(longest_cpu) / 1e6};
}

void BM_UpdateDownloadLongestStall(benchmark::State& state) {
  marlpdf::bench::offscreen_app();
  constexpr std::size_t kBytes = 50u << 20;
  for (auto _ : state) {
    state.PauseTiming();
    Started s;
    update::testing_support::UpdateScene scene;
    // Random bytes stored as they are: the archive is as large as its file.
    std::string payload(kBytes, '\0');
    std::mt19937_64 random(7);
    for (std::size_t i = 0; i + 8 <= payload.size(); i += 8) {
      const std::uint64_t word = random();
      std::memcpy(payload.data() + i, &word, 8);
    }
    auto entries = update::testing_support::UpdateScene::release_entries("0.6.0");
    entries.push_back(update::testing_support::file_entry("MarlPdf-0.6.0/models/big.bin", payload));
    entries.back().stored = true;
    const fs::path archive = scene.host_root() / "build" / "release.zip";
    update::testing_support::make_zip(archive, entries);
    scene.publish("0.6.0", archive, "MarlPdf-0.6.0-linux-x64.zip");
    UpdateInstaller installer({scene.endpoint(), scene.exe_path()});
    // The same measure over the idle loop first: the install ends the loop
    // once it has staged the update.
    const Stall idle = longest_stall([] { return false; }, 10'000);
    state.ResumeTiming();

    QElapsedTimer timer;
    timer.start();
    installer.start(s.h());
    const Stall stall = longest_stall(
        [&] {
          return !installer.running() ||
                 s.api->update_status_text() == QStringLiteral("Restarting\u2026");
        },
        300'000);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const bool staged = update::pending_update().has_value();
    if (!staged) {
      state.SkipWithError(qPrintable("the install failed: " + s.api->update_status_text()));
      return;
    }
    state.counters["stall_ms"] = stall.wall_ms;
    state.counters["stall_cpu_ms"] = stall.cpu_ms;
    state.counters["idle_stall_ms"] = idle.wall_ms;
    state.counters["idle_stall_cpu_ms"] = idle.cpu_ms;
    state.counters["download_s"] = seconds;
    state.counters["archive_mb"] = static_cast<double>(fs::file_size(archive)) / (1 << 20);
  }
}
// The staged update is the process's one pending update: one run.
BENCHMARK(BM_UpdateDownloadLongestStall)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
