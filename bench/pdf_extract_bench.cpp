// Pages per second of the worker's Extract request (page texts, OCR decisions,
// picture regions, facts and outline) over a folder of real PDFs, against
// pdftotext over the same files in the same run, both on one core.
//
//   MARL_BENCH_PDF_DIR    folder searched for *.pdf (default /usr/share/doc)
//   MARL_BENCH_MAX_FILES  files taken, spread evenly over the sorted list
//                         (default 60; 0 takes all)
// BM_LoneAccentsPage times one generated page of many accent glyphs.
// libpdfium.so comes from MARLPDF_RESOURCE_DIR, or the build tree.

#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <benchmark/benchmark.h>

#include "testing/pdf_fixtures.h"
#include "worker/extract.h"
#include "worker/pdf_library.h"
#include "worker/pdf_text_extractor.h"
#include "worker/pdf_words.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace marl_core::worker;

std::vector<fs::path> corpus() {
  static const std::vector<fs::path> files = [] {
    const char* dir = std::getenv("MARL_BENCH_PDF_DIR");
    const char* max = std::getenv("MARL_BENCH_MAX_FILES");
    std::size_t limit = max ? std::strtoul(max, nullptr, 10) : 60;
    std::vector<fs::path> all;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir ? dir : "/usr/share/doc", ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file(ec) && it->path().extension() == ".pdf") all.push_back(it->path());
    }
    std::sort(all.begin(), all.end());
    if (limit == 0 || all.size() <= limit) return all;
    std::vector<fs::path> picked;
    for (std::size_t i = 0; i < limit; ++i) picked.push_back(all[i * all.size() / limit]);
    return picked;
  }();
  return files;
}

WorkerState& state() {
  static WorkerState s;
  return s;
}

double cpu_seconds_self() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double wall_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct ChildRun {
  std::int64_t pages = 0;
  double cpu_seconds = 0;  // user + system time of the child
};

// pdftotext writes a form feed after every page.
ChildRun run_pdftotext(const fs::path& file) {
  ChildRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_addclose(&fa, fds[1]);
  std::string path = file.string();
  char arg0[] = "pdftotext", arg1[] = "-q", dash[] = "-";
  char* argv[] = {arg0, arg1, path.data(), dash, nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "pdftotext", &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  char buf[1 << 16];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) run.pages += std::count(buf, buf + n, '\f');
  close(fds[0]);
  if (rc == 0) {
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    run.cpu_seconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                      static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  }
  return run;
}

// Both readers take turns file by file, so a machine that gets busier or
// quieter during the run weighs on both alike; CPU time is counted as well
// as wall time, since other processes may share the core.
void BM_ExtractVsPdftotext(benchmark::State& st) {
  const auto files = corpus();
  std::int64_t pages = 0, text_pages = 0, failed = 0;
  double cpu = 0, wall = 0, text_cpu = 0, text_wall = 0;
  for (auto _ : st) {
    for (const auto& f : files) {
      const double c0 = cpu_seconds_self(), w0 = wall_seconds();
      WorkerResponse r = handle_extract_request(state(), f);
      cpu += cpu_seconds_self() - c0;
      wall += wall_seconds() - w0;
      if (auto* e = std::get_if<response::Extracted>(&r)) {
        pages += e->page_count;
      } else {
        ++failed;
      }
      const double w1 = wall_seconds();
      ChildRun t = run_pdftotext(f);
      text_wall += wall_seconds() - w1;
      text_cpu += t.cpu_seconds;
      text_pages += t.pages;
    }
  }
  const double rate = cpu > 0 ? pages / cpu : 0;
  const double text_rate = text_cpu > 0 ? text_pages / text_cpu : 0;
  st.counters["files"] = static_cast<double>(files.size());
  st.counters["failed"] = static_cast<double>(failed);
  st.counters["pages"] = static_cast<double>(pages);
  st.counters["extract_pages_per_cpu_s"] = rate;
  st.counters["pdftotext_pages_per_cpu_s"] = text_rate;
  st.counters["ratio_cpu"] = text_rate > 0 ? rate / text_rate : 0;
  st.counters["ratio_wall"] = wall > 0 && text_wall > 0 ? (pages / wall) / (text_pages / text_wall) : 0;
  std::printf("extract %.1f pages/s, pdftotext %.1f pages/s (CPU time), ratio %.2f; wall-time ratio %.2f\n",
              rate, text_rate, text_rate > 0 ? rate / text_rate : 0,
              st.counters["ratio_wall"].value);
}

BENCHMARK(BM_ExtractVsPdftotext)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One page holding `count` accent glyphs over no letter, beside letters
// whose accents are drawn apart: the page's stored text and its words, as
// the Extract and Words requests read them. The time grows with the
// page's characters, not with their square.
void BM_LoneAccentsPage(benchmark::State& st) {
  marl_testing::DocSpec desc;
  desc.pages.push_back(marl_testing::lone_accents_page(static_cast<int>(st.range(0))));
  const std::string pdf = marl_testing::make_pdf(desc);
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end());
  auto binding = bind_pdfium(state());
  if (!binding) {
    st.SkipWithError("no PDFium");
    return;
  }
  auto doc = PdfOpen::from_memory(**binding, bytes);
  if (!doc) {
    st.SkipWithError("the page does not load");
    return;
  }
  auto page = PdfPage::load(*doc, 0);
  std::size_t chars = 0;
  for (auto _ : st) {
    PageReading r = read_page_text(*page);
    auto words = extract_page_words(*page);
    chars = r.text.size();
    benchmark::DoNotOptimize(words);
  }
  st.counters["text_bytes"] = static_cast<double>(chars);
}

BENCHMARK(BM_LoneAccentsPage)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // One core for us and the pdftotext children alike.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(0, &one);
  sched_setaffinity(0, sizeof one, &one);
  setenv("MARLPDF_RESOURCE_DIR", MARL_BINARY_DIR, 0);
  if (auto b = bind_pdfium(state()); !b) {
    std::fprintf(stderr, "%s\n", b.error().c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
