/*
 * Converts records to bytes and back as bare sequences of fields, with no names or field numbers
 * on the wire. Each writer and its reader must therefore agree exactly on order and width, and a
 * change to one needs the same change in the other. Larger records reuse the codecs of smaller
 * ones, and lists put a count before their items. The two list encodings at the end are also
 * stored by the index, so changing the layout of a rectangle or word box affects blobs already
 * written.
 */
#include "records/records.h"

#include "runtime/sum_types.h"

namespace marl_core::records {

// Four raw floats, 16 bytes in all. Values pass as they are, including any outside 0..1.
void write_norm_rect(WireWriter& w, const NormRect& r) {
  w.f32(r.x0);
  w.f32(r.y0);
  w.f32(r.x1);
  w.f32(r.y1);
}

void write_word_box(WireWriter& w, const OcrWordBox& b) {
  w.string(b.text);
  write_norm_rect(w, b.rect);
}

// Each optional field starts with a byte 0 or 1, and the value follows only after 1. An absent
// author is the single byte 0, whereas a present but empty one is 1, 0, so the two stay distinct.
void write_pdf_info(WireWriter& w, const PdfInfo& i) {
  w.u8(i.author ? 1 : 0);
  if (i.author) w.string(*i.author);
  w.u8(i.created_secs ? 1 : 0);
  if (i.created_secs) w.i64(*i.created_secs);
  w.u8(i.title ? 1 : 0);
  if (i.title) w.string(*i.title);
}

void write_outline_entry(WireWriter& w, const OutlineEntry& e) {
  w.string(e.title);
  w.varint(e.page);
  w.u8(e.depth);
}

void write_extracted_page(WireWriter& w, const ExtractedPage& p) {
  w.varint(p.page_num);
  w.string(p.text);
  // Both flags have the same form on the wire; swapping them on one side would decode without an
  // error and exchange their meanings.
  w.boolean(p.needs_ocr);
  w.boolean(p.unsound_text);
}

void write_ocr_page_output(WireWriter& w, const OcrPageOutput& p) {
  w.varint(p.page_num);
  w.string(p.text);
  write_sequence(w, p.words, write_word_box);
}

void write_figure_box(WireWriter& w, const FigureBox& b) {
  w.string(b.label);
  write_norm_rect(w, b.rect);
  w.f32(b.score);
  w.string(b.text);
}

void write_page_figures(WireWriter& w, const PageFigures& p) {
  w.varint(p.page_num);
  write_sequence(w, p.boxes, write_figure_box);
}

void write_figure_page_request(WireWriter& w, const FigurePageRequest& p) {
  w.varint(p.page_num);
  w.boolean(p.context_multiline);
  w.boolean(p.native_text);
  write_sequence(w, p.words, write_word_box);
}

void write_page_regions(WireWriter& w, const PageRegions& p) {
  w.varint(p.page_num);
  write_sequence(w, p.rects, write_norm_rect);
}

Decoded<NormRect> read_norm_rect(WireReader& r) {
  NormRect out;
  // The order of this pointer list is the wire order and must match write_norm_rect.
  for (float* f : {&out.x0, &out.y0, &out.x1, &out.y1}) {
    MARL_TRY(v, r.f32());
    *f = *v;
  }
  return out;
}

Decoded<OcrWordBox> read_word_box(WireReader& r) {
  MARL_TRY(text, r.string());
  MARL_TRY(rect, read_norm_rect(r));
  return OcrWordBox{std::move(*text), *rect};
}

namespace {
// Consumes only the presence byte when the value is absent, leaving the reader at the next field.
// Bytes other than 0 and 1 are rejected by presence(), not taken as "present".
Decoded<std::optional<std::string>> read_opt_string(WireReader& r) {
  MARL_TRY(present, r.presence());
  if (!*present) return std::optional<std::string>{};
  MARL_TRY(s, r.string());
  return std::optional<std::string>{std::move(*s)};
}
}  // namespace

Decoded<PdfInfo> read_pdf_info(WireReader& r) {
  PdfInfo out;
  MARL_TRY(author, read_opt_string(r));
  out.author = std::move(*author);
  // The creation time sits between the two optional strings, so it has to be read before the title
  // even though it may be missing.
  MARL_TRY(has_created, r.presence());
  if (*has_created) {
    MARL_TRY(created, r.i64());
    out.created_secs = *created;
  }
  MARL_TRY(title, read_opt_string(r));
  out.title = std::move(*title);
  return out;
}

Decoded<OutlineEntry> read_outline_entry(WireReader& r) {
  MARL_TRY(title, r.string());
  // u32() refuses values wider than 32 bits, so the page number fits its field without truncation.
  MARL_TRY(page, r.u32());
  MARL_TRY(depth, r.u8());
  return OutlineEntry{std::move(*title), *page, *depth};
}

Decoded<ExtractedPage> read_extracted_page(WireReader& r) {
  MARL_TRY(page, r.u32());
  MARL_TRY(text, r.string());
  MARL_TRY(needs_ocr, r.boolean());
  MARL_TRY(unsound_text, r.boolean());
  return ExtractedPage{*page, std::move(*text), *needs_ocr, *unsound_text};
}

Decoded<OcrPageOutput> read_ocr_page_output(WireReader& r) {
  MARL_TRY(page, r.u32());
  MARL_TRY(text, r.string());
  // The sequence succeeds or fails as a whole: one bad word box fails the page, and no partly
  // filled list is returned.
  MARL_TRY(words, read_sequence<OcrWordBox>(r, read_word_box));
  return OcrPageOutput{*page, std::move(*text), std::move(*words)};
}

Decoded<FigureBox> read_figure_box(WireReader& r) {
  MARL_TRY(label, r.string());
  MARL_TRY(rect, read_norm_rect(r));
  MARL_TRY(score, r.f32());
  MARL_TRY(text, r.string());
  return FigureBox{std::move(*label), *rect, *score, std::move(*text)};
}

Decoded<PageFigures> read_page_figures(WireReader& r) {
  MARL_TRY(page, r.u32());
  MARL_TRY(boxes, read_sequence<FigureBox>(r, read_figure_box));
  return PageFigures{*page, std::move(*boxes)};
}

Decoded<FigurePageRequest> read_figure_page_request(WireReader& r) {
  MARL_TRY(page, r.u32());
  // The multiline flag comes before the native-text flag, as in the writer; both are plain bool
  // bytes, so a mix-up would go unnoticed here.
  MARL_TRY(multiline, r.boolean());
  MARL_TRY(native, r.boolean());
  MARL_TRY(words, read_sequence<OcrWordBox>(r, read_word_box));
  return FigurePageRequest{*page, *multiline, *native, std::move(*words)};
}

Decoded<PageRegions> read_page_regions(WireReader& r) {
  MARL_TRY(page, r.u32());
  MARL_TRY(rects, read_sequence<NormRect>(r, read_norm_rect));
  return PageRegions{*page, std::move(*rects)};
}

Bytes encode_norm_rect_list(std::span<const NormRect> rects) {
  Bytes out;
  // Exact for up to 127 rectangles, whose count takes one byte: two rectangles need 1 + 32 = 33
  // bytes. From 128 on the count takes more bytes and the buffer may grow.
  out.reserve(1 + rects.size() * 16);
  WireWriter w(out);
  w.varint(rects.size());
  for (const NormRect& r : rects) write_norm_rect(w, r);
  return out;
}

// Sizes vary with the text, the smallest box being 17 bytes: a zero length and the rectangle. An
// empty list still writes its count, giving one byte 0 and not an empty blob.
Bytes encode_word_box_list(std::span<const OcrWordBox> boxes) {
  Bytes out;
  WireWriter w(out);
  w.varint(boxes.size());
  for (const OcrWordBox& b : boxes) write_word_box(w, b);
  return out;
}

// An empty span is an error, since even an empty list has a count byte. Reading ends with the last
// counted rectangle, and bytes after it are not examined.
Decoded<std::vector<NormRect>> read_norm_rect_list(std::span<const std::uint8_t> bytes) {
  WireReader r(bytes);
  return read_sequence<NormRect>(r, read_norm_rect);
}

// The boxes own copies of their text, so `bytes` may be released once this returns.
Decoded<std::vector<OcrWordBox>> read_word_box_list(std::span<const std::uint8_t> bytes) {
  WireReader r(bytes);
  return read_sequence<OcrWordBox>(r, read_word_box);
}

}  // namespace marl_core::records
