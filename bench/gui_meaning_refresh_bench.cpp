// A search submitted while the chunk index of search by meaning is being
// refreshed after indexing, as the window sees it: the whole controller on a
// temporary home with search by meaning on (small generated models laid out
// as the multilingual profile, real `marlpdf --worker` processes), an index
// of a few pages holding 200,000 stored chunk vectors, and the window's
// interface object without QML.
//
// Each round deletes one chunk row (so that the next refresh reloads every
// vector, as after a page was indexed again), sends the refresh trigger that
// index changes send, lets the refresh begin, then submits a new query by
// meaning and times submit_query until the result cards are set. p50, p95
// and max over the rounds; refresh_ms is how long one reload of the index
// takes on its own on this machine.
//
//   build/bench/gui_meaning_refresh_bench

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "appdata/app_dirs.h"
#include "bench/gui_bench_support.h"
#include "controller/controller.h"
#include "controller/core/handle.h"
#include "db/connection.h"
#include "db/embeddings.h"
#include "db/index_db.h"
#include "embed/catalogue.h"
#include "query/semantic.h"
#include "testing/embed_models.h"
#include "testing/gui_home.h"
#include "testing/ocr_resources.h"
#include "ui/api/app_window_api.h"
#include "update/update_types.h"

namespace {

namespace fs = std::filesystem;
namespace embed = marl_core::embed;
using Clock = std::chrono::steady_clock;
using namespace marlpdf::controller;

constexpr embed::EmbeddingProfile kProfile = embed::EmbeddingProfile::Multilingual;
constexpr int kChunks = 200'000;
const std::vector<std::string> kWords = {"regulator", "notes", "output", "coil", "ripple"};
const std::vector<std::string> kQueries = {"regulator notes", "coil output", "ripple notes",
                                           "output regulator", "notes coil"};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The home: three PDFs' pages, the profile's models, 200,000 vectors.
struct MeaningHome {
  QGuiApplication& application = marlpdf::bench::offscreen_app();  // before any Qt object
  marl_testing::GuiHome home;
  MeaningHome() {
    marl_testing::use_ocr_resources();
    // Real PDFs in the indexed folder, so that the start's scan finds every
    // file unchanged; one page gets the vectors.
    if (home.index_library() < 1) throw std::runtime_error("nothing indexed");
    {
      auto rw = marl_core::db::Connection::open(
          marl_core::appdata::index_db_path(home.dirs()).string(), SQLITE_OPEN_READWRITE);
      if (!rw) throw std::runtime_error(rw.error().message);
      auto page = rw->prepare("SELECT MIN(rowid) FROM pages_meta");
      marl_core::db::PageChunkVectors chunks;
      chunks.page_rowid = *marl_core::db::single_int64(*page);
      std::vector<std::uint8_t> vec(marl_core::query::kChunkDims);
      for (int i = 0; i < kChunks; ++i) {
        for (std::size_t d = 0; d < vec.size(); ++d)
          vec[d] = static_cast<std::uint8_t>((i * 31 + static_cast<int>(d) * 7) % 200);
        chunks.chunks.push_back({0, 4, vec});
      }
      if (!marl_core::db::store_page_embeddings(*rw, embed::model_id(kProfile),
                                                std::span(&chunks, 1)))
        throw std::runtime_error("cannot store the chunk vectors");
    }
    marl_testing::write_meaning_test_profile(
        embed::model_dir_for_profile(kProfile, marl_core::appdata::models_dir(home.dirs())),
        kWords);
    home.write_settings([](auto& s) {
      s.semantic_enabled = true;
      s.check_updates = false;
      s.last_version = std::string(marl_core::update::application_version);
    });
  }
};

struct Started : MeaningHome, marlpdf::bench::StartedController {
  int cards_set = 0;
  Started() {
    // A publish sets the cards, the summary and the timing in one event;
    // any of them counts.
    const auto published = [this] { ++cards_set; };
    QAbstractItemModel* cards = api->result_cards();
    QObject::connect(cards, &QAbstractItemModel::modelReset, api.get(), published);
    QObject::connect(cards, &QAbstractItemModel::rowsInserted, api.get(), published);
    QObject::connect(cards, &QAbstractItemModel::dataChanged, api.get(), published);
    QObject::connect(api.get(), &marlpdf::ui::AppWindowApi::result_summary_changed, api.get(),
                     published);
    QObject::connect(api.get(), &marlpdf::ui::AppWindowApi::result_timing_changed, api.get(),
                     published);
    h().indexer->set_profile_in_use(kProfile);
  }
  bool submit(const std::string& text) {
    const int before = cards_set;
    const QString q = QString::fromStdString(text);
    api->write_query_text(q);
    emit api->query_edited(q);
    emit api->submit_query();
    return wait_until([&] { return cards_set > before; }, std::chrono::seconds(30));
  }
};

void BM_SubmitToCardsDuringAChunkRefresh(benchmark::State& state) {
  Started s;
  // The first search by meaning loads the index; every later one meets it.
  if (!s.submit("ripple output")) {  // none of the rounds' queries
    state.SkipWithError("no results for the first search");
    return;
  }
  auto rw = marl_core::db::Connection::open(
      marl_core::appdata::index_db_path(s.home.dirs()).string(), SQLITE_OPEN_READWRITE);
  if (!rw) {
    state.SkipWithError("cannot open the index");
    return;
  }
  // One reload of the index alone, on a connection of its own.
  double refresh_ms = 0;
  {
    auto reader = marl_core::db::open_index_db_read_only(
        marl_core::appdata::index_db_path(s.home.dirs()));
    marl_core::query::ChunkIndex index;
    const auto start = Clock::now();
    (void)marl_core::query::refresh_chunk_index(index, *reader, embed::model_id(kProfile));
    refresh_ms = ms(Clock::now() - start);
  }
  std::vector<double> times;
  int round = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i, ++round) {
      // A chunk row replaced, as by a page indexed again: the next refresh
      // reads every vector.
      (void)rw->execute_batch(
          "DELETE FROM chunk_vectors WHERE id = (SELECT MIN(id) FROM chunk_vectors)");
      send_search_trigger(s.h(), kTriggerRefresh);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the refresh begins
      const auto start = Clock::now();
      if (!s.submit(kQueries[static_cast<std::size_t>(round) % kQueries.size()])) {
        state.SkipWithError("no results within 30 s");
        return;
      }
      times.push_back(ms(Clock::now() - start));
      // Whatever the refresh asks for again is done before the next round.
      wait_until([] { return false; }, std::chrono::seconds(1));
    }
  }
  state.counters["p50_ms"] = percentile(times, 0.5);
  state.counters["p95_ms"] = percentile(times, 0.95);
  state.counters["max_ms"] = percentile(times, 1.0);
  state.counters["refresh_ms"] = refresh_ms;
  state.counters["n"] = static_cast<double>(times.size());
}
BENCHMARK(BM_SubmitToCardsDuringAChunkRefresh)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
