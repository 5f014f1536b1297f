/*
 * Splits a text into words in one pass over its characters, then groups the words into overlapping
 * windows given as byte ranges of the text. A window runs from the start of its first word to the
 * end of its last, with the separators between them included.
 */
#include "text/word_windows.h"

#include <algorithm>

#include "text/unicode.h"

namespace marl_core::text {
namespace {

bool is_separator(char32_t c) { return c == 0x200B || is_white_space(c); }

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> split_word_spans(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> words;
  bool in_word = false;
  std::size_t word_start = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 0;
    const char32_t c = decode_at(text, i, len);
    if (is_separator(c)) {
      if (in_word) words.emplace_back(word_start, i);
      in_word = false;
    } else if (is_cjk_char(c)) {
      if (in_word) words.emplace_back(word_start, i);
      in_word = false;
      words.emplace_back(i, i + len);
    } else if (!in_word) {
      in_word = true;
      word_start = i;
    }
    i += len;
  }
  if (in_word) words.emplace_back(word_start, text.size());

  std::vector<std::pair<std::size_t, std::size_t>> spans;
  const std::size_t n = words.size();
  if (n < 3) return spans;
  // 33 is kWindowWords - kWindowStep + 1, so a further window begins only when the one before
  // leaves words over: 288 words give 255 / 128 + 1 = 2 windows, 289 give 256 / 128 + 1 = 3. The
  // 33 must change together with the two constants.
  const std::size_t windows = n <= kWindowWords ? 1 : (n - 33) / kWindowStep + 1;
  spans.reserve(windows);
  for (std::size_t j = 0; j < windows; ++j) {
    const std::size_t first = kWindowStep * j;
    const std::size_t last = std::min(n, kWindowWords + kWindowStep * j) - 1;
    spans.emplace_back(words[first].first, words[last].second);
  }
  return spans;
}

}  // namespace marl_core::text
