// Parsing plus FTS5 expression building for a typical ten-word query with two
// value conditions and a quoted phrase.

#include <benchmark/benchmark.h>

#include <string>

#include "query/parse.h"
#include "query/term_groups.h"

namespace {

using namespace marl_core::query;

// Times query parsing alone and together with the expression building that follows it, on one
// fixed query. Both loops parse afresh on each pass, so the gap between the two results is roughly
// the cost of grouping, formatting and exclusions.
constexpr const char* kQuery =
    "ldo regulator \"low noise\" output 3.3..5V < 50mA ripple capacitor -switching";

void BM_ParseAndBuildExpressions(benchmark::State& state) {
  for (auto _ : state) {
    const ParsedQuery parsed = parse_query(kQuery);
    const auto groups = split_term_groups(parsed, {}, {});
    std::string expression;
    for (const TermGroup& g : groups) {
      // The separator goes in only once something precedes it: groups A and B give "A AND B".
      if (!expression.empty()) expression += " AND ";
      expression += format_term_group(g, MatchMode::AllWords);
    }
    auto not_part = build_exclusion_terms(parsed.exclusions, MatchMode::AllWords);
    benchmark::DoNotOptimize(expression);
    benchmark::DoNotOptimize(not_part);
  }
}
BENCHMARK(BM_ParseAndBuildExpressions);

void BM_ParseOnly(benchmark::State& state) {
  for (auto _ : state) {
    ParsedQuery parsed = parse_query(kQuery);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_ParseOnly);

}  // namespace

BENCHMARK_MAIN();
