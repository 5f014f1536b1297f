// The entry of libmarlpdf_synthetic_pdf.so.

#include "cli/synthetic_pdf_library.h"

// Has C linkage so that its symbol is exactly the name in kSyntheticPdfLibraryEntry.
extern "C" __attribute__((visibility("default"))) const marlpdf::cli::SyntheticPdfLibrary*
marl_synthetic_pdf_library() {
  using namespace marlpdf::cli;
  // Must follow the field order: writers with equal signatures could be swapped without a compile
  // error.
  static constexpr SyntheticPdfLibrary table{&write_bench_source_pdf, &write_scanned_pdf,
                                             &write_selfcheck_scan_source, &write_selfcheck_sample};
  return &table;
}
