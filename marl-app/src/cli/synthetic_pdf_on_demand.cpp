// The writers of synthetic_pdf.h in the executable: forwarded to
// libmarlpdf_synthetic_pdf.so, opened at the first PDF written.

#include "cli/synthetic_pdf_library.h"
#include "platform/on_demand_library.h"

namespace marlpdf::cli {
namespace {

// The local static is set once, on the first call, even when several threads arrive together. A
// failure is kept as well: later calls return the same error and do not try to open the library
// again.
const std::expected<const SyntheticPdfLibrary*, PdfWriteError>& library() {
  static const auto loaded = []() -> std::expected<const SyntheticPdfLibrary*, PdfWriteError> {
    auto table = marl_core::platform::on_demand_table<SyntheticPdfLibrary>(
        kSyntheticPdfLibraryFile, kSyntheticPdfLibraryEntry);
    if (!table) return std::unexpected(PdfWriteError{table.error()});
    return *table;
  }();
  return loaded;
}

// Calls the library's writer `Writer` with `args`, or gives the error the
// library failed to open with.
template <auto Writer, class... Args>
std::expected<void, PdfWriteError> forward(const Args&... args) {
  if (!library()) return std::unexpected(library().error());
  // `Writer` is a pointer to a field of the table; ->* reads the function pointer in that field,
  // which is then called.
  return ((*library())->*Writer)(args...);
}

}  // namespace

// Has the same signature as the writer in synthetic_pdf.cpp, so callers need only synthetic_pdf.h.
// One binary cannot link both definitions.
std::expected<void, PdfWriteError> write_bench_source_pdf(const std::filesystem::path& path) {
  return forward<&SyntheticPdfLibrary::write_bench_source_pdf>(path);
}

std::expected<void, PdfWriteError> write_scanned_pdf(const std::filesystem::path& path,
                                                     std::uint32_t width, std::uint32_t height,
                                                     const std::vector<std::uint8_t>& rgb) {
  // The size check runs inside the library, so if that failed to open, a wrong-sized image reports
  // the opening error instead.
  return forward<&SyntheticPdfLibrary::write_scanned_pdf>(path, width, height, rgb);
}

std::expected<void, PdfWriteError> write_selfcheck_scan_source(const std::filesystem::path& path) {
  return forward<&SyntheticPdfLibrary::write_selfcheck_scan_source>(path);
}

std::expected<void, PdfWriteError> write_selfcheck_sample(const std::filesystem::path& path,
                                                          std::uint32_t width, std::uint32_t height,
                                                          const std::vector<std::uint8_t>& rgb) {
  return forward<&SyntheticPdfLibrary::write_selfcheck_sample>(path, width, height, rgb);
}

}  // namespace marlpdf::cli
