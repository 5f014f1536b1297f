// Speed of the result list in the main window, offscreen with the software
// renderer (as the UI tests draw):
//  - publishing 200 result cards of 3 page rows each (realistic snippets)
//    until the first frame that shows them: GUI-thread time, median of the
//    runs as a counter;
//  - scrolling that list from top to bottom in even steps, one frame each:
//    p50, p99 and max frame times and the cards created on the way;
//  - a republish that changes one card: the cards re-created by it;
//  - process CPU over 10 s once the list has settled, and the resident set
//    size with the 200 cards shown.
// A frame is forced with QQuickWindow::grabWindow(), which polishes,
// synchronises and renders the scene.

#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>
#include <fstream>
#include <set>
#include <vector>

#include "bench/ui_bench_support.h"
#include "ui/api/app_window_api.h"
#include "ui/main_window.h"

Q_IMPORT_QML_PLUGIN(MarlPdf_UiPlugin)

namespace {

using marlpdf::bench::percentile;
using marlpdf::bench::settle;
using marlpdf::ui::AppWindowApi;
using marlpdf::ui::CardPageRow;
using marlpdf::ui::CardRow;

QString styled(int n, const char* colour) {
  return QStringLiteral(
             "Section %1 explains how the <b><font color=\"%2\">pump</font></b> "
             "<b><font color=\"%2\">curve</font></b> shifts with impeller diameter and speed; "
             "read the operating point where the system curve crosses it &amp; check the NPSH "
             "margin before ordering.")
      .arg(n)
      .arg(QLatin1String(colour));
}

// 200 cards of 3 page rows; `salt` changes the text of card `changed`.
std::vector<CardRow> cards(int changed = -1, int salt = 0) {
  std::vector<CardRow> rows;
  for (int i = 0; i < 200; ++i) {
    CardRow card;
    card.title = QStringLiteral("Pump handbook volume %1.pdf").arg(i);
    card.subtitle = QStringLiteral("Home › Documents › Manuals › Pumps");
    card.file_id = i + 1;
    card.page_count = 3;
    for (int p = 0; p < 3; ++p) {
      CardPageRow page;
      page.file_id = card.file_id;
      page.page = 10 * p + 3;
      page.path = QStringLiteral("/home/marl/Documents/Manuals/Pumps/handbook %1.pdf").arg(i);
      page.heading = p == 1 ? QStringLiteral("Performance") : QString();
      page.badge = p == 1 ? QStringLiteral("Chart") : QString();
      page.chrome = p == 1 ? QStringLiteral("Chapter 4 · Selecting a pump") : QString();
      page.snippet = QStringLiteral("Section %1 explains how the pump curve shifts").arg(p);
      page.snippet_dark = styled(p + (i == changed ? salt : 0), "#ffd27a");
      page.snippet_light = styled(p + (i == changed ? salt : 0), "#8a5a00");
      card.pages.push_back(page);
    }
    rows.push_back(std::move(card));
  }
  return rows;
}

// The window with the folder and the query of a search shown. The mole's
// sprite clock is measured with the main view; here only the list counts.
struct Shown : marlpdf::bench::ShownWindow {
  explicit Shown(benchmark::State& state)
      : ShownWindow(state, {1400, 900}, [](AppWindowApi& api) {
          api.indexed_folder_rows()->set_rows({QStringLiteral("/home/marl/Documents")});
          api.write_show_mascot(false);
          api.write_query_text(QStringLiteral("pump curve"));
          api.write_query_blank(false);
        }) {}
  void publish(std::vector<CardRow> rows) {
    api.result_cards()->set_rows(std::move(rows));
    api.write_has_results(!api.result_cards()->rows().empty());
  }
  QQuickItem* list() const {
    auto* slot = main.window->findChild<QQuickItem*>(QStringLiteral("slot_12"));
    return slot == nullptr ? nullptr : slot->property("item").value<QQuickItem*>();
  }
  // The card headers in the list now (a view's delegates are its visual
  // children only).
  std::set<QQuickItem*> headers() const {
    std::set<QQuickItem*> out;
    collect_headers(list(), out);
    return out;
  }
  static void collect_headers(QQuickItem* item, std::set<QQuickItem*>& out) {
    if (item == nullptr) return;
    for (QQuickItem* child : item->childItems()) {
      if (child->objectName() == QLatin1String("header"))
        out.insert(child);
      else
        collect_headers(child, out);
    }
  }
};

void BM_Publish200CardsToFirstFrame(benchmark::State& state) {
  Shown shown(state);
  std::vector<double> times;
  for (auto _ : state) {
    auto rows = cards();
    QElapsedTimer timer;
    timer.start();
    shown.publish(std::move(rows));
    QCoreApplication::processEvents();
    shown.frame();
    times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    state.PauseTiming();
    shown.publish({});
    QCoreApplication::processEvents();
    shown.frame();
    state.ResumeTiming();
  }
  state.counters["median_ms"] = percentile(times, 0.5);
}

void BM_Scroll200Cards(benchmark::State& state) {
  Shown shown(state);
  shown.publish(cards());
  QCoreApplication::processEvents();
  shown.frame();
  QQuickItem* list = shown.list();
  if (list == nullptr) {
    state.SkipWithError("no result list");
    return;
  }
  std::vector<double> times;
  std::set<QQuickItem*> seen = shown.headers();
  double created = 0;
  for (auto _ : state) {
    list->setProperty("contentY", -8);
    QCoreApplication::processEvents();
    shown.frame();
    // 40 px a frame, as a steady wheel or drag would.
    for (;;) {
      const double y = list->property("contentY").toDouble();
      const double end =
          list->property("contentHeight").toDouble() - list->property("height").toDouble() + 16;
      if (y >= end) break;
      QElapsedTimer timer;
      timer.start();
      list->setProperty("contentY", std::min(y + 40, end));
      QCoreApplication::processEvents();
      shown.frame();
      times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
      for (QQuickItem* h : shown.headers())
        if (seen.insert(h).second) ++created;
    }
  }
  state.counters["p50_ms"] = percentile(times, 0.5);
  state.counters["p99_ms"] = percentile(times, 0.99);
  state.counters["max_ms"] = percentile(times, 1.0);
  state.counters["frames"] = static_cast<double>(times.size());
  state.counters["cards_created"] = created;
}

void BM_RepublishOneChangedCard(benchmark::State& state) {
  Shown shown(state);
  shown.publish(cards());
  QCoreApplication::processEvents();
  shown.frame();
  int salt = 0;
  double recreated = 0;
  for (auto _ : state) {
    const auto before = shown.headers();
    shown.publish(cards(1, ++salt));
    QCoreApplication::processEvents();
    shown.frame();
    const auto after = shown.headers();
    for (QQuickItem* h : after) recreated += before.count(h) == 0 ? 1 : 0;
  }
  state.counters["cards_recreated"] = recreated;
}

void BM_IdleWith200Cards(benchmark::State& state) {
  Shown shown(state);
  shown.publish(cards());
  QCoreApplication::processEvents();
  shown.frame();
  settle(2000);
  double share = 0;
  for (auto _ : state) {
    const double before = marlpdf::bench::cpu_seconds();
    settle(10'000);
    share = (marlpdf::bench::cpu_seconds() - before) / 10.0;
  }
  long pages = 0;
  long resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  state.counters["cpu_percent"] = share * 100;
  state.counters["rss_mib"] =
      static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

}  // namespace

BENCHMARK(BM_Publish200CardsToFirstFrame)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scroll200Cards)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepublishOneChangedCard)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleWith200Cards)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) { return marlpdf::bench::run_ui_benchmarks(argc, argv); }
