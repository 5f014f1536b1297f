#pragma once

// For the PDF tests of this module: one PDFium binding for the whole test
// program (PDFium can be bound once per process), loaded from the build
// tree, where the set-up lays libpdfium.so beside the executable.

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "worker/pdf_document.h"
#include "worker/pdf_library.h"

namespace marl_core::worker::testing {

inline WorkerState& pdf_test_state() {
  static WorkerState* state = [] {
    ::setenv("MARLPDF_RESOURCE_DIR", MARL_BINARY_DIR, 1);
    auto* s = new WorkerState();
    auto b = bind_pdfium(*s);
    if (!b) ADD_FAILURE() << b.error();
    return s;
  }();
  return *state;
}

inline const PdfiumBinding& pdfium() {
  auto b = bind_pdfium(pdf_test_state());
  if (!b) throw std::runtime_error(b.error());
  return **b;
}

inline PdfDocument open_test_pdf(const std::filesystem::path& path) {
  auto doc = PdfOpen::from_file(pdfium(), path);
  if (!doc) throw std::runtime_error("cannot open " + path.string() + ": " + doc.error().message);
  return std::move(*doc);
}

}  // namespace marl_core::worker::testing
