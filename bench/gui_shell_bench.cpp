// The desktop application's shell, measured through run_gui's hook:
//  - cold start to the window's first frame, from the moment the process is
//    spawned to its first frameSwapped (a child process per run; page cache
//    warm after the first), with the resident set size at that frame, on
//    the offscreen platform and on the X server (OpenGL, then software):
//    a first start (history -1), and a returning user's start with an empty
//    search history and with a history.json of 10,000 searches (the most its
//    loader reads); also the time until the window answers after that frame
//    (answer_median_ms);
//  - idle cost with the window shown: CPU share and wake-ups a second over
//    30 s (context switches of all threads), also with 10,000 folders to
//    index that do not exist;
//  - second-launch hand-over: from the request written to search_everywhere
//    running in the live instance, and from starting a real second
//    `marlpdf -q` process to the same point, 50 launches each (the live
//    instance in a child process too).
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/gui_shell_bench
//
// The start as a user sees it, beside recoll's GUI on an X server with a
// window manager: bench/gui_start_vs_recoll.sh.
//
// Without DISPLAY only the offscreen rows run. Each run has its own temporary
// home, so the user's settings and lock are never touched.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "appdata/app_dirs.h"
#include "appdata/user_files.h"
#include "controller/controller.h"
#include "controller/core/ui_post.h"
#include "controller/run_gui.h"
#include "controller/single_instance.h"
#include "testing/app_process.h"
#include "testing/gui_home.h"
#include "testing/qt/run_until.h"
#include "ui/api/app_window_api.h"

namespace {

namespace fs = std::filesystem;
using marlpdf::controller::Controller;

std::string self_path;

double monotonic_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

long status_kb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return 0;
}

// Voluntary and involuntary context switches of every thread, those that
// have ended included (a thread that ends takes its own counts out of
// /proc/self/task, which made a span with an ending thread count backwards).
long context_switches() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_nvcsw + usage.ru_nivcsw;
}

double cpu_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Child side: runs the GUI until its first frame and prints
// "first_frame_ms rss_kb answer_ms": answer_ms is when the window has
// answered after that frame (run a posted call and drawn the frame it asked
// for, twice). With an idle span, it stays that long first and then prints
// "cpu_percent wakeups_per_s" as well.
int run_probe(int idle_seconds) {
  const std::vector<std::string> args = {"marlpdf"};
  marlpdf::controller::GuiHooks hooks;
  hooks.worker_exe = marl_testing::marlpdf_path();
  hooks.window_shown = [idle_seconds](Controller& c) {
    QObject::connect(
        c.window, &QQuickWindow::frameSwapped, c.window,
        [idle_seconds, window = c.window] {
          static bool first = true;
          if (!first) return;
          first = false;
          const double first_frame = monotonic_ms();
          const long rss = status_kb("VmRSS");
          // Answering: the UI thread runs a call posted now and draws the
          // frame it asks for, twice in a row.
          int round_trips = 0;
          const auto drawn = QObject::connect(window, &QQuickWindow::frameSwapped, window,
                                              [&round_trips] { ++round_trips; });
          for (int n = 1; n <= 2; ++n) {
            QTimer::singleShot(0, window, [window] { window->update(); });
            marl_testing::run_until([&] { return round_trips >= n; }, std::chrono::seconds(600));
          }
          QObject::disconnect(drawn);
          std::printf("%.3f %ld %.3f\n", first_frame, rss, monotonic_ms());
          std::fflush(stdout);
          if (idle_seconds == 0) {
            marlpdf::controller::on_tray_quit();
            return;
          }
          // A second to settle (the first frames, fonts, caches), then the
          // quiet span.
          QTimer::singleShot(1000, [idle_seconds] {
            const double cpu0 = cpu_ms();
            const long switches0 = context_switches();
            const double t0 = monotonic_ms();
            QTimer::singleShot(idle_seconds * 1000, [=] {
              const double span = monotonic_ms() - t0;
              std::printf("%.3f %.2f\n", 100.0 * (cpu_ms() - cpu0) / span,
                          (context_switches() - switches0) / (span / 1000.0));
              std::fflush(stdout);
              marlpdf::controller::on_tray_quit();
            });
          });
        },
        Qt::QueuedConnection);
  };
  auto result = marlpdf::controller::run_gui(args, hooks);
  if (!result) std::fprintf(stderr, "%s\n", result.error().c_str());
  return result ? 0 : 1;
}

// The platforms a run can use: 0 offscreen (software renderer), 1 the X
// server with Qt Quick's default (OpenGL; Mesa's software rasteriser under
// Xvfb), 2 the X server with the software renderer.
std::vector<std::string> platform_env(std::int64_t platform) {
  switch (platform) {
    case 1:
      return {"QT_QPA_PLATFORM", "QT_QUICK_BACKEND"};
    case 2:
      return {"QT_QPA_PLATFORM", "QT_QUICK_BACKEND=software"};
    default:
      return {"QT_QPA_PLATFORM=offscreen", "QT_QUICK_BACKEND=software"};
  }
}

bool skip_without_display(benchmark::State& state, std::int64_t platform) {
  if (platform == 0 || std::getenv("DISPLAY") != nullptr) return false;
  state.SkipWithError("no DISPLAY: run under xvfb-run");
  return true;
}

// The user files of a start: none with `patterns` below 0 (a first start,
// the first-run card), else the settings of a completed first run and
// history.json with `patterns` searches ("search 0", "search 1", ...), which
// the window lists under its search field.
void write_search_history(marl_testing::GuiHome& home, std::int64_t patterns) {
  if (patterns < 0) return;
  home.write_settings();
  marl_core::appdata::SearchHistory history;
  for (std::int64_t n = 0; n < patterns; ++n) history.patterns.push_back("search " + std::to_string(n));
  (void)marl_core::appdata::save_search_history(home.dirs(), history);
}

void BM_ColdStartToFirstFrame(benchmark::State& state) {
  const auto platform = state.range(0);
  if (skip_without_display(state, platform)) return;
  marl_testing::GuiHome home;
  write_search_history(home, state.range(1));
  std::vector<double> starts;
  std::vector<double> answers;
  double rss_kb = 0;
  for (auto _ : state) {
    const double spawned = monotonic_ms();
    auto probe = marl_testing::AppProcess::start({self_path, "--probe"}, platform_env(platform));
    if (probe.wait() != 0) {
      state.SkipWithError(("the probe failed: " + probe.err()).c_str());
      return;
    }
    std::istringstream out(probe.out());
    double frame_ms = 0, answer_ms = 0;
    out >> frame_ms >> rss_kb >> answer_ms;
    state.SetIterationTime((frame_ms - spawned) / 1e3);
    starts.push_back(frame_ms - spawned);
    answers.push_back(answer_ms - spawned);
  }
  std::sort(starts.begin(), starts.end());
  std::sort(answers.begin(), answers.end());
  state.counters["median_ms"] = starts[starts.size() / 2];
  state.counters["answer_median_ms"] = answers[answers.size() / 2];
  state.counters["rss_mb"] = rss_kb / 1024.0;
}
BENCHMARK(BM_ColdStartToFirstFrame)
    ->ArgNames({"platform", "history"})
    ->ArgsProduct({{0, 1, 2}, {-1, 0, 10000}})
    ->Iterations(11)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_IdleWithTheWindowShown(benchmark::State& state) {
  const auto platform = state.range(0);
  if (skip_without_display(state, platform)) return;
  marl_testing::GuiHome home;
  // Folders to index that do not exist (yet): a hand-edited settings file
  // may name thousands.
  if (const std::int64_t missing = state.range(1); missing > 0) {
    home.write_settings([&](marl_core::appdata::AppSettings& s) {
      for (std::int64_t n = 0; n < missing; ++n)
        s.roots.push_back(home.path() / "not-yet" / std::to_string(n));
    });
  }
  for (auto _ : state) {
    auto probe = marl_testing::AppProcess::start({self_path, "--probe", "--idle", "30"},
                                                 platform_env(platform));
    if (probe.wait() != 0) {
      state.SkipWithError(("the probe failed: " + probe.err()).c_str());
      return;
    }
    std::istringstream out(probe.out());
    double frame_ms = 0, rss_kb = 0, answer_ms = 0, cpu_percent = 0, wakeups = 0;
    out >> frame_ms >> rss_kb >> answer_ms >> cpu_percent >> wakeups;
    state.counters["cpu_percent"] = cpu_percent;
    state.counters["wakeups_per_s"] = wakeups;
  }
}
BENCHMARK(BM_IdleWithTheWindowShown)
    ->ArgNames({"platform", "missing_roots"})
    ->ArgsProduct({{0, 1, 2}, {0}})
    ->Args({0, 10000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Child side of the hand-over: a live instance, and `launches` hand-overs to
// it. With `real_process` a `marlpdf -q` process is started for each (its
// start is then part of the time); else the request is written directly.
// Prints one latency in ms a line, or an error on standard error. A process
// of its own: Qt cannot make a second application object after the first
// in one process (its animation timers outlive the first).
int run_handover_probe(bool real_process, int launches) {
  std::string failure;
  marlpdf::controller::GuiHooks hooks;
  hooks.worker_exe = marl_testing::marlpdf_path();
  hooks.window_shown = [&](Controller& c) {
    QTimer::singleShot(0, c.window, [&] {
      int searches = 0;
      // Disconnected before this lambda returns: it counts into its frame.
      const auto counting =
          QObject::connect(c.api, &marlpdf::ui::AppWindowApi::clear_scope, [&] { ++searches; });
      auto dirs = marl_core::appdata::resolve_app_dirs();
      if (!dirs) failure = "no application folders";
      for (int n = 1; n <= launches && failure.empty(); ++n) {
        const std::string text = "hand over " + std::to_string(n);
        // Launches come at any moment of the 250 ms poll; spread them over
        // it rather than starting each right after the previous poll.
        marl_testing::run_until([] { return false; }, std::chrono::milliseconds(n * 97 % 250));
        const double t0 = monotonic_ms();
        if (real_process) {
          // The second launch waits until this instance has taken its
          // request, so the loop keeps running (and polling) meanwhile.
          auto second = marl_testing::AppProcess::start({marl_testing::marlpdf_path(), "-q", text});
          marl_testing::run_until([&] { return !second.running(); }, std::chrono::seconds(30));
          if (second.wait() != 0) failure = "second launch failed: " + second.err();
        } else if (!marlpdf::controller::write_second_launch_request(
                       dirs->data_local, text)) {
          failure = "cannot write the request";
        }
        if (!failure.empty() ||
            !marl_testing::run_until([&] { return searches == n; }, std::chrono::seconds(10))) {
          if (failure.empty()) failure = "no search within 10 s";
          break;
        }
        std::printf("%.3f\n", monotonic_ms() - t0);
      }
      std::fflush(stdout);
      QObject::disconnect(counting);
      marlpdf::controller::on_tray_quit();
    });
  };
  auto result = marlpdf::controller::run_gui(std::vector<std::string>{"marlpdf"}, hooks);
  if (!result) failure = result.error();
  if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
  return failure.empty() ? 0 : 1;
}

// 50 hand-overs to a live instance in a child process (run_handover_probe).
void BM_SecondLaunchHandOver(benchmark::State& state) {
  const bool real_process = state.range(0) == 1;
  marl_testing::GuiHome home;
  home.env().set("QT_QPA_PLATFORM", "offscreen");
  home.env().set("QT_QUICK_BACKEND", "software");
  const auto launches = static_cast<int>(state.max_iterations);
  auto probe = marl_testing::AppProcess::start(
      {self_path, "--probe-handover", real_process ? "1" : "0", std::to_string(launches)});
  if (probe.wait() != 0) {
    state.SkipWithError(("the probe failed: " + probe.err()).c_str());
    return;
  }
  std::vector<double> latencies;
  std::istringstream out(probe.out());
  for (double ms = 0; out >> ms;) latencies.push_back(ms);
  if (static_cast<int>(latencies.size()) != launches) {
    state.SkipWithError("the probe reported fewer hand-overs than launches");
    return;
  }
  std::size_t next = 0;
  for (auto _ : state) state.SetIterationTime(latencies[next++] / 1e3);
  std::sort(latencies.begin(), latencies.end());
  state.counters["p50_ms"] = latencies[latencies.size() / 2];
  state.counters["p95_ms"] = latencies[latencies.size() * 95 / 100];
  state.counters["max_ms"] = latencies.back();
}
BENCHMARK(BM_SecondLaunchHandOver)
    ->ArgNames({"process"})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  self_path = fs::canonical("/proc/self/exe").string();
  if (argc >= 4 && std::string(argv[1]) == "--probe-handover")
    return run_handover_probe(std::string(argv[2]) == "1", std::atoi(argv[3]));
  if (argc >= 2 && std::string(argv[1]) == "--probe") {
    const int idle = argc >= 4 && std::string(argv[2]) == "--idle" ? std::atoi(argv[3]) : 0;
    return run_probe(idle);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
