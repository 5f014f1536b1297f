// The OCR benchmark: its statistics and table, and the real executable.

#include "cli/bench_ocr.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "cli/test_support.h"
#include "testing/temp_dir.h"

namespace marlpdf::cli {
namespace {

using namespace test;
namespace fs = std::filesystem;

// The first row sorts to 100..1000: index 10 / 2 = 5 holds 600, the sum 5500 gives a mean of 550,
// and 1100 characters in 0.55 s make 2000 per second. The row without runs expects zeros although
// it passes 5 characters.
TEST(OcrBenchmark, StatisticsOfWarmRuns) {
  const struct {
    const char* name;
    std::vector<double> warm;
    std::uint64_t chars;
    LatencyStats expected;
  } rows[] = {
      {"hundreds in any order",
       {300, 100, 1000, 200, 900, 500, 400, 800, 700, 600},
       1100,
       {100, 600, 550, 1000, 60000.0 / 550, 2000}},
      {"every run failed: no characters", {10, 10}, 0, {10, 10, 10, 10, 6000, 0}},
      {"no runs", {}, 5, {0, 0, 0, 0, 0, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const LatencyStats s = latency_stats(row.warm, row.chars);
    EXPECT_DOUBLE_EQ(s.min, row.expected.min);
    EXPECT_DOUBLE_EQ(s.median, row.expected.median);
    EXPECT_DOUBLE_EQ(s.mean, row.expected.mean);
    EXPECT_DOUBLE_EQ(s.max, row.expected.max);
    EXPECT_DOUBLE_EQ(s.pages_per_minute, row.expected.pages_per_minute);
    EXPECT_DOUBLE_EQ(s.chars_per_second, row.expected.chars_per_second);
  }
}

// Compares the whole text line by line, so a changed label, space or order fails here. The rates
// check the rounding: 60000 / 550 = 109.09 is shown as 109.1.
TEST(OcrBenchmark, ResultsTable) {
  OcrBenchFigures f;
  f.cold_ms = 1234.5;
  f.warm_ms = {300, 100, 1000, 200, 900, 500, 400, 800, 700, 600};
  f.words = 42;
  f.chars = 1100;
  f.runtime_version = "1.30.0";
  const auto lines = lines_of(ocr_results_table(f));
  const std::string eq(66, '='), dash(66, '-');
  const std::vector<std::string> expected = {
      "",
      eq,
      "                      OCR BENCHMARK RESULTS                       ",
      eq,
      "  Model:            PP-OCRv6 Small (PaddleOCR / PaddlePaddle OCR toolkit)",
      "  Runtime:          ONNX Runtime v1.30.0 (CPU)",
      "  Resolution:       150 DPI (Aspect 1275 x 1650)",
      "  Lines per page:   6",
      "  Words detected:   42",
      "  Chars detected:   1100",
      dash,
      "  Cold Start:       1234.50 ms",
      "  Min Latency:      100.00 ms",
      "  Median Latency:   600.00 ms",
      "  Mean Latency:     550.00 ms",
      "  Max Latency:      1000.00 ms",
      dash,
      "  Throughput:       109.1 pages/minute",
      "  Inference Speed:  2000.0 characters/second",
      eq,
  };
  EXPECT_EQ(lines, expected);
}

TEST(OcrBenchmark, RunsOnTheRealWorkers) {
  if (!resources_present()) GTEST_SKIP() << "no native resources; run scripts/setup";
  marl_testing::TempDir root;
  const RunResult r = run_marlpdf(root, {"--bench-ocr"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto lines = lines_of(r.out);
  // Banner 3, page size 1, cold latency 1, text and boxes 2, blank and heading 2, iterations 10,
  // table 20: 39 lines at least. This has to be an ASSERT, since the indexes below count back from
  // the end and would wrap on short output.
  ASSERT_GE(lines.size(), 3u + 1 + 1 + 2 + 2 + 10 + 20) << r.out;
  const std::string eq(66, '=');
  EXPECT_EQ(lines[0], eq);
  EXPECT_EQ(lines[1], "         MarlPdf v2 \u2014 Local Offline OCR Benchmark (PP-OCRv6)     ");
  EXPECT_EQ(lines[2], eq);
  EXPECT_EQ(lines[3], "Benchmarking OCR on 1275x1650 rasterized scanned page (150 DPI)...");
  EXPECT_TRUE(std::regex_match(
      lines[4],
      std::regex(
          R"(Cold Start Latency \(Process spawn \+ ORT load \+ model load \+ 1 page OCR\): \d+\.\d\d ms)")))
      << lines[4];
  // Only the start of the line is compared, because the closing quote may be on a later line.
  EXPECT_EQ(lines[5].rfind("Cold Recognized text: \"", 0), 0u) << lines[5];
  // The recognized text may span lines; the rest is counted from the end.
  const std::size_t n = lines.size();
  // Index of the first iteration line. With 39 lines it is 9, so the boxes line is 6, the blank 7
  // and the heading 8; each extra line of recognized text moves them all down by one.
  const std::size_t iterations = n - 20 - 10;
  EXPECT_TRUE(
      std::regex_match(lines[iterations - 3], std::regex(R"(Cold Recognized boxes: [1-9]\d*)")));
  EXPECT_EQ(lines[iterations - 2], "");
  EXPECT_EQ(lines[iterations - 1], "Running 10 warm OCR iterations...");
  for (int i = 0; i < 10; ++i)
    EXPECT_TRUE(std::regex_match(lines[iterations + i], std::regex(fmt_iteration_pattern(i + 1))))
        << lines[iterations + i];
  EXPECT_EQ(lines[n - 20], "");
  // The table starts at n - 20, and its sixth line, n - 15, is the runtime. Requiring three
  // numbers makes the test fail if the version came back as "unknown".
  EXPECT_TRUE(std::regex_match(
      lines[n - 15], std::regex(R"(  Runtime:          ONNX Runtime v\d+\.\d+\.\d+ \(CPU\))")))
      << lines[n - 15];
  EXPECT_EQ(lines[n - 1], eq);
  // Ties the timing to real recognition: a run that returned boxes with the wrong text would pass
  // the checks above.
  EXPECT_NE(r.out.find("Photonic"), std::string::npos) << "the OCR read the third sample line";
  // The process has ended by now, so its temporary folder must be gone as well.
  EXPECT_FALSE(mode_temp_folder_left(root / "tmp"));
}

// Both modes that need OCR say at once that its models are missing, instead
// of a failed check or a time for requests that could never succeed.
TEST(OcrModes, WithoutTheModelsSayTheyAreMissing) {
  if (!resources_present()) GTEST_SKIP() << "no native resources; run scripts/setup";
  // A new root for each mode keeps the leftovers of one run from hiding or causing a failure in
  // the other.
  for (const char* mode : {"--selfcheck", "--bench-ocr"}) {
    SCOPED_TRACE(mode);
    marl_testing::TempDir root;
    const fs::path resources = resources_without_models(root);
    const RunResult r = run_marlpdf(root, {mode}, {"MARLPDF_RESOURCE_DIR=" + resources.string()});
    // Status 1 with a quoted message is the ordinary kind of ModeError, not the failed check that
    // ends with 101.
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.err, "Error: \"OCR models not found in " + (resources / "models").string() +
                         ". Run fetch-runtime first.\"\n");
    // No latency line may appear: the models are looked for before anything is timed.
    EXPECT_EQ(r.out.find("Cold Start"), std::string::npos) << r.out;
    EXPECT_FALSE(mode_temp_folder_left(root / "tmp"));
  }
}

// A worker that answers the cold request with an Error reply stops the
// benchmark with that reply's kind and fields, after the cold latency line.
TEST(OcrBenchmark, AColdErrorReplyStopsWithTheReplyShown) {
  if (!resources_present()) GTEST_SKIP() << "no native resources; run scripts/setup";
  marl_testing::TempDir root;
  const fs::path resources = resources_with_a_damaged_model(root);
  const RunResult r =
      run_marlpdf(root, {"--bench-ocr"}, {"MARLPDF_RESOURCE_DIR=" + resources.string()});
  // The cold failure is raised with check_failed set, so stderr holds the bare message without
  // "Error: " or outer quotes.
  EXPECT_EQ(r.status, 101) << r.out << r.err;
  // The message wording is left open but must be non-empty and on one line, which holds because
  // line breaks in it are escaped. Either value of transient is accepted.
  EXPECT_TRUE(std::regex_match(
      r.err, std::regex(R"(Cold OCR failed: Error \{ message: "[^\n]+", encrypted: false, )"
                        R"(transient: (true|false) \}\n)")))
      << r.err;
  EXPECT_NE(r.out.find("Cold Start Latency"), std::string::npos) << r.out;
  // The heading of the warm runs must be absent, which shows that the benchmark returned before
  // the loop.
  EXPECT_EQ(r.out.find("warm OCR iterations"), std::string::npos) << r.out;
  EXPECT_FALSE(mode_temp_folder_left(root / "tmp"));
}

}  // namespace
}  // namespace marlpdf::cli
