#pragma once

// What libmarlpdf_synthetic_pdf.so gives: one entry, the table of the
// writers of synthetic_pdf.h. The library and the executable are built and
// shipped together, so the table needs no version of its own.

#include "cli/synthetic_pdf.h"

namespace marlpdf::cli {

inline constexpr char kSyntheticPdfLibraryFile[] = "libmarlpdf_synthetic_pdf.so";
inline constexpr char kSyntheticPdfLibraryEntry[] = "marl_synthetic_pdf_library";

struct SyntheticPdfLibrary {
  decltype(&cli::write_bench_source_pdf) write_bench_source_pdf;
  decltype(&cli::write_scanned_pdf) write_scanned_pdf;
  decltype(&cli::write_selfcheck_scan_source) write_selfcheck_scan_source;
  decltype(&cli::write_selfcheck_sample) write_selfcheck_sample;
};

}  // namespace marlpdf::cli
