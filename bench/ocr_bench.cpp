// Seconds per scanned page (A4, 150 dpi) for our OCR engine and for
// Tesseract 5 on the same page images, each with its character error rate.
//
// Run through bench/ocr_bench.sh, which pins the whole process (and the
// Tesseract children it starts) to the same cores.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "testing/ocr_resources.h"
#include "testing/scan_fixtures.h"
#include "testing/temp_dir.h"
#include "worker/ocr_engine.h"
#include "worker/page_ocr.h"

namespace {

using namespace marl_core;

struct Fixture {
  marl_testing::TempDir dir;
  marl_testing::ScannedPdf pdf = marl_testing::make_scanned_pdf(dir.path(), 150);
  std::vector<ocr_rec::RgbImage> images;

  Fixture() {
    for (const auto& page : pdf.pages) {
      cv::Mat bgr = cv::imread(page.image.string(), cv::IMREAD_COLOR);
      cv::Mat rgb;
      cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
      ocr_rec::RgbImage img(static_cast<std::uint32_t>(rgb.cols),
                            static_cast<std::uint32_t>(rgb.rows));
      std::memcpy(img.pixels.data(), rgb.data, img.pixels.size());
      images.push_back(std::move(img));
    }
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_MarlOcrPage(benchmark::State& state) {
  marl_testing::use_ocr_resources();
  auto engine = worker::create_ocr_engine(marl_testing::ocr_resource_dir() / "models",
                                          worker::OcrDevice::Cpu);
  if (!engine) {
    state.SkipWithError(engine.error().c_str());
    return;
  }
  auto& f = fixture();
  double cer_sum = 0.0;
  std::size_t pages = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < f.images.size(); ++i) {
      auto lines = worker::ocr_page_image(*engine, f.images[i].view());
      std::string text;
      for (const auto& l : *lines) text += (text.empty() ? "" : " ") + l.text;
      cer_sum += marl_testing::character_error_rate(f.pdf.pages[i].text(), text);
      ++pages;
    }
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["s_per_page"] = benchmark::Counter(
      static_cast<double>(pages), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["CER"] = cer_sum / static_cast<double>(pages);
}

void BM_TesseractPage(benchmark::State& state) {
  auto& f = fixture();
  double cer_sum = 0.0;
  std::size_t pages = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < f.images.size(); ++i) {
      const auto out = f.dir / ("tess-" + std::to_string(i));
      const std::string cmd =
          "tesseract '" + f.pdf.pages[i].image.string() + "' '" + out.string() + "' 2>/dev/null";
      if (std::system(cmd.c_str()) != 0) {
        state.SkipWithError("tesseract failed (apt-get install tesseract-ocr)");
        return;
      }
      std::ifstream in(out.string() + ".txt");
      const std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      cer_sum += marl_testing::character_error_rate(f.pdf.pages[i].text(), text);
      ++pages;
    }
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["s_per_page"] = benchmark::Counter(
      static_cast<double>(pages), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["CER"] = cer_sum / static_cast<double>(pages);
}

BENCHMARK(BM_MarlOcrPage)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_TesseractPage)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
