/*
 * Times text recognition on a synthetic scanned page and prints the figures as a table. The run
 * writes a PDF, has a worker render it, writes the pixels back as a scanned PDF, and sends that
 * same file once cold and ten times warm. Checks that can end the run come before the warm loop,
 * and the results collect in one OcrBenchFigures that the table function turns into text. The
 * statistics and the table are pure functions of those figures, so they can be tested without
 * workers.
 */
#include "cli/bench_ocr.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app_services.h"
#include "cli/common.h"
#include "cli/synthetic_pdf.h"
#include "runtime/resource_dir.h"
#include "worker/ocr_engine.h"

namespace marlpdf::cli {
namespace {

namespace worker = marl_core::worker;
namespace records = marl_core::records;

const std::string kRule(66, '=');
const std::string kThin(66, '-');

// Whole seconds and the remaining nanoseconds are converted apart and then joined: 1.5 s gives 1
// and 500000000, so 1.0 + 0.5 seconds, or 1500.0 ms. The steady clock keeps changes of the system
// time out of the result.
double elapsed_ms(std::chrono::steady_clock::time_point start) {
  const auto d = std::chrono::steady_clock::now() - start;
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(d);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(d - secs);
  return (static_cast<double>(secs.count()) + static_cast<double>(nanos.count()) / 1e9) * 1000.0;
}

// The version text of the inference runtime the workers load, read from the
// same library file; "unknown" when it cannot be loaded here.
std::string onnx_runtime_version() {
  auto lib = marl_core::runtime::resource_library_path("libonnxruntime.so.1");
  if (!lib) return "unknown";
  // RTLD_NOW resolves the symbols here, so an unusable library shows up as a null handle;
  // RTLD_LOCAL keeps its symbols out of later lookups.
  void* handle = ::dlopen(lib->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return "unknown";
  // Mirrors the two leading members of the runtime's OrtApiBase. The order must stay as it is,
  // because the version function is reached by its position in the struct.
  struct ApiBase {
    const void* (*get_api)(std::uint32_t);
    const char* (*get_version_string)();
  };
  using GetApiBase = const ApiBase* (*)();
  std::string version = "unknown";
  if (auto fn = reinterpret_cast<GetApiBase>(::dlsym(handle, "OrtGetApiBase"))) {
    if (const ApiBase* base = fn(); base != nullptr && base->get_version_string != nullptr)
      version = base->get_version_string();
  }
  // The library stays loaded: unloading the runtime is not supported.
  return version;
}

// The returned pointer points into `outcome` and is valid only as long as that object lives. A
// failed exchange, another kind of reply and an OcrDone without pages all give null.
const records::OcrPageOutput* first_page(
    const worker::WorkerResult<worker::WorkerResponse>& outcome) {
  if (!outcome) return nullptr;
  const auto* done = std::get_if<worker::response::OcrDone>(&*outcome);
  if (done == nullptr || done->pages.empty()) return nullptr;
  return &done->pages.front();
}

// Looser than first_page: an OcrDone with an empty page list counts as done here, though it has no
// page to show.
bool is_ocr_done(const worker::WorkerResult<worker::WorkerResponse>& outcome) {
  return outcome && std::holds_alternative<worker::response::OcrDone>(*outcome);
}

// Flushing after each piece makes progress visible while a slow request runs, even when stdout is
// a pipe.
void out(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

// Takes the list by value because it sorts it; the caller's run order stays intact.
LatencyStats latency_stats(std::vector<double> warm_ms, std::uint64_t chars) {
  LatencyStats s;
  // Leaves every figure at 0 and keeps front(), back() and the division below away from an empty
  // list.
  if (warm_ms.empty()) return s;
  std::sort(warm_ms.begin(), warm_ms.end());
  s.min = warm_ms.front();
  s.max = warm_ms.back();
  s.median = warm_ms[warm_ms.size() / 2];
  double sum = 0;
  for (double v : warm_ms) sum += v;
  s.mean = sum / static_cast<double>(warm_ms.size());
  if (s.mean > 0) {
    s.pages_per_minute = 60000.0 / s.mean;
    s.chars_per_second = static_cast<double>(chars) / (s.mean / 1000.0);
  }
  return s;
}

// The leading line break is itself one of the 20 lines, the blank one that sets the table off from
// the progress output.
std::string ocr_results_table(const OcrBenchFigures& f) {
  const LatencyStats s = latency_stats(f.warm_ms, f.chars);
  std::string t = "\n";
  t += kRule + "\n";
  t += "                      OCR BENCHMARK RESULTS                       \n";
  t += kRule + "\n";
  t += "  Model:            PP-OCRv6 Small (PaddleOCR / PaddlePaddle OCR toolkit)\n";
  // The workers run the CPU execution provider; no GPU path exists here.
  t += fmt::format("  Runtime:          ONNX Runtime v{} ({})\n", f.runtime_version, "CPU");
  t += "  Resolution:       150 DPI (Aspect 1275 x 1650)\n";
  t += fmt::format("  Lines per page:   {}\n", bench_sample_lines().size());
  t += fmt::format("  Words detected:   {}\n", f.words);
  t += fmt::format("  Chars detected:   {}\n", f.chars);
  t += kThin + "\n";
  t += fmt::format("  Cold Start:       {:.2f} ms\n", f.cold_ms);
  t += fmt::format("  Min Latency:      {:.2f} ms\n", s.min);
  t += fmt::format("  Median Latency:   {:.2f} ms\n", s.median);
  t += fmt::format("  Mean Latency:     {:.2f} ms\n", s.mean);
  t += fmt::format("  Max Latency:      {:.2f} ms\n", s.max);
  t += kThin + "\n";
  t += fmt::format("  Throughput:       {:.1f} pages/minute\n", s.pages_per_minute);
  t += fmt::format("  Inference Speed:  {:.1f} characters/second\n", s.chars_per_second);
  t += kRule + "\n";
  return t;
}

std::expected<void, ModeError> run_ocr_benchmark() {
  out(kRule + "\n         MarlPdf v2 \u2014 Local Offline OCR Benchmark (PP-OCRv6)     \n" + kRule +
      "\n");
  // Without the models every request fails at once: a time would mean nothing.
  if (auto missing = worker::missing_ocr_models(worker::ocr_models_dir()))
    return std::unexpected(ModeError{*missing});
  // Declared before the pool, so on every return the pool is destroyed first and the folder with
  // the PDFs after it.
  auto tmp = CliTempFolder::create();
  if (!tmp) return std::unexpected(ModeError{tmp.error()});
  const auto source = tmp->path() / "bench_source.pdf";
  const auto scanned = tmp->path() / "bench_scanned.pdf";
  if (auto w = write_bench_source_pdf(source); !w)
    return std::unexpected(ModeError{w.error().message});
  auto pool = start_worker_pool();
  if (!pool) return std::unexpected(ModeError{pool.error()});

  // The render goes to the interactive worker and the timed requests go to the background one, so
  // this step does not warm up the worker being measured.
  auto page = cli_render_page(**pool, source);
  if (!page)
    return std::unexpected(ModeError{fmt::format("Rasterization failed: {}", page.error()), true});
  if (auto w = write_scanned_pdf(scanned, page->width, page->height, page->rgb); !w)
    return std::unexpected(ModeError{w.error().message});
  out(fmt::format("Benchmarking OCR on {}x{} rasterized scanned page (150 DPI)...\n", page->width,
                  page->height));

  OcrBenchFigures figures;
  auto start = std::chrono::steady_clock::now();
  auto cold = cli_ocr_request(**pool, scanned);
  // Read before the reply is printed or checked, so only the request is in the figure. The latency
  // line then appears even when the cold request failed.
  figures.cold_ms = elapsed_ms(start);
  out(fmt::format(
      "Cold Start Latency (Process spawn + ORT load + model load + 1 page OCR): {:.2f} ms\n",
      figures.cold_ms));
  // The `true` marks a failed check: the message is printed bare and the status is 101, where the
  // setup errors above end with 1.
  if (!is_ocr_done(cold))
    return std::unexpected(
        ModeError{fmt::format("Cold OCR failed: {}", outcome_debug(cold)), true});
  if (const auto* p = first_page(cold)) {
    out(fmt::format("Cold Recognized text: \"{}\"\n", p->text));
    out(fmt::format("Cold Recognized boxes: {}\n", p->words.size()));
  }

  constexpr int kWarmRuns = 10;
  out(fmt::format("\nRunning {} warm OCR iterations...\n", kWarmRuns));
  for (int run = 1; run <= kWarmRuns; ++run) {
    start = std::chrono::steady_clock::now();
    auto warm = cli_ocr_request(**pool, scanned);
    const double ms = elapsed_ms(start);
    // The time is kept whatever the reply was, so the mean covers all ten runs.
    figures.warm_ms.push_back(ms);
    if (const auto* p = first_page(warm)) {
      // Overwritten, not summed: the table shows the counts of the latest run that returned a
      // page.
      figures.words = p->words.size();
      figures.chars = p->text.size();
    }
    out(fmt::format("  Iteration {:2}: {:.2f} ms ({} words, {} chars)\n", run, ms, figures.words,
                    figures.chars));
  }
  // Asked for after the last timed run, so loading the library into this process cannot affect the
  // measurements.
  figures.runtime_version = onnx_runtime_version();
  out(ocr_results_table(figures));
  return {};
}

}  // namespace marlpdf::cli
