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

// Whether PDFium measured an outline for the character at `index` of the
// page: false for a glyph of a font the PDF names without embedding it when
// no font of this system stands in for it (a Japanese font on a system
// without one), true where one does.
inline bool glyph_has_outline(const PdfPage& page, int index) {
  auto text = PdfTextPage::load(page);
  if (!text) return false;
  double left = 0, right = 0, bottom = 0, top = 0;
  if (!page.api().FPDFText_GetCharBox(text->handle(), index, &left, &right, &bottom, &top)) {
    return false;
  }
  return top - bottom >= kNoHeight;
}

}  // namespace marl_core::worker::testing
