#include "content/ocr_page.h"

#include <span>

#include "content/extracted_file.h"
#include "layout/ocr_word_filter.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace marl_core::content {
namespace {

bool has_alphanumeric(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 0;
    if (text::is_word_char(text::decode_at(text, i, len))) return true;
    i += len;
  }
  return false;
}

}  // namespace

OcrMerge choose_ocr_merge(bool page_exists, bool regions_queued, bool unsound_text,
                          std::string_view page_text) {
  if (!page_exists) return OcrMerge::Replace;
  if (regions_queued) return OcrMerge::AddMissingWords;
  if (unsound_text || !has_alphanumeric(page_text) || text::looks_garbled(page_text))
    return OcrMerge::Replace;
  return OcrMerge::AddMissingWords;
}

OcrPageRows ocr_page_rows(const OcrPageBase& base, const records::OcrPageOutput& output) {
  OcrPageRows rows;
  rows.page_num = output.page_num;
  std::string_view body;
  std::string_view context;
  std::string_view chrome;
  if (base.page) {
    body = base.page->body;
    context = base.page->context;
    chrome = base.page->chrome;
  }
  std::string text;
  // Only the body is the page's own text layer: its section heading (context)
  // and running lines (chrome) stay with it either way.
  if (choose_ocr_merge(base.page.has_value(), base.regions_queued, base.unsound_text, body) ==
      OcrMerge::AddMissingWords) {
    layout::KnownWords known;
    layout::add_known_words(body, known);
    layout::add_known_words(context, known);
    layout::add_known_words(chrome, known);
    std::vector<records::OcrWordBox> kept;
    std::span<const records::OcrWordBox> remaining(output.words);
    while (const records::OcrWordBox* box = layout::long_word_filter_step(remaining, known))
      kept.push_back(*box);
    text = append_ocr_words(body, kept);
    // A page queued whole was read whole: it keeps its sound text, but is an
    // OCR page like any other (it counts as read by OCR, its words are the
    // OCR words, and an unchanged re-extraction, which again finds it in
    // need of OCR, carries its text instead of queueing it again). Only a
    // page whose picture areas were read stays a native page.
    rows.from_ocr = !base.regions_queued;
    rows.ocr_boxes_blob = records::encode_word_box_list(rows.from_ocr ? output.words : kept);
  } else {
    text = output.text;
    rows.from_ocr = true;
    rows.ocr_boxes_blob = records::encode_word_box_list(output.words);
  }
  rows.card = cards::build_page_card(text, base.chrome_keys, context, chrome);
  rows.replaces_text = has_alphanumeric(text);
  return rows;
}

}  // namespace marl_core::content
