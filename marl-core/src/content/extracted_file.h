#pragma once

// What the index keeps about one extracted PDF, worked out from the worker's
// reply before anything is written: the page cards, the acronyms the
// document defines, its language vote and the pages that wait for OCR. The
// index writes these rows as they are given (db/extracted_file.h).
//
// Pure functions of their arguments, callable from any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cards/cards.h"
#include "records/records.h"

namespace marl_core::content {

// The costly part of the work, which depends on the extraction alone: done
// before the index is locked.
struct ExtractionAnalysis {
  struct Page {
    std::uint32_t page_num = 0;
    bool needs_ocr = false;
    bool unsound_text = false;  // see records::ExtractedPage
  };
  std::vector<Page> pages;                 // extraction order
  std::vector<cards::DocumentPage> texts;  // the extracted texts, same order
  cards::DocumentCards doc;
  std::vector<cards::AcronymPair> acronyms;
  int english = -1;  // the language flag of the texts (see content/language.h)
};

ExtractionAnalysis analyse_extraction(std::vector<records::ExtractedPage> pages,
                                      std::span<const records::OutlineEntry> outline);

// The OCR work an earlier row of the same file, read from the same bytes,
// holds for a page.
struct CarriedPage {
  bool from_ocr = false;  // read whole by OCR; else a native page with picture words
  std::string body;       // the stored body as plain text
  std::optional<std::vector<std::uint8_t>> ocr_boxes_blob;
  bool kept_layer = false;  // read whole, its sound text layer was kept (see content/ocr_page.h)
};

struct EarlierOcr {
  bool stale = false;  // read by an older OCR version: such pages are read again
  std::unordered_map<std::uint32_t, CarriedPage> pages;
};

struct PageRow {
  std::uint32_t page_num = 0;
  cards::PageCard card;
  bool from_ocr = false;    // source "ocr", else "native"
  bool kept_layer = false;  // of an "ocr" page: its body is its text layer and OCR's words
  std::optional<std::vector<std::uint8_t>> ocr_boxes_blob;
};

struct OcrQueueRow {
  std::uint32_t page_num = 0;
  std::optional<records::Bytes> regions;  // none: the whole page is read
  bool unsound_text = false;              // the OCR text replaces the page's text
};

// Everything the index writes for one extracted file besides its path, times,
// priority and document facts.
struct ExtractedFileRows {
  std::vector<PageRow> pages;
  // The file's pages as the user sees them; more than `pages` when a page
  // object is listed again (its rows are those of its first use).
  std::uint32_t page_count = 0;
  std::string chrome_keys;  // one key per line
  std::optional<std::string> title;
  int english = -1;
  std::vector<cards::AcronymPair> acronyms;
  std::vector<OcrQueueRow> queue;
};

// Completes the analysis with what the earlier row carries. An OCR-read page
// is carried while it still needs OCR, a native page with picture words
// while it still does not; a carried page is carded again from its carried
// words, in the order they read (layout::ocr_reading), and keeps them in that
// order. The text of an OCR-read page whose new text layer is sound is that
// layer and the words of the reading it lacks, so a new extraction (a
// better extractor) reaches the page's body; an earlier OCR text stays only
// where the layer is not sound, made anew from its words. A page that needs
// OCR is queued whole unless it carries current OCR text; one whose kept
// layer is now found unsound is read again.
// Then each picture-area list queues its page when that page is native
// without picture words and not queued yet (the first list of a page wins).
ExtractedFileRows extracted_file_rows(ExtractionAnalysis analysis, EarlierOcr earlier,
                                      std::span<const records::PageRegions> ocr_regions);

// `text` followed, for each word in order, by "\n" and the word's text.
std::string append_ocr_words(std::string_view text, std::span<const records::OcrWordBox> words);

}  // namespace marl_core::content
