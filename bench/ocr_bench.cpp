// Seconds per scanned page (A4, 150 dpi) for our OCR engine and for
// Tesseract 5 on the same page images, each with its character error rate.
//
// Run through bench/ocr_bench.sh, which pins the whole process (and the
// Tesseract children it starts) to the same cores.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "layout/reading_order.h"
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

double cpu_seconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Each page is read by both engines back to back, so a change in the load of
// the machine hits both alike. Wall and CPU seconds per page and the mean
// character error rate of each engine are reported as counters.
void BM_OcrAgainstTesseract(benchmark::State& state) {
  marl_testing::use_ocr_resources();
  auto engine = worker::create_ocr_engine(marl_testing::ocr_resource_dir() / "models",
                                          worker::OcrDevice::Cpu);
  if (!engine) {
    state.SkipWithError(engine.error().c_str());
    return;
  }
  auto& f = fixture();
  double marl_wall = 0, marl_cpu = 0, marl_cer = 0, tess_wall = 0, tess_cpu = 0, tess_cer = 0;
  std::size_t pages = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < f.images.size(); ++i) {
      const std::string& expected = f.pdf.pages[i].text();

      auto start = std::chrono::steady_clock::now();
      double cpu = cpu_seconds(RUSAGE_SELF);
      auto lines = worker::ocr_page_image(*engine, f.images[i].view());
      marl_wall += seconds_since(start);
      marl_cpu += cpu_seconds(RUSAGE_SELF) - cpu;
      // Scored as the index stores it.
      std::vector<records::OcrWordBox> words;
      for (const auto& l : *lines) words.insert(words.end(), l.words.begin(), l.words.end());
      const std::string text = layout::ocr_reading(std::move(words)).text;
      marl_cer += marl_testing::character_error_rate(expected, text);

      const auto out = f.dir / ("tess-" + std::to_string(i));
      const std::string cmd =
          "tesseract '" + f.pdf.pages[i].image.string() + "' '" + out.string() + "' 2>/dev/null";
      start = std::chrono::steady_clock::now();
      cpu = cpu_seconds(RUSAGE_CHILDREN);
      if (std::system(cmd.c_str()) != 0) {
        state.SkipWithError("tesseract failed (apt-get install tesseract-ocr)");
        return;
      }
      tess_wall += seconds_since(start);
      tess_cpu += cpu_seconds(RUSAGE_CHILDREN) - cpu;
      std::ifstream in(out.string() + ".txt");
      tess_cer += marl_testing::character_error_rate(
          expected,
          std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
      ++pages;
    }
  }
  const double n = static_cast<double>(pages);
  state.counters["pages"] = n;
  state.counters["marl_s_per_page"] = marl_wall / n;
  state.counters["tess_s_per_page"] = tess_wall / n;
  state.counters["marl_cpu_s_per_page"] = marl_cpu / n;
  state.counters["tess_cpu_s_per_page"] = tess_cpu / n;
  state.counters["marl_CER"] = marl_cer / n;
  state.counters["tess_CER"] = tess_cer / n;
}

BENCHMARK(BM_OcrAgainstTesseract)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
