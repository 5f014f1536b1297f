#pragma once

// The OCR benchmark ("--bench-ocr"): one synthetic scanned page, a cold
// request on a fresh background worker and ten warm ones, then a table.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "mode_error.h"

namespace marlpdf::cli {

struct OcrBenchFigures {
  double cold_ms = 0;
  std::vector<double> warm_ms;  // in run order
  std::uint64_t words = 0;
  std::uint64_t chars = 0;
  std::string runtime_version;  // ONNX Runtime's own version text
};

struct LatencyStats {
  double min = 0, median = 0, mean = 0, max = 0;
  double pages_per_minute = 0;
  double chars_per_second = 0;
};

// Min, upper median (index n/2 of the sorted list), mean, max, pages per
// minute (60000 / mean) and characters per second (chars / (mean / 1000)).
// A zero mean gives zero rates.
LatencyStats latency_stats(std::vector<double> warm_ms, std::uint64_t chars);

// The 20 lines of the results table, each ending in a line break.
std::string ocr_results_table(const OcrBenchFigures& figures);

// Runs the benchmark, printing as it goes.
std::expected<void, ModeError> run_ocr_benchmark();

}  // namespace marlpdf::cli
