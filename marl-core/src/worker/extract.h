#pragma once

// The Extract request: every page's text, which pages need OCR, the picture
// regions to read by OCR, the document facts and the outline.
//
// Two readers work together: the text extractor (pdf_text_extractor.h) reads
// the page texts in reading order and flags pages whose text layer cannot be
// trusted; PDFium takes a second look at the flagged pages, supplies the
// regions, facts and outline, and gives all page texts by itself when the
// extractor fails.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "worker/pdf_document.h"
#include "worker/pdf_text_extractor.h"
#include "worker/protocol.h"

namespace marl_core::worker {

// Unicode NFKC of a UTF-8 text (invalid bytes become U+FFFD).
std::string normalize_nfkc(std::string_view text);

// Fewer than 21 letters and digits (Alphabetic, Nd, Nl, No).
bool is_sparse_text(std::string_view text);

// What the second look does with a page the extractor left without usable
// text: take PDFium's text (Replace) or keep the page for OCR (Keep).
enum class SecondLook { Replace, Keep };
SecondLook decide_second_look(std::span<const std::string> labels, bool pdfium_text_sparse,
                              const std::function<bool()>& has_large_picture);

// PDFium's side of an extraction: the document, or why there is none.
struct PdfiumSide {
  const PdfDocument* doc = nullptr;
  std::optional<std::string> bind_error;  // the binding failed
  std::optional<std::string> load_error;  // the document did not load
};

// Builds the reply from the extractor's outcome and PDFium's side.
// `first_uses`: distinct_pages of the document, the pages that are read
// (empty: all of them).
WorkerResponse combine_extraction(const PdfiumSide& pdfium,
                                  const std::expected<ExtractorResult, ExtractorError>& extracted,
                                  std::span<const std::uint32_t> first_uses = {});

// The whole request. Only a regular file is read (a FIFO or device is
// refused with "Failed to read PDF file: not a regular file", not transient),
// and never held whole in memory: the reply's digest is taken block by
// block, PDFium reads the blocks it needs, and both readers share the one
// loaded document.
WorkerResponse handle_extract_request(WorkerState& state, const std::filesystem::path& path);

}  // namespace marl_core::worker
