#pragma once

// Page texts in reading order, with the light markup the page-card code reads
// (heading lines starting with '#', table rows between '|' bars), and a
// judgement of each page's text layer: pages whose text cannot be trusted
// are flagged for OCR and labelled with why:
//   "scanned"                the page is a picture with little or no text;
//   "invisible_text_layer"   its text is drawn invisibly (an OCR layer over a
//                            scan), so the visible page may say something else;
//   "vector_text"            little text but many vector paths (text drawn
//                            as outlines);
//   "suspected_garbled_text" many characters have no sound Unicode mapping.
// Invisible text is left out of the page text.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "worker/pdf_analysis.h"
#include "worker/pdf_document.h"
#include "worker/pdf_library.h"

namespace marl_core::worker {

struct ExtractorPage {
  std::uint32_t index = 0;  // 0-based
  std::string text;
  bool needs_ocr = false;
  // What the checks after the reading ask of a page with little text, read
  // while the page was loaded so that they need not load it again: PDFium's
  // whole text (composed_page_text) and whether one picture covers half the
  // page (page_object_stats). Empty for pages with more text; the checks
  // then load the page themselves.
  std::optional<std::string> whole_text;
  std::optional<bool> large_picture;
};

struct ExtractorResult {
  std::vector<ExtractorPage> pages;
  // 1-based page number -> labels.
  std::map<std::uint32_t, std::vector<std::string>> labels;
  // The pictures of every page read, gathered while the page was loaded, so
  // that the region search need not load it again.
  KnownImageCandidates image_candidates;
};

struct ExtractorError {
  // "PDF is encrypted", "Invalid PDF structure" or "IO error: {}".
  std::string message;
};

// The page tree's word on which pages are one page object
// (pdf_pages::first_uses_of_page_objects for the document's file).
using PageTreeFirstUses = std::function<std::vector<std::uint32_t>()>;

// Reads every page of a loaded document. A page that is a page object met
// before (distinct_pages below) is not read again; the result lists the
// pages met first. Such a page reads as its first use does (the same size,
// the same text), so the page tree is asked only once a page reads like
// one before it: a file whose pages all differ is never walked.
ExtractorResult extract_pdf_text(const PdfDocument& doc,
                                 const PageTreeFirstUses& page_tree = {});

// For each page of `doc`, the index of the first page that is the same page
// object: `first_uses` as the page tree gives it (pdf_pages), kept only when
// it agrees with PDFium (as many pages, a repeat the size of its first use);
// else each page its own. Empty when every page is its own.
std::vector<std::uint32_t> distinct_pages(const PdfDocument& doc,
                                          std::vector<std::uint32_t> first_uses);

// Whether page `index` is read: it is no repeat of an earlier page.
inline bool page_is_first_use(std::span<const std::uint32_t> first_uses, std::size_t index) {
  return index >= first_uses.size() || first_uses[index] == index;
}

// The extractor's error for a document that did not load.
ExtractorError extractor_open_error(const PdfOpenError& error);

// Reads every page of the PDF held in `bytes`, without a password.
std::expected<ExtractorResult, ExtractorError> extract_pdf_text(
    const PdfiumBinding& binding, std::shared_ptr<const std::vector<std::uint8_t>> bytes);

// One page's text and labels, for a page already loaded.
struct PageReading {
  std::string text;
  std::vector<std::string> labels;
  bool needs_ocr = false;
  std::vector<ImageCandidate> images;
  std::optional<std::string> whole_text;  // as in ExtractorPage
  std::optional<bool> large_picture;
};
PageReading read_page_text(const PdfPage& page);

}  // namespace marl_core::worker
