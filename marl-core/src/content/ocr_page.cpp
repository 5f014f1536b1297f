#include "content/ocr_page.h"

#include <algorithm>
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

bool replaces_page_text(std::string_view text) { return has_alphanumeric(text); }

OcrMerge choose_ocr_merge(bool page_exists, bool regions_queued, bool unsound_text, bool ocr_text,
                          std::string_view page_text) {
  if (!page_exists) return OcrMerge::Replace;
  if (regions_queued) return OcrMerge::AddMissingWords;
  if (ocr_text || unsound_text || !has_alphanumeric(page_text) || text::looks_garbled(page_text))
    return OcrMerge::Replace;
  return OcrMerge::AddMissingWords;
}

namespace {

std::vector<records::OcrWordBox> missing_words(std::string_view layer, std::string_view context,
                                               std::string_view chrome,
                                               std::span<const records::OcrWordBox> read) {
  layout::KnownWords known;
  layout::add_known_words(layer, known);
  layout::add_known_words(context, known);
  layout::add_known_words(chrome, known);
  std::vector<records::OcrWordBox> kept;
  std::span<const records::OcrWordBox> remaining(read);
  while (const records::OcrWordBox* box = layout::long_word_filter_step(remaining, known))
    kept.push_back(*box);
  return kept;
}

}  // namespace

std::string add_missing_words(std::string_view layer, std::string_view context,
                              std::string_view chrome, std::span<const records::OcrWordBox> read) {
  return append_ocr_words(layer, missing_words(layer, context, chrome, read));
}

bool body_keeps_a_layer(std::string_view body, std::span<const records::OcrWordBox> read) {
  layout::KnownWords given;
  for (const records::OcrWordBox& word : read) layout::add_known_words(word.text, given);
  layout::KnownWords held;
  layout::add_known_words(body, held);
  return std::any_of(held.begin(), held.end(),
                     [&](const std::string& word) { return !given.contains(word); });
}

std::string text_layer_of(std::string_view body, std::span<const records::OcrWordBox> read) {
  // The added words are a subsequence of the reading's words, appended in
  // its order: match the body's last lines against them from the end.
  std::size_t words_left = read.size();
  while (words_left > 0) {
    const std::size_t nl = body.rfind('\n');
    if (nl == std::string_view::npos) break;
    const std::string_view last = body.substr(nl + 1);
    std::size_t k = words_left;
    while (k > 0 && read[k - 1].text != last) --k;
    if (k == 0) break;
    body = body.substr(0, nl);
    words_left = k - 1;
  }
  return std::string(body);
}

OcrPageRows ocr_page_rows(const OcrPageBase& base, const records::OcrPageOutput& output) {
  OcrPageRows rows;
  rows.page_num = output.page_num;
  std::string layer;
  std::string_view context;
  std::string_view chrome;
  bool ocr_text = false;
  if (base.page) {
    context = base.page->context;
    chrome = base.page->chrome;
    ocr_text = base.page->from == PageBody::OcrText;
    // This reading stands in for the one whose words the layer gained.
    layer = base.page->from == PageBody::NativeWithOcrWords
                ? text_layer_of(base.page->body, base.page->read_words)
                : base.page->body;
  }
  std::string text;
  // Only the body is the page's own text layer: its section heading (context)
  // and running lines (chrome) stay with it either way.
  if (choose_ocr_merge(base.page.has_value(), base.regions_queued, base.unsound_text, ocr_text,
                       layer) == OcrMerge::AddMissingWords) {
    const std::vector<records::OcrWordBox> kept =
        missing_words(layer, context, chrome, output.words);
    text = append_ocr_words(layer, kept);
    // A page queued whole was read whole: it keeps its sound text, but is an
    // OCR page like any other (it counts as read by OCR, its words are the
    // OCR words, and an unchanged re-extraction, which again finds it in
    // need of OCR, carries its text instead of queueing it again). Only a
    // page whose picture areas were read stays a native page.
    rows.from_ocr = !base.regions_queued;
    rows.kept_layer = rows.from_ocr;
    rows.ocr_boxes_blob = records::encode_word_box_list(rows.from_ocr ? output.words : kept);
  } else {
    text = output.text;
    rows.from_ocr = true;
    rows.ocr_boxes_blob = records::encode_word_box_list(output.words);
  }
  rows.card = cards::build_page_card(text, base.chrome_keys, context, chrome);
  rows.replaces_text = replaces_page_text(text);
  return rows;
}

}  // namespace marl_core::content
