// Storing extracted files: 1,000 files of 20 pages of about 2 KB of text
// each, one file per transaction, on one thread, as the indexer stores them
// (content analysis, earlier OCR read, file row with its document facts,
// pages and queue rows). Reports pages per second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cards/cards.h"
#include "db/extracted_file.h"
#include "db/index_db.h"
#include "testing/index_writes.h"
#include "testing/temp_dir.h"

namespace {

using marl_core::db::IndexDb;
using marl_core::records::ExtractedPage;

constexpr int kFiles = 1000;
constexpr int kPagesPerFile = 20;
constexpr std::size_t kPageBytes = 2048;

// Page texts built from a fixed vocabulary, different on every page, with
// line breaks every dozen words like extracted text.
std::vector<std::string> make_page_texts(std::size_t count) {
  static const char* kWords[] = {
      "the",     "voltage", "regulator", "output", "current",  "of",       "and",     "input",
      "supply",  "ground",  "capacitor", "ceramic", "layout",  "thermal",  "pad",     "package",
      "device",  "typical", "maximum",   "minimum", "ratings", "absolute", "enable",  "pin",
      "signal",  "clock",   "frequency", "noise",   "filter",  "resistor", "divider", "feedback",
      "loop",    "stable",  "transient", "response", "load",   "line",     "is",      "for",
      "with",    "this",    "from",      "that",    "which",   "section",  "figure",  "table"};
  std::mt19937 rng(1234);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
  std::vector<std::string> texts;
  texts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string t;
    t.reserve(kPageBytes + 32);
    int n = 0;
    while (t.size() < kPageBytes) {
      t += kWords[pick(rng)];
      t += (++n % 12 == 0) ? '\n' : ' ';
    }
    texts.push_back(std::move(t));
  }
  return texts;
}

void BM_StoreExtractedFiles(benchmark::State& state) {
  const auto texts = make_page_texts(kFiles * kPagesPerFile);
  for (auto _ : state) {
    state.PauseTiming();
    marl_testing::TempDir dir;
    auto db = marl_core::db::open_index_db(dir / "index_v2.db");
    if (!db) {
      state.SkipWithError(db.error().message.c_str());
      return;
    }
    state.ResumeTiming();
    for (int f = 0; f < kFiles; ++f) {
      std::vector<ExtractedPage> pages;
      pages.reserve(kPagesPerFile);
      for (int p = 0; p < kPagesPerFile; ++p) {
        pages.push_back(ExtractedPage{static_cast<std::uint32_t>(p + 1),
                                      texts[static_cast<std::size_t>(f * kPagesPerFile + p)], false});
      }
      const auto record = marl_core::paths::make_path_key("/bench/docs/file-" + std::to_string(f) + ".pdf");
      auto id =
          marl_testing::store_extracted(db->connection, record, 1700000000, 123456,
                                        std::move(pages), {}, 0, {}, marl_core::records::PdfInfo{});
      if (!id) {
        state.SkipWithError(id.error().message.c_str());
        return;
      }
    }
    state.PauseTiming();
    db = {};
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kFiles * kPagesPerFile);
  state.counters["pages_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kFiles * kPagesPerFile),
                         benchmark::Counter::kIsRate);
}

// The share of the page cards in the above: the same documents carded
// without touching the database.
void BM_CardDocuments(benchmark::State& state) {
  const auto texts = make_page_texts(kFiles * kPagesPerFile);
  for (auto _ : state) {
    for (int f = 0; f < kFiles; ++f) {
      std::vector<marl_core::cards::DocumentPage> pages;
      for (int p = 0; p < kPagesPerFile; ++p) {
        pages.emplace_back(static_cast<std::uint32_t>(p + 1), texts[static_cast<std::size_t>(f * kPagesPerFile + p)]);
      }
      benchmark::DoNotOptimize(marl_core::cards::build_page_contexts(pages, {}));
    }
  }
  state.counters["pages_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kFiles * kPagesPerFile),
                         benchmark::Counter::kIsRate);
}

BENCHMARK(BM_CardDocuments)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_StoreExtractedFiles)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
