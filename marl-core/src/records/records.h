#pragma once

// Records of the worker protocol that also travel beyond it: the indexer hands
// them to the index, and the index stores two of their lists as blobs in the
// same encoding (ocr_queue.regions, pages_meta.ocr_boxes_blob).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "records/wire.h"

namespace marl_core::records {

// Page-relative rectangle: fractions of the page's width and height from the
// top-left corner of the page as displayed, normally within 0..1.
struct NormRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const NormRect&, const NormRect&) = default;
};

struct OcrWordBox {
  std::string text;
  NormRect rect;
  friend bool operator==(const OcrWordBox&, const OcrWordBox&) = default;
};

struct PdfInfo {
  std::optional<std::string> author;
  std::optional<std::int64_t> created_secs;  // Unix seconds, UTC
  std::optional<std::string> title;
  friend bool operator==(const PdfInfo&, const PdfInfo&) = default;
};

struct OutlineEntry {
  std::string title;
  std::uint32_t page = 0;  // 1-based
  std::uint8_t depth = 0;  // nesting level, at most 15
  friend bool operator==(const OutlineEntry&, const OutlineEntry&) = default;
};

struct ExtractedPage {
  std::uint32_t page_num = 0;  // 1-based
  std::string text;
  bool needs_ocr = false;
  // The extractor found the text layer unsound (garbled characters, or text
  // drawn as outlines): the OCR text takes its place, where a sound layer
  // would be kept and only gain the words OCR adds.
  bool unsound_text = false;
  friend bool operator==(const ExtractedPage&, const ExtractedPage&) = default;
};

struct OcrPageOutput {
  std::uint32_t page_num = 0;
  std::string text;
  std::vector<OcrWordBox> words;
  friend bool operator==(const OcrPageOutput&, const OcrPageOutput&) = default;
};

struct FigureBox {
  std::string label;  // "image", "chart", "table", "formula", "chart_title", ...
  NormRect rect;
  float score = 0;
  std::string text;
  friend bool operator==(const FigureBox&, const FigureBox&) = default;
};

struct PageFigures {
  std::uint32_t page_num = 0;
  std::vector<FigureBox> boxes;
  friend bool operator==(const PageFigures&, const PageFigures&) = default;
};

struct FigurePageRequest {
  std::uint32_t page_num = 0;
  bool context_multiline = false;
  bool native_text = false;
  std::vector<OcrWordBox> words;
  friend bool operator==(const FigurePageRequest&, const FigurePageRequest&) = default;
};

// Image areas of one native page that need recognition.
struct PageRegions {
  std::uint32_t page_num = 0;
  std::vector<NormRect> rects;
  friend bool operator==(const PageRegions&, const PageRegions&) = default;
};

// --- Record codecs (fields in wire order) ---------------------------------
void write_norm_rect(WireWriter& w, const NormRect& r);
void write_word_box(WireWriter& w, const OcrWordBox& b);
void write_pdf_info(WireWriter& w, const PdfInfo& i);
void write_outline_entry(WireWriter& w, const OutlineEntry& e);
void write_extracted_page(WireWriter& w, const ExtractedPage& p);
void write_ocr_page_output(WireWriter& w, const OcrPageOutput& p);
void write_figure_box(WireWriter& w, const FigureBox& b);
void write_page_figures(WireWriter& w, const PageFigures& p);
void write_figure_page_request(WireWriter& w, const FigurePageRequest& p);
void write_page_regions(WireWriter& w, const PageRegions& p);

Decoded<NormRect> read_norm_rect(WireReader& r);
Decoded<OcrWordBox> read_word_box(WireReader& r);
Decoded<PdfInfo> read_pdf_info(WireReader& r);
Decoded<OutlineEntry> read_outline_entry(WireReader& r);
Decoded<ExtractedPage> read_extracted_page(WireReader& r);
Decoded<OcrPageOutput> read_ocr_page_output(WireReader& r);
Decoded<FigureBox> read_figure_box(WireReader& r);
Decoded<PageFigures> read_page_figures(WireReader& r);
Decoded<FigurePageRequest> read_figure_page_request(WireReader& r);
Decoded<PageRegions> read_page_regions(WireReader& r);

// A counted sequence of records, with the reserve-ahead cap of WireReader.
template <typename T, typename Fn>
void write_sequence(WireWriter& w, const std::vector<T>& items, Fn write_one) {
  w.varint(items.size());
  for (const T& item : items) write_one(w, item);
}

template <typename T, typename Fn>
Decoded<std::vector<T>> read_sequence(WireReader& r, Fn read_one) {
  auto n = r.count();
  if (!n) return std::unexpected(n.error());
  std::vector<T> out;
  out.reserve(r.reserve_hint(*n, sizeof(T)));
  for (std::uint64_t i = 0; i < *n; ++i) {
    auto item = read_one(r);
    if (!item) return std::unexpected(item.error());
    out.push_back(std::move(*item));
  }
  return out;
}

// --- The two lists the index stores ---------------------------------------
// ocr_queue.regions: a count and 16 bytes per rectangle; no regions is the
// single byte 0. pages_meta.ocr_boxes_blob: a count and each word box.
Bytes encode_norm_rect_list(std::span<const NormRect> rects);
Bytes encode_word_box_list(std::span<const OcrWordBox> boxes);
Decoded<std::vector<NormRect>> read_norm_rect_list(std::span<const std::uint8_t> bytes);
Decoded<std::vector<OcrWordBox>> read_word_box_list(std::span<const std::uint8_t> bytes);

}  // namespace marl_core::records
