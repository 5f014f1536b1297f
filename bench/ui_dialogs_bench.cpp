// Speed of the main window's dialogs and notices, offscreen with the
// software renderer (as the UI tests draw):
//  - raising each overlay: its flag set to the first frame with the card
//    drawn (UI-thread time, the frame forced with grabWindow()); the copy
//    picker with ten copies;
//  - process CPU over 20 s with the OCR consent dialog open after its
//    entrance has ended, as a share of one core (nothing should tick).

#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickWindow>
#include <QTimer>
#include <functional>

#include "bench/ui_bench_support.h"
#include "ui/api/app_window_api.h"
#include "ui/main_window.h"

Q_IMPORT_QML_PLUGIN(MarlPdf_UiPlugin)

namespace {

using marlpdf::ui::AppWindowApi;

void settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

struct Overlay {
  std::function<void(AppWindowApi&)> fill;  // the overlay's data
  std::function<void(AppWindowApi&, bool)> show;
};

Overlay consent() {
  return {[](AppWindowApi& api) { api.write_ocr_pages_waiting(1234); },
          [](AppWindowApi& api, bool on) { api.write_ocr_consent_visible(on); }};
}

Overlay notice() {
  return {[](AppWindowApi& api) {
            api.write_notice_kind(QStringLiteral("updated"));
            api.write_notice_title(QStringLiteral("Updated to MarlPdf 0.5.1"));
            api.write_notice_body(QStringLiteral("See what changed in this version."));
            api.write_notice_close_label(QStringLiteral("Close"));
            api.write_notice_link_label(QStringLiteral("What\u2019s new"));
          },
          [](AppWindowApi& api, bool on) { api.write_notice_visible(on); }};
}

Overlay picker_with_ten_copies() {
  return {[](AppWindowApi& api) {
            std::vector<marlpdf::ui::CopyEntry> rows;
            for (int i = 0; i < 10; ++i)
              rows.push_back({QStringLiteral("report.pdf"), QStringLiteral("Copies %1").arg(i),
                              QStringLiteral("/home/marl/Copies %1/report.pdf").arg(i)});
            api.duplicate_copies()->set_rows(std::move(rows));
          },
          [](AppWindowApi& api, bool on) { api.write_duplicate_picker_visible(on); }};
}

void raise(benchmark::State& state, const Overlay& overlay) {
  AppWindowApi api;
  auto loaded = marlpdf::ui::load_main_window(api);
  if (!loaded) {
    state.SkipWithError(qPrintable(loaded.error()));
    return;
  }
  QQuickWindow& window = *loaded->window;
  window.resize(1240, 800);
  window.show();
  settle(100);
  benchmark::DoNotOptimize(window.grabWindow());
  overlay.fill(api);
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    overlay.show(api, true);
    benchmark::DoNotOptimize(window.grabWindow());
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    state.PauseTiming();
    overlay.show(api, false);
    settle(5);  // the closed overlay's item is deleted later
    state.ResumeTiming();
  }
}

void BM_RaiseOcrConsent(benchmark::State& state) { raise(state, consent()); }
void BM_RaiseNotice(benchmark::State& state) { raise(state, notice()); }
void BM_RaiseCopyPickerTenRows(benchmark::State& state) { raise(state, picker_with_ten_copies()); }

void BM_IdleWithTheConsentDialogOpenCpu(benchmark::State& state) {
  AppWindowApi api;
  auto loaded = marlpdf::ui::load_main_window(api);
  if (!loaded) {
    state.SkipWithError(qPrintable(loaded.error()));
    return;
  }
  loaded->window->resize(1240, 800);
  loaded->window->show();
  api.write_show_mascot(false);  // the mascot's sprite tick is the window's own
  consent().fill(api);
  consent().show(api, true);
  settle(2000);  // the entrance ends
  double share = 0;
  for (auto _ : state) {
    const double before = marlpdf::bench::cpu_seconds();
    settle(20'000);
    share = (marlpdf::bench::cpu_seconds() - before) / 20.0;
  }
  state.counters["cpu_percent"] = share * 100;
}

BENCHMARK(BM_RaiseOcrConsent)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_RaiseNotice)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_RaiseCopyPickerTenRows)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(30);
BENCHMARK(BM_IdleWithTheConsentDialogOpenCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return marlpdf::bench::run_ui_benchmarks(argc, argv); }
