// Keyword search over a generated index of 100,000 pages (about 2 KB of text
// each, words drawn from a Zipf-distributed vocabulary), and snippet building
// for 50 hits.
//
// The generated index is cached in the build folder
// (bench-data/keyword_search_100k.db); delete it to regenerate.
// Counters p50_ms and p95_ms are the per-query latencies over all queries
// and iterations.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/extracted_file.h"
#include "db/index_db.h"
#include "paths/path_key.h"
#include "query/keyword.h"
#include "query/snippet.h"
#include "query/terms.h"
#include "testing/index_writes.h"

namespace {

using namespace marl_core;

// 2,000 files of 50 pages make the 100,000 pages. The cached file's name does not depend on these
// values, so a change here takes effect only after that file is deleted.
constexpr int kFiles = 2000;
constexpr int kPagesPerFile = 50;
constexpr std::size_t kPageBytes = 2000;

// Position in the returned list is the word's rank: the common words come first and get the
// largest weights in generated_index(). The fixed seed gives the same list on every run with the
// same standard library.
std::vector<std::string> make_vocabulary() {
  std::vector<std::string> words = {
      "the", "of", "and", "to", "in", "is", "for", "that", "with", "on", "as", "by", "this",
      "be", "are", "from", "at", "or", "an", "it", "which", "can", "not", "all", "when", "output",
      "input", "voltage", "current", "power", "supply", "design", "circuit", "signal", "data",
      "system", "figure", "table", "value", "mode", "control", "device", "time", "frequency",
      "resistor", "capacitor", "regulator", "converter", "temperature", "range", "load", "gain",
      "noise", "filter", "clock", "memory", "register", "interface", "protocol", "network"};
  const char* syllables[] = {"ba", "co", "de", "fi", "gu", "ka", "lo", "mi", "ne", "po", "ra",
                             "si", "tu", "ve", "xo", "zy", "tran", "stor", "mod", "ex", "in",
                             "ter", "con", "pro", "lat", "ric", "ment", "tion", "al", "ic"};
  std::mt19937 rng(3);
  // The upper bound is the last index of the 30 syllables and has to change with that array.
  std::uniform_int_distribution<int> pick(0, 29);
  std::uniform_int_distribution<int> len(2, 4);
  // Repeated words are not removed, so 15,000 counts entries. A word that appears twice is drawn
  // with the weights of both its ranks.
  while (words.size() < 15000) {
    std::string w;
    for (int i = len(rng); i > 0; --i) w += syllables[pick(rng)];
    words.push_back(std::move(w));
  }
  return words;
}

// Adds words until the text reaches kPageBytes, so a page runs over by at most its last word and
// punctuation. The generator is passed by reference and carries on from page to page; a copy would
// make every page the same.
std::string page_text(const std::vector<std::string>& vocab, std::discrete_distribution<std::size_t>& zipf,
                      std::mt19937& rng) {
  std::string text;
  int on_line = 0;
  while (text.size() < kPageBytes) {
    // No space is added at the start of a line, where on_line has just been reset to 0.
    if (!text.empty() && on_line != 0) text += ' ';
    text += vocab[zipf(rng)];
    if (++on_line == 12) {
      text += ".\n";
      on_line = 0;
    }
  }
  return text;
}

// Builds the index under a temporary name and renames it as the last step. A run that is
// interrupted therefore never leaves a partial index under the final name, where the check below
// would accept it.
std::filesystem::path generated_index() {
  const auto dir = std::filesystem::path(MARL_BINARY_DIR) / "bench-data";
  const auto path = dir / "keyword_search_100k.db";
  if (std::filesystem::exists(path)) return path;
  std::filesystem::create_directories(dir);
  const auto tmp = dir / "keyword_search_100k.tmp.db";
  std::filesystem::remove(tmp);
  {
    // The block closes the connection before the files beside the database are removed and the
    // database is renamed.
    auto db = db::open_index_db(tmp);
    if (!db) throw std::runtime_error(db.error().message);
    const auto vocab = make_vocabulary();
    std::vector<double> weights(vocab.size());
    // The weight falls with rank: 1 for the first word, about 0.48 for the second (1 / 2^1.05).
    // The distribution normalizes them, so they need not add up to 1.
    for (std::size_t r = 0; r < vocab.size(); ++r) weights[r] = 1.0 / std::pow(r + 1.0, 1.05);
    std::discrete_distribution<std::size_t> zipf(weights.begin(), weights.end());
    std::mt19937 rng(5);
    for (int f = 0; f < kFiles; ++f) {
      std::vector<records::ExtractedPage> pages;
      for (int p = 1; p <= kPagesPerFile; ++p) {
        pages.push_back(records::ExtractedPage{static_cast<std::uint32_t>(p),
                                               page_text(vocab, zipf, rng), false});
      }
      // The paths serve only as keys and no such files are created. With f % 40, each of the 40
      // folders gets 50 files.
      const auto record = paths::make_path_key("/bench/library/folder" + std::to_string(f % 40) +
                                                 "/doc" + std::to_string(f) + ".pdf");
      auto id = marl_testing::store_extracted(db->connection, record, 1'700'000'000 + f, 100'000,
                                              std::move(pages), {}, 0);
      if (!id) throw std::runtime_error(id.error().message);
    }
    // Moves everything from the write-ahead log into the main file. Without this, deleting the log
    // below could lose pages, since only the main file is renamed.
    if (auto r = db->connection.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)"); !r) {
      throw std::runtime_error(r.error().message);
    }
  }
  std::filesystem::remove(std::filesystem::path(tmp.string() + "-wal"));
  std::filesystem::remove(std::filesystem::path(tmp.string() + "-shm"));
  std::filesystem::rename(tmp, path);
  return path;
}

// The first call opens the index, generating it if needed, and later calls share that connection.
// Both benchmarks call this before their loops, so generation is never timed.
db::Connection& reader() {
  static db::Connection conn = [] {
    auto c = db::open_index_db_read_only(generated_index());
    if (!c) throw std::runtime_error(c.error().message);
    return std::move(*c);
  }();
  return conn;
}

// Mixes single words, phrases of two or three words, and words made of the vocabulary's syllables,
// such as "kabaco" (ka, ba, co).
const std::vector<std::string> kQueries = {
    "voltage", "regulator", "noise filter", "clock register", "output voltage range", "capacitor",
    "power supply design", "protocol", "temperature", "control loop", "memory interface", "gain",
    "signal", "converter load", "frequency response", "data network", "kabaco", "tranmod",
    "device mode", "figure table", "input current", "supply noise", "circuit", "the system",
    "resistor value", "lotion", "filter gain noise", "interface protocol", "cotu", "time"};

// Nearest-rank percentile on a sorted copy. With 150 values, p = 0.95 gives ceil(142.5) - 1, index
// 142, the 143rd smallest.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
  return v[std::min(i, v.size() - 1)];
}

void BM_KeywordSearch(benchmark::State& state) {
  auto& conn = reader();
  std::vector<double> ms;
  for (auto _ : state) {
    for (const auto& q : kQueries) {
      query::SearchRequest req;
      req.query = q;
      req.limit = 50;
      // The benchmark's argument is cast straight to the enum, so the Arg values at the
      // registration must follow its numbering.
      req.mode = static_cast<query::MatchMode>(state.range(0));
      const auto t0 = std::chrono::steady_clock::now();
      auto hits = query::keyword_search_fresh(conn, req);
      // The clock is read before the result is checked, so only the search itself is in the
      // sample. The library's own time covers a whole pass over the 30 queries.
      const auto t1 = std::chrono::steady_clock::now();
      if (!hits) {
        state.SkipWithError(hits.error().message.c_str());
        return;
      }
      benchmark::DoNotOptimize(hits->size());
      ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
  }
  state.counters["p50_ms"] = percentile(ms, 0.50);
  state.counters["p95_ms"] = percentile(ms, 0.95);
  state.counters["queries"] = static_cast<double>(ms.size());
}
BENCHMARK(BM_KeywordSearch)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Snippets50(benchmark::State& state) {
  auto& conn = reader();
  std::vector<std::string> bodies;
  // There is no ORDER BY, so these are 50 matching pages, not the best ranked. They are read
  // before the loop, which leaves only snippet building in the timing.
  auto stmt = conn.prepare("SELECT body FROM pages_fts WHERE pages_fts MATCH ?1 LIMIT 50");
  if (!stmt || !stmt->bind(1, "regulator AND noise")) {
    state.SkipWithError("page read failed");
    return;
  }
  while (true) {
    auto row = stmt->step();
    if (!row || !*row) break;
    bodies.push_back(stmt->text(0).value_or(""));
  }
  // The patterns are built by hand and must fit the MATCH text above, or the bodies may hold
  // nothing to locate.
  query::QueryTermPattern a, b;
  a.text = "regulator";
  a.tokens = {{query::TermAlternative{"regulator", false}}};
  a.weight = 3.0f;
  b.text = "noise";
  b.tokens = {{query::TermAlternative{"noi", true}}};
  b.weight = 2.0f;
  const std::vector<query::QueryTermPattern> patterns = {a, b};
  for (auto _ : state) {
    std::size_t total = 0;
    for (const auto& body : bodies) {
      auto w = query::best_snippet_window(body, query::locate_query_terms(body, patterns), patterns, {}, "");
      // A body without a window adds nothing. The summed sizes give the compiler a result it
      // cannot discard.
      if (w) total += query::compose_hit_snippet(*w).size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["hits"] = static_cast<double>(bodies.size());
}
BENCHMARK(BM_Snippets50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
