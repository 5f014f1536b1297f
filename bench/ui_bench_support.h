// What the benchmarks of the desktop UI share: the process's CPU time, waits
// on the event loop that sleep as the application's own loop does, the main
// window shown and drawn once, and a main that runs them offscreen with the
// software renderer and the embedded fonts, as the UI tests draw.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <expected>
#include <functional>
#include <vector>

#include "ui/main_window.h"

namespace marlpdf::bench {

// User and system CPU seconds of the process so far.
inline double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the event loop for `ms` (animations, timers and deferred work run).
inline void settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs this thread's event loop until `done()` holds (true) or `deadline`
// passes (false). Between events the thread sleeps in the event dispatcher,
// as the application's own loop does. (processEvents with a time limit never
// sleeps: it returns as soon as nothing is pending, so a loop on it spins,
// takes a core from the work it waits for and counts its own polling as
// CPU.) A timer wakes the loop at the deadline; a 5 ms tick bounds how long
// a change that reaches `done` without an event on this thread goes
// unnoticed. `done` runs on this thread after each turn of the loop.
template <typename Done>
bool wait_until(Done&& done, std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  QTimer tick;
  tick.start(5);
  QTimer end;
  end.setSingleShot(true);
  end.setTimerType(Qt::PreciseTimer);
  end.start(std::max(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()),
                     std::chrono::milliseconds(0)));
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Delivers this thread's events until `deadline`, asleep between them (as
// wait_until, on this loop level: no nested event loop is entered).
inline void run_events_until(std::chrono::steady_clock::time_point deadline) {
  wait_until([] { return false; }, deadline);
}

// The `p` quantile (0..1) of `values`, nearest rank below; `values` is not
// empty.
inline double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// Shows a loaded main window at `size`, lets it settle for 100 ms and draws
// it once. `activate` gives it the keyboard focus, as a user's click would
// (its focused field then blinks its cursor, which idle measures count).
inline void show_loaded_window(marlpdf::ui::MainWindow& main, QSize size, bool activate) {
  main.window->resize(size);
  main.window->show();
  if (activate) main.window->requestActivate();
  settle(100);
  benchmark::DoNotOptimize(main.window->grabWindow());
}

// The main window over `api`, shown and activated at `size` with its first
// frame drawn.
inline std::expected<marlpdf::ui::MainWindow, QString> show_main_window(
    marlpdf::ui::AppWindowApi& api, QSize size) {
  auto loaded = marlpdf::ui::load_main_window(api);
  if (!loaded) return std::unexpected(loaded.error());
  show_loaded_window(*loaded, size, true);
  return loaded;
}

// A benchmark's main window over an interface object of its own, shown at
// `size` (not activated) with its first frame drawn. `prepare` fills the
// interface object after the load and before the window shows, so the first
// frame already holds its data. A failed load skips the benchmark with the
// load's error and leaves `main` empty.
struct ShownWindow {
  ShownWindow(benchmark::State& state, QSize size,
              const std::function<void(marlpdf::ui::AppWindowApi&)>& prepare = {}) {
    auto loaded = marlpdf::ui::load_main_window(api);
    if (!loaded) {
      state.SkipWithError(qPrintable(loaded.error()));
      return;
    }
    if (prepare) prepare(api);
    main = std::move(*loaded);
    show_loaded_window(main, size, false);
  }
  // A whole frame drawn now (QQuickWindow::grabWindow: polish, sync, render).
  void frame() { benchmark::DoNotOptimize(main.window->grabWindow()); }

  marlpdf::ui::AppWindowApi api;
  marlpdf::ui::MainWindow main;
};

// The body of a UI benchmark program's main(). `before_exit` runs after the
// benchmarks, while the application object still exists (to drop windows
// and controllers the benchmarks kept).
inline int run_ui_benchmarks(int argc, char** argv, const std::function<void()>& before_exit = {}) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  marlpdf::ui::set_default_surface_format();
  QGuiApplication app(argc, argv);
  if (auto fonts = marlpdf::ui::register_embedded_fonts(); !fonts) {
    std::fprintf(stderr, "%s\n", qPrintable(fonts.error()));
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  if (before_exit) before_exit();
  benchmark::Shutdown();
  return 0;
}

}  // namespace marlpdf::bench
