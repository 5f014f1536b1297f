/*
 * Cuts text into runs of alphanumerics and uses them to pick the word boxes that bring new words.
 * add_known_words fills the set, and long_word_filter_step looks up each box's runs in it, so both
 * must cut and lower-case words alike. The caller owns the set and the boxes; the returned pointer
 * refers into the caller's boxes.
 */
#include "layout/ocr_word_filter.h"

#include "text/unicode.h"

namespace marl_core::layout {
namespace {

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
    const char32_t cp = text::decode_at(text, i, len);
    if (text::is_word_char(cp)) {
      if (chars == 0) start = i;
      ++chars;
    } else if (chars > 0) {
      flush(i);
    }
    i += len;
  }
  // A word at the very end has no separator after it to flush it.
  if (chars > 0) flush(text.size());
}

std::size_t count_alphanumeric(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 0;
    if (text::is_word_char(text::decode_at(text, i, len))) ++n;
    i += len;
  }
  return n;
}

}  // namespace

void add_known_words(std::string_view text, KnownWords& known) {
  for_each_word(text, 2, [&](std::string_view w) { known.insert(text::to_lower(w)); });
}

const records::OcrWordBox* long_word_filter_step(std::span<const records::OcrWordBox>& remaining,
                                                 const KnownWords& known) {
  while (!remaining.empty()) {
    const records::OcrWordBox& box = remaining.front();
    remaining = remaining.subspan(1);
    if (count_alphanumeric(box.text) < 3) continue;
    std::size_t total = 0;
    std::size_t found = 0;
    for_each_word(box.text, 2, [&](std::string_view w) {
      ++total;
      if (known.contains(text::to_lower(w))) ++found;
    });
    // Found / total < 4/5 in integers: 4 of 5 gives 20 < 20, so the box is skipped, as is one
    // without long words (0 < 0).
    if (found * 5 < total * 4) return &box;
  }
  return nullptr;
}

}  // namespace marl_core::layout
