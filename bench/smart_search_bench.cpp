// Smart search over generated indexes of 100,000 pages (about 2 KB of text
// each), and the meaning scan over 200,000 stored 384-byte chunk vectors.
//
// Two generated libraries:
// - "realistic": English-like text. Function words head a Zipf (s = 1)
//   distribution over 60,000 words; the technical words the queries use sit
//   at ranks they hold in a technical library (a word like "voltage" on about
//   one page in six); words come in families sharing a stem ("regulat-or",
//   "-ors", "-ed", "-ing"), and each file has its own topic words, which its
//   pages repeat (real documents are bursty).
// - "common words": every query word among the 60 most frequent words of a
//   12,000-word vocabulary, so each one is on 40-70% of all pages, and made-up
//   words that are prefixes of many others. A stress case for ranking very
//   common words, far from what a library's text looks like.
//
// The indexes are cached in the build folder (bench-data/*.db); delete them
// to regenerate.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "db/extracted_file.h"
#include "db/index_db.h"
#include "paths/path_key.h"
#include "query/fts_rank.h"
#include "query/semantic.h"
#include "query/smart.h"
#include "testing/index_writes.h"

namespace {

using namespace marl_core;

constexpr int kFiles = 2000;
constexpr int kPagesPerFile = 50;
constexpr std::size_t kPageBytes = 2000;

struct Library {
  std::vector<std::string> words;  // by frequency rank
  double zipf_s = 1.0;
  int topic_words = 0;             // per file
  double topic_share = 0.0;        // share of a page's words drawn from its file's topics
};

// The stress library: query words in the head of the distribution.
Library common_words_library() {
  Library lib;
  lib.words = {
      "the",      "of",        "and",      "to",        "in",        "is",        "for",
      "that",     "with",      "on",       "as",        "by",        "this",      "be",
      "are",      "from",      "at",       "or",        "an",        "it",        "which",
      "can",      "not",       "all",      "when",      "output",    "input",     "voltage",
      "current",  "power",     "supply",   "design",    "circuit",   "signal",    "data",
      "system",   "figure",    "table",    "value",     "mode",      "control",   "device",
      "time",     "frequency", "resistor", "capacitor", "regulator", "converter", "temperature",
      "range",    "load",      "gain",     "noise",     "filter",    "clock",     "memory",
      "register", "interface", "protocol", "network"};
  const char* syllables[] = {"ba", "co",  "de",  "fi",  "gu",  "ka",  "lo",   "mi",   "ne",  "po",
                             "ra", "si",  "tu",  "ve",  "xo",  "zy",  "tran", "stor", "mod", "ex",
                             "in", "ter", "con", "pro", "lat", "ric", "ment", "tion", "al",  "ic"};
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pick(0, 29);
  std::uniform_int_distribution<int> len(2, 4);
  while (lib.words.size() < 12000) {
    std::string w;
    for (int i = len(rng); i > 0; --i) w += syllables[pick(rng)];
    lib.words.push_back(std::move(w));
  }
  lib.zipf_s = 1.05;
  return lib;
}

// English-like text.
Library realistic_library() {
  Library lib;
  const std::vector<std::string> function_words = {
      "the", "of", "and", "to", "a", "in", "is", "for", "that", "with", "on", "as", "by", "this",
      "be", "are", "from", "at", "or", "an", "it", "which", "can", "not", "all", "when", "we",
      "was", "has", "have", "will", "if", "but", "its", "one", "two", "these", "there", "also",
      "more", "than", "each", "may", "should", "into", "used", "use", "other", "only", "such",
      "some", "over", "any", "between", "then", "both", "where", "after", "about", "see", "new",
      "first", "must", "would", "our", "their", "they", "been", "no", "so", "three", "through",
      "most", "same", "while", "below", "above", "under", "how", "per", "up", "out", "very",
      "high", "low", "shown", "given", "set", "number", "example", "using", "based", "section",
      "following", "however", "thus", "well", "within", "without", "four", "time", "case"};
  // Words the queries use, at the ranks they have in a technical library.
  const std::vector<std::pair<std::string, std::size_t>> placed = {
      {"system", 110},     {"data", 120},       {"voltage", 150},    {"power", 160},
      {"current", 170},    {"output", 180},     {"input", 200},      {"figure", 210},
      {"design", 220},     {"control", 230},    {"table", 240},      {"signal", 250},
      {"device", 260},     {"mode", 280},       {"range", 300},      {"value", 320},
      {"frequency", 350},  {"supply", 400},     {"temperature", 450}, {"load", 500},
      {"noise", 600},      {"filter", 650},     {"clock", 700},      {"gain", 750},
      {"memory", 800},     {"interface", 900},  {"network", 1000},   {"capacitor", 1200},
      {"converter", 1400}, {"protocol", 1500},  {"resistor", 1600},  {"regulator", 1800}};
  std::unordered_set<std::string> used(function_words.begin(), function_words.end());
  for (const auto& [w, r] : placed) used.insert(w);

  // Stems of 3-9 letters with English-like letter frequencies, each with a
  // few suffixed forms at nearby ranks.
  const std::string letters = "eeeeeeeeeeeetttttttttaaaaaaaaooooooooiiiiiiinnnnnnnssssssrrrrrrhhhhhhlllldddcccuuummffppggwwyybbvk";
  const std::vector<std::string> suffixes = {"s", "ed", "ing", "ion", "er", "al", "ly"};
  std::mt19937 rng(17);
  std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
  std::uniform_int_distribution<int> stem_length(3, 9);
  std::uniform_int_distribution<int> forms(0, 3);
  std::uniform_int_distribution<std::size_t> suffix(0, suffixes.size() - 1);
  std::vector<std::string> content;
  while (content.size() < 60000) {
    std::string stem;
    for (int i = stem_length(rng); i > 0; --i) stem += letters[letter(rng)];
    if (!used.insert(stem).second) continue;
    content.push_back(stem);
    for (int f = forms(rng); f > 0; --f) {
      std::string form = stem + suffixes[suffix(rng)];
      if (used.insert(form).second) content.push_back(std::move(form));
    }
  }
  lib.words = function_words;
  std::size_t next = 0;
  for (std::size_t rank = lib.words.size() + 1; next < content.size() || !placed.empty(); ++rank) {
    auto it = std::find_if(placed.begin(), placed.end(), [&](const auto& p) { return p.second == rank; });
    if (it != placed.end()) {
      lib.words.push_back(it->first);
    } else if (next < content.size()) {
      lib.words.push_back(content[next++]);
    } else {
      break;
    }
  }
  lib.zipf_s = 1.0;
  lib.topic_words = 30;
  lib.topic_share = 0.12;
  return lib;
}

std::filesystem::path generated_index(const std::string& name, const Library& lib) {
  const auto dir = std::filesystem::path(MARL_BINARY_DIR) / "bench-data";
  const auto path = dir / (name + ".db");
  if (std::filesystem::exists(path)) return path;
  std::filesystem::create_directories(dir);
  const auto tmp = dir / (name + ".tmp.db");
  std::filesystem::remove(tmp);
  auto db = db::open_index_db(tmp);
  if (!db) throw std::runtime_error(db.error().message);

  std::vector<double> weights(lib.words.size());
  for (std::size_t r = 0; r < lib.words.size(); ++r) weights[r] = 1.0 / std::pow(r + 1.0, lib.zipf_s);
  std::discrete_distribution<std::size_t> zipf(weights.begin(), weights.end());
  // Topic words come from the middle of the distribution.
  std::uniform_int_distribution<std::size_t> topic_rank(100, std::min<std::size_t>(20000, lib.words.size() - 1));
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::mt19937 rng(11);
  for (int f = 0; f < kFiles; ++f) {
    std::vector<std::size_t> topics;
    for (int t = 0; t < lib.topic_words; ++t) topics.push_back(topic_rank(rng));
    std::vector<records::ExtractedPage> pages;
    for (int p = 1; p <= kPagesPerFile; ++p) {
      std::string text;
      int words_on_line = 0;
      while (text.size() < kPageBytes) {
        const bool topical = !topics.empty() && unit(rng) < lib.topic_share;
        text += lib.words[topical ? topics[static_cast<std::size_t>(unit(rng) * topics.size()) % topics.size()]
                                  : zipf(rng)];
        if (++words_on_line == 12) {
          text += ".\n";
          words_on_line = 0;
        } else {
          text += ' ';
        }
      }
      pages.push_back(
          records::ExtractedPage{static_cast<std::uint32_t>(p), std::move(text), false});
    }
    const std::string file =
        "/bench/library/folder" + std::to_string(f % 40) + "/document" + std::to_string(f) + ".pdf";
    auto id = marl_testing::store_extracted(db->connection, paths::make_path_key(file),
                                            1'700'000'000, 100'000 + f, std::move(pages), {}, 0);
    if (!id) throw std::runtime_error(id.error().message);
  }
  db->connection = db::Connection();
  std::filesystem::rename(tmp, path);
  return path;
}

std::filesystem::path realistic_index() {
  static const auto path = generated_index("smart_search_realistic_100k", realistic_library());
  return path;
}
std::filesystem::path common_words_index() {
  static const auto path = generated_index("smart_search_100k", common_words_library());
  return path;
}

const std::vector<std::string> kQueries = {
    "voltage",
    "regulator",
    "capacitor output",
    "input voltage range",
    "clock frequency",
    "noise filter design",
    "power supply",
    "memory interface protocol",
    "temperature",
    "load gain",
    "network data",
    "resistor",
};

// The 1-3 word queries in turn on one index; p50 and p95 of all runs. The
// connection keeps its page cache (lengths, kinds and files, read once per
// state of the index, as in the application). Phrase page counts and the
// last few enumerations of phrases are kept between searches too; `cold`
// forgets them before each search, so that every search reads its phrases
// as a first search would.
void run_smart_search(benchmark::State& state, const std::filesystem::path& path, bool cold) {
  auto conn = db::open_index_db_read_only(path);
  if (!conn) {
    state.SkipWithError(conn.error().message.c_str());
    return;
  }
  std::vector<double> ms;
  std::size_t i = 0;
  for (auto _ : state) {
    query::SearchRequest r;
    r.query = kQueries[i++ % kQueries.size()];
    r.limit = 50;
    if (cold) query::forget_phrase_counts(*conn);
    const auto start = std::chrono::steady_clock::now();
    auto out = query::smart_search(*conn, r, nullptr);
    const auto stop = std::chrono::steady_clock::now();
    if (!out) {
      state.SkipWithError(out.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(out->hits.data());
    ms.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
  }
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
}

void BM_SmartSearch(benchmark::State& state) { run_smart_search(state, realistic_index(), true); }
BENCHMARK(BM_SmartSearch)->Iterations(120)->Unit(benchmark::kMillisecond);

void BM_SmartSearchKeptCounts(benchmark::State& state) {
  run_smart_search(state, realistic_index(), false);
}
BENCHMARK(BM_SmartSearchKeptCounts)->Iterations(120)->Unit(benchmark::kMillisecond);

void BM_SmartSearchCommonWords(benchmark::State& state) {
  run_smart_search(state, common_words_index(), true);
}
BENCHMARK(BM_SmartSearchCommonWords)->Iterations(120)->Unit(benchmark::kMillisecond);

// The all-words keyword list alone, for comparison: most of a smart search.
void BM_KeywordAllWords(benchmark::State& state) {
  const auto path = realistic_index();
  auto conn = db::open_index_db_read_only(path);
  if (!conn) {
    state.SkipWithError(conn.error().message.c_str());
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) {
    query::SearchRequest r;
    r.query = kQueries[i++ % kQueries.size()];
    r.limit = 50;
    query::DocCountCache cache;
    auto out = query::keyword_search(*conn, r, cache);
    if (!out) {
      state.SkipWithError(out.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(out->data());
  }
}
BENCHMARK(BM_KeywordAllWords)->Iterations(60)->Unit(benchmark::kMillisecond);

// The scan of search by meaning: every chunk vector against the query, the
// best chunk per page, the 20 best pages.
void BM_MeaningScan(benchmark::State& state) {
  constexpr std::size_t kChunks = 200'000;
  query::ChunkIndex index;
  index.model = "mdbr-leaf-ir-q8";
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> byte(-127, 127);
  index.vectors.resize(kChunks * query::kChunkDims);
  for (auto& b : index.vectors) b = static_cast<std::int8_t>(byte(rng));
  for (std::size_t i = 0; i < kChunks; ++i) {
    index.page_rowids.push_back(static_cast<std::int64_t>(i / 4 + 1));
    index.file_ids.push_back(static_cast<std::int64_t>(i / 200 + 1));
    index.byte_ranges.emplace_back(0u, 100u);
  }
  std::vector<std::int8_t> q(query::kChunkDims);
  for (auto& b : q) b = static_cast<std::int8_t>(byte(rng));
  for (auto _ : state) {
    auto best = query::best_pages_by_meaning(index, q, nullptr, 20);
    benchmark::DoNotOptimize(best.data());
  }
}
BENCHMARK(BM_MeaningScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
