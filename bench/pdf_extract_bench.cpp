// Pages per second of the worker's Extract request (page texts, OCR decisions,
// picture regions, facts and outline) over a folder of real PDFs, against
// pdftotext over the same files in the same run, both on one core.
//
//   MARL_BENCH_PDF_DIR    folder searched for *.pdf (default /usr/share/doc)
//   MARL_BENCH_MAX_FILES  files taken, spread evenly over the sorted list
//                         (default 60; 0 takes all)
// libpdfium.so comes from MARLPDF_RESOURCE_DIR, or the build tree.

#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include <benchmark/benchmark.h>

#include "worker/extract.h"
#include "worker/pdf_library.h"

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

double g_extract_pages_per_sec = 0;
double g_pdftotext_pages_per_sec = 0;

void BM_ExtractRequest(benchmark::State& st) {
  const auto files = corpus();
  std::int64_t pages = 0;
  std::int64_t failed = 0;
  for (auto _ : st) {
    for (const auto& f : files) {
      WorkerResponse r = handle_extract_request(state(), f);
      if (auto* e = std::get_if<response::Extracted>(&r)) {
        pages += e->page_count;
      } else {
        ++failed;
      }
    }
  }
  st.counters["files"] = static_cast<double>(files.size());
  st.counters["failed"] = static_cast<double>(failed);
  st.counters["pages"] = static_cast<double>(pages / std::max<std::int64_t>(st.iterations(), 1));
  st.counters["pages_per_sec"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}

// pdftotext writes a form feed after every page.
std::int64_t pdftotext_pages(const fs::path& file) {
  int fds[2];
  if (pipe(fds) != 0) return 0;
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
  std::int64_t pages = 0;
  char buf[1 << 16];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) pages += std::count(buf, buf + n, '\f');
  close(fds[0]);
  if (rc == 0) waitpid(pid, nullptr, 0);
  return pages;
}

void BM_Pdftotext(benchmark::State& st) {
  const auto files = corpus();
  std::int64_t pages = 0;
  for (auto _ : st) {
    for (const auto& f : files) pages += pdftotext_pages(f);
  }
  st.counters["pages"] = static_cast<double>(pages / std::max<std::int64_t>(st.iterations(), 1));
  st.counters["pages_per_sec"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ExtractRequest)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pdftotext)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the pages-per-second figures to print their ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("pages_per_sec");
      if (it == r.counters.end()) continue;
      const double pages = r.counters.at("pages").value * r.iterations;
      const double secs = r.real_accumulated_time;
      const double rate = secs > 0 ? pages / secs : 0;
      if (r.benchmark_name().find("Extract") != std::string::npos) g_extract_pages_per_sec = rate;
      if (r.benchmark_name().find("Pdftotext") != std::string::npos) g_pdftotext_pages_per_sec = rate;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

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
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (g_pdftotext_pages_per_sec > 0) {
    std::printf("extract %.1f pages/s, pdftotext %.1f pages/s, ratio %.2f\n", g_extract_pages_per_sec,
                g_pdftotext_pages_per_sec, g_extract_pages_per_sec / g_pdftotext_pages_per_sec);
  }
  benchmark::Shutdown();
  return 0;
}
