// Carding speed at index time: one 20-page document of about 2 KB of text per
// page, the shape of the index's storing benchmark.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cards/cards.h"

namespace {

using marl_core::cards::DocumentPage;

// The size check comes before each append, so a page ends up to one line past 2000 bytes, plus its
// footer: on page 1 the 51-byte header and 24 Latin lines of 84 bytes make 2067. An empty line
// would never end the loop.
std::vector<DocumentPage> sample_document(const std::string& line) {
  std::vector<DocumentPage> pages;
  for (std::uint32_t p = 1; p <= 20; ++p) {
    std::string t = "ACME Corp Datasheet Rev 2\n# " + std::to_string(p) + " Section heading here\n";
    while (t.size() < 2000) t += line;
    t += "Page " + std::to_string(p);
    pages.push_back({p, std::move(t)});
  }
  return pages;
}

// The literal is split before the C because a hex escape takes in every hex digit that follows it.
const std::string kLatin =
    "The low-dropout regulator (LDO) keeps the output within 2% at 25 \xC2\xB0" "C; see Figure 3.\n";
// Mostly three-byte UTF-8 characters, so a page of the same byte size holds far fewer characters
// than a Latin one.
const std::string kCjk =
    "\xE7\xA8\xB3\xE5\x8E\x8B\xE5\x99\xA8\xE7\x9A\x84\xE8\xBE\x93\xE5\x87\xBA\xE7\x94\xB5\xE5\x8E\x8B"
    "\xE4\xBF\x9D\xE6\x8C\x81\xE5\x9C\xA8 2% \xE4\xBB\xA5\xE5\x86\x85\xE3\x80\x82\n";

// The pages are built before the timed loop, so only the carding is measured.
void run_cards(benchmark::State& state, const std::string& line) {
  const auto pages = sample_document(line);
  for (auto _ : state) {
    auto cards = marl_core::cards::build_page_contexts(pages, {});
    benchmark::DoNotOptimize(cards);
  }
  // One item is a page, so the reported rate is pages per second, 20 for each iteration.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pages.size()));
}

void run_acronyms(benchmark::State& state, const std::string& line) {
  std::vector<std::string> bodies;
  // Copies out just the page texts, untimed; the page numbers are dropped.
  for (const auto& p : sample_document(line)) bodies.push_back(p.second);
  for (auto _ : state) {
    auto pairs = marl_core::cards::extract_acronyms(bodies);
    benchmark::DoNotOptimize(pairs);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * bodies.size()));
}

void BM_DocumentCardsLatin(benchmark::State& state) { run_cards(state, kLatin); }
void BM_DocumentCardsCjk(benchmark::State& state) { run_cards(state, kCjk); }
void BM_AcronymsLatin(benchmark::State& state) { run_acronyms(state, kLatin); }

}  // namespace

BENCHMARK(BM_DocumentCardsLatin);
BENCHMARK(BM_DocumentCardsCjk);
BENCHMARK(BM_AcronymsLatin);
BENCHMARK_MAIN();
