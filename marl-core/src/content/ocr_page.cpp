#include "content/ocr_page.h"

#include "content/extracted_file.h"
#include "db/text_util.h"

namespace marl_core::content {
namespace {

using db::decode_utf8;
using db::is_alphanumeric;

// Calls fn(word) for each maximal run of alphanumerics of at least
// `min_chars` characters.
template <typename Fn>
void for_each_word(std::string_view text, std::size_t min_chars, Fn fn) {
  std::size_t start = 0;
  std::size_t chars = 0;
  auto flush = [&](std::size_t end) {
    if (chars >= min_chars) fn(text.substr(start, end - start));
    chars = 0;
  };
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 0;
    const char32_t cp = decode_utf8(text, i, len);
    if (is_alphanumeric(cp)) {
      if (chars == 0) start = i;
      ++chars;
    } else if (chars > 0) {
      flush(i);
    }
    i += len;
  }
  if (chars > 0) flush(text.size());
}

bool has_alphanumeric(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 0;
    if (is_alphanumeric(decode_utf8(text, i, len))) return true;
    i += len;
  }
  return false;
}

std::size_t count_alphanumeric(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 0;
    if (is_alphanumeric(decode_utf8(text, i, len))) ++n;
    i += len;
  }
  return n;
}

}  // namespace

void add_known_words(std::string_view text, KnownWords& known) {
  for_each_word(text, 2, [&](std::string_view w) { known.insert(db::to_lower_full(w)); });
}

const worker::OcrWordBox* long_word_filter_step(std::span<const worker::OcrWordBox>& remaining,
                                                const KnownWords& known) {
  while (!remaining.empty()) {
    const worker::OcrWordBox& box = remaining.front();
    remaining = remaining.subspan(1);
    if (count_alphanumeric(box.text) < 3) continue;
    std::size_t total = 0;
    std::size_t found = 0;
    for_each_word(box.text, 2, [&](std::string_view w) {
      ++total;
      if (known.contains(db::to_lower_full(w))) ++found;
    });
    if (found * 5 < total * 4) return &box;
  }
  return nullptr;
}

OcrPageRows ocr_page_rows(const OcrPageBase& base, const worker::OcrPageOutput& output) {
  OcrPageRows rows;
  rows.page_num = output.page_num;
  std::string_view context;
  std::string_view chrome;
  if (base.page) {
    context = base.page->context;
    chrome = base.page->chrome;
  }
  std::string text;
  if (base.page && base.regions_queued) {
    KnownWords known;
    add_known_words(base.page->body, known);
    add_known_words(context, known);
    add_known_words(chrome, known);
    std::vector<worker::OcrWordBox> kept;
    std::span<const worker::OcrWordBox> remaining(output.words);
    while (const worker::OcrWordBox* box = long_word_filter_step(remaining, known))
      kept.push_back(*box);
    text = append_ocr_words(base.page->body, kept);
    rows.from_ocr = false;
    rows.ocr_boxes_blob = worker::encode_word_box_list(kept);
  } else {
    text = output.text;
    rows.from_ocr = true;
    rows.ocr_boxes_blob = worker::encode_word_box_list(output.words);
  }
  rows.card = cards::build_page_card(text, base.chrome_keys, context, chrome);
  rows.replaces_text = has_alphanumeric(text);
  return rows;
}

}  // namespace marl_core::content
