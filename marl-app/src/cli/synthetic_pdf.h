#pragma once

// The small PDFs the window-less modes make for themselves: the benchmark's
// text page, a "scanned" page holding only an image, and the self-check's
// two-page document. Written with qpdf, uncompressed, as PDF 1.4, in
// libmarlpdf_synthetic_pdf.so, which only these modes open
// (platform/on_demand_library.h): qpdf and the GnuTLS it links stay out of
// the window and the workers.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace marlpdf::cli {

struct PdfWriteError {
  std::string message;
};

// The six sample lines of the OCR benchmark page, in drawing order.
inline const std::vector<std::string>& bench_sample_lines() {
  static const std::vector<std::string> lines = {
      "MarlPdf v2 High Performance Offline PDF Search Engine",
      "Optical Character Recognition powered by PP-OCRv6 Small ONNX Models",
      "Photonic calibration and temperature drift compensation for optical bench",
      "Multi-platform desktop support for Windows, macOS and Linux systems.",
      "Zero cloud dependencies, 100% offline local machine learning inference",
      "Microcontroller specifications: ARM Cortex-M4 120MHz 512KB Flash 128KB SRAM",
  };
  return lines;
}

// The benchmark's text page: US Letter, Helvetica-Bold 14 pt, the six sample
// lines starting at (50, 700) and each 50 points right and 35 points below
// the previous one.
std::expected<void, PdfWriteError> write_bench_source_pdf(const std::filesystem::path& path);

// One US Letter page that shows `rgb` (width * height * 3 bytes, top row
// first) over the whole page, with no text of its own.
std::expected<void, PdfWriteError> write_scanned_pdf(const std::filesystem::path& path,
                                                     std::uint32_t width, std::uint32_t height,
                                                     const std::vector<std::uint8_t>& rgb);

// The page the self-check scans: "Scanned thermal calibration 2026" in
// Helvetica-Bold 24 pt at (60, 500), as native text.
std::expected<void, PdfWriteError> write_selfcheck_scan_source(const std::filesystem::path& path);

// The self-check's sample: page 1 with the native lines "MarlPdf native
// photonic sensor" (Helvetica 18 pt at (80, 700)) and "Supply voltage 2.7 V
// to 5.5 V" (12 pt at (80, 660)); page 2 only the image `rgb` over the whole
// page; one outline entry "Electrical characteristics" at page 1; author
// "Marl Selfcheck", created 2020-01-15 10:30:00 UTC.
std::expected<void, PdfWriteError> write_selfcheck_sample(const std::filesystem::path& path,
                                                          std::uint32_t width, std::uint32_t height,
                                                          const std::vector<std::uint8_t>& rgb);

// Drops every fourth byte of RGBA pixels.
inline std::vector<std::uint8_t> rgba_to_rgb(const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(rgba.size() / 4 * 3);
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    rgb.push_back(rgba[i]);
    rgb.push_back(rgba[i + 1]);
    rgb.push_back(rgba[i + 2]);
  }
  return rgb;
}

}  // namespace marlpdf::cli
