// Where the time of an OCR page goes. Each scanned PDF given is read the way
// the background worker reads a queued page (an Ocr request for page 1 at
// 150 dpi: decoded, dispatched, its reply encoded), in this process, with the
// stage trace on. Printed per stage: the milliseconds a page spends in it,
// min / median / max over the pages (each page's figures those of its fastest
// run), and what is left of the whole request besides the stages
// ("worker around": request decoding, opening the file and loading the page,
// the reply's encoding, the memory checkpoint).
//
//   build/bench/ocr_stages [--runs N] SCAN.pdf... | FOLDER
//
// bench/ocr_real_scan.sh runs it over its scans (OCR_BENCH_STAGES=1), pinned
// to the same cores as the rest. The resources (PDFium, ONNX Runtime, the
// models) come from MARLPDF_RESOURCE_DIR, or the build tree.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ocr_rec/stage_trace.h"
#include "testing/ocr_resources.h"
#include "worker/dispatcher.h"
#include "worker/protocol.h"
#include "worker/worker_state.h"

namespace {

namespace fs = std::filesystem;
using namespace marl_core;
using ocr_rec::OcrStage;

using Clock = std::chrono::steady_clock;

// The rows of the table, in pipeline order; the helper thread's resampling
// overlaps the model and is shown apart from the sum.
constexpr OcrStage kSerialStages[] = {
    OcrStage::Render,           OcrStage::DetectionPrep,    OcrStage::DetectionModel,
    OcrStage::DetectionRegions, OcrStage::Crops,            OcrStage::RecognitionWait,
    OcrStage::RecognitionModel, OcrStage::Decoding,         OcrStage::Lines,
};

struct PageRun {
  double stage_ms[ocr_rec::kOcrStageCount] = {};
  double cpu_ms[ocr_rec::kOcrStageCount] = {};
  double total_ms = 0;
  double total_cpu_ms = 0;  // the calling thread's
  std::size_t words = 0;
  std::int64_t counts[ocr_rec::kOcrCountCount] = {};
};

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

std::optional<PageRun> read_once(worker::WorkerState& state, const fs::path& pdf) {
  ocr_rec::OcrStageTrace trace;
  worker::request::Ocr ocr;
  ocr.path = pdf;
  ocr.pages = {1};
  ocr.dpi = 150.0f;
  const auto request = worker::encode_worker_request(worker::WorkerRequest{ocr});

  ocr_rec::set_ocr_stage_trace(&trace);
  const auto start = Clock::now();
  const auto cpu_start = ocr_rec::thread_cpu_ns();
  auto decoded = worker::decode_worker_request(request);
  if (!decoded) {
    ocr_rec::set_ocr_stage_trace(nullptr);
    return std::nullopt;
  }
  const auto reply = worker::dispatch_worker_request(state, *decoded);
  const auto bytes = worker::encode_worker_response(reply);
  PageRun run;
  run.total_ms = ms_since(start);
  run.total_cpu_ms = static_cast<double>(ocr_rec::thread_cpu_ns() - cpu_start) / 1e6;
  ocr_rec::set_ocr_stage_trace(nullptr);

  const auto* done = std::get_if<worker::response::OcrDone>(&reply);
  if (done == nullptr || done->pages.empty()) {
    std::fprintf(stderr, "%s: no OCR reading (%zu reply bytes)\n", pdf.c_str(), bytes.size());
    return std::nullopt;
  }
  run.words = done->pages.front().words.size();
  for (std::size_t i = 0; i < ocr_rec::kOcrStageCount; ++i)
  {
    run.stage_ms[i] = trace.seconds(static_cast<OcrStage>(i)) * 1000.0;
    run.cpu_ms[i] = trace.thread_cpu_seconds(static_cast<OcrStage>(i)) * 1000.0;
  }
  for (std::size_t i = 0; i < ocr_rec::kOcrCountCount; ++i)
    run.counts[i] = trace.counted(static_cast<ocr_rec::OcrCount>(i));
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (fs::is_directory(argv[i])) {
      for (const auto& e : fs::directory_iterator(argv[i]))
        if (e.path().extension() == ".pdf") files.push_back(e.path());
    } else {
      files.emplace_back(argv[i]);
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "usage: %s [--runs N] SCAN.pdf... | FOLDER\n", argv[0]);
    return 2;
  }
  if (std::getenv("MARLPDF_RESOURCE_DIR") == nullptr) marl_testing::use_ocr_resources();

  worker::WorkerState state;
  // The first request loads the engine; it is not counted.
  if (!read_once(state, files.front())) return 1;

  // Per page: its runs.
  std::vector<PageRun> pages;
  for (const auto& pdf : files) {
    std::vector<PageRun> done;
    for (int r = 0; r < runs; ++r) {
      auto run = read_once(state, pdf);
      if (!run) return 1;
      done.push_back(*run);
    }
    // The fastest of the runs: on a busy machine the others mostly measure
    // the other work, and its stages add up to its own total.
    PageRun page = *std::min_element(done.begin(), done.end(), [](const auto& a, const auto& b) {
      return a.total_ms < b.total_ms;
    });
    pages.push_back(page);
    using ocr_rec::OcrCount;
    auto count = [&](OcrCount c) { return static_cast<long long>(page.counts[static_cast<int>(c)]); };
    std::fprintf(stderr, "%s: %.0f ms, %zu words, %lld crops in %lld batches, %lld input columns "
                 "(%lld of crops)\n", pdf.filename().c_str(), page.total_ms, page.words,
                 count(OcrCount::Crops), count(OcrCount::Batches), count(OcrCount::InputColumns),
                 count(OcrCount::CropColumns));
  }

  auto median_of = [&](auto figure) {
    std::vector<double> v;
    for (const auto& p : pages) v.push_back(figure(p));
    return median(v);
  };
  // Wall milliseconds over the pages, and the median of the processor time
  // the stage's own thread used (the models' helper threads not counted).
  auto row = [&](std::string_view name, auto wall, auto cpu) {
    std::vector<double> v;
    for (const auto& p : pages) v.push_back(wall(p));
    std::printf("%-34s %8.1f %8.1f %8.1f %10.1f\n", std::string(name).c_str(),
                *std::min_element(v.begin(), v.end()), median(v),
                *std::max_element(v.begin(), v.end()), median_of(cpu));
  };
  auto at = [](OcrStage s) { return static_cast<std::size_t>(s); };
  std::printf("pages=%zu runs=%d (ms a page: wall min, median, max over the pages; "
              "the stage thread's cpu, median)\n",
              pages.size(), runs);
  std::printf("%-34s %8s %8s %8s %10s\n", "stage", "min", "median", "max", "cpu");
  for (OcrStage s : kSerialStages)
    row(ocr_rec::ocr_stage_name(s), [&](const PageRun& p) { return p.stage_ms[at(s)]; },
        [&](const PageRun& p) { return p.cpu_ms[at(s)]; });
  auto rest = [&](const double (&ms)[ocr_rec::kOcrStageCount], double total) {
    for (OcrStage s : kSerialStages) total -= ms[at(s)];
    return total;
  };
  row("worker around", [&](const PageRun& p) { return rest(p.stage_ms, p.total_ms); },
      [&](const PageRun& p) { return rest(p.cpu_ms, p.total_cpu_ms); });
  row("whole request", [](const PageRun& p) { return p.total_ms; },
      [](const PageRun& p) { return p.total_cpu_ms; });
  row("(recognition prep, helper thread)",
      [&](const PageRun& p) { return p.stage_ms[at(OcrStage::RecognitionPrep)]; },
      [&](const PageRun& p) { return p.cpu_ms[at(OcrStage::RecognitionPrep)]; });
  row("(the two models alone)",
      [&](const PageRun& p) {
        return p.stage_ms[at(OcrStage::DetectionModel)] +
               p.stage_ms[at(OcrStage::RecognitionModel)];
      },
      [&](const PageRun& p) {
        return p.cpu_ms[at(OcrStage::DetectionModel)] + p.cpu_ms[at(OcrStage::RecognitionModel)];
      });
  row("(all but the models)",
      [&](const PageRun& p) {
        return p.total_ms - p.stage_ms[at(OcrStage::DetectionModel)] -
               p.stage_ms[at(OcrStage::RecognitionModel)];
      },
      [&](const PageRun& p) {
        return p.total_cpu_ms - p.cpu_ms[at(OcrStage::DetectionModel)] -
               p.cpu_ms[at(OcrStage::RecognitionModel)] + p.cpu_ms[at(OcrStage::RecognitionPrep)];
      });
  double sum_total = 0, sum_models = 0;
  for (const auto& p : pages) {
    sum_total += p.total_ms;
    sum_models += p.stage_ms[static_cast<std::size_t>(OcrStage::DetectionModel)] +
                  p.stage_ms[static_cast<std::size_t>(OcrStage::RecognitionModel)];
  }
  std::printf("mean ms a page: whole %.1f, models %.1f\n", sum_total / pages.size(),
              sum_models / pages.size());
  return 0;
}
