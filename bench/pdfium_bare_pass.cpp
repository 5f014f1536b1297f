// The floor under the text tier: PDFium alone, on one thread, over every PDF
// below a folder. For each page it does what any text reader must (load the
// page, load its text page, get its text) and nothing else; the document is
// opened the way the worker opens it (PdfOpen::from_file: the file read in
// blocks on demand). bench/index_vs_pdfium.sh runs it beside --bench-index on
// the same folder.
//
//   build/bench/pdfium_bare_pass FOLDER
//
// Prints files=, pages=, chars= and seconds= (wall, and the process's CPU).
// libpdfium.so comes from MARLPDF_RESOURCE_DIR, or the build tree.

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "pdf_folder.h"
#include "worker/pdf_document.h"
#include "worker/pdf_library.h"
#include "worker/worker_state.h"

namespace {

namespace fs = std::filesystem;
using namespace marl_core::worker;

double clock_seconds(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::vector<fs::path> files = marl_bench::pdfs_below(argv[1]);

  WorkerState state;
  auto binding = bind_pdfium(state);
  if (!binding) {
    std::fprintf(stderr, "%s\n", binding.error().c_str());
    return 1;
  }
  const pdfium::Api& api = (*binding)->api();

  const double wall0 = clock_seconds(CLOCK_MONOTONIC);
  const double cpu0 = clock_seconds(CLOCK_PROCESS_CPUTIME_ID);
  long long pages = 0, chars = 0, opened = 0;
  std::vector<unsigned short> text;
  for (const auto& file : files) {
    auto doc = PdfOpen::from_file(**binding, file);
    if (!doc) continue;
    ++opened;
    const int count = api.FPDF_GetPageCount(doc->handle());
    for (int i = 0; i < count; ++i) {
      pdfium::Page page = api.FPDF_LoadPage(doc->handle(), i);
      if (!page) continue;
      if (pdfium::TextPage tp = api.FPDFText_LoadPage(page)) {
        const int n = api.FPDFText_CountChars(tp);
        if (n > 0) {
          text.resize(static_cast<std::size_t>(n) + 1);
          api.FPDFText_GetText(tp, 0, n, text.data());
          chars += n;
        }
        api.FPDFText_ClosePage(tp);
      }
      api.FPDF_ClosePage(page);
      ++pages;
    }
  }
  const double wall = clock_seconds(CLOCK_MONOTONIC) - wall0;
  const double cpu = clock_seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
  std::printf("files=%lld pages=%lld chars=%lld\nseconds=%.2f cpu=%.2f\n", opened, pages, chars,
              wall, cpu);
  return 0;
}
