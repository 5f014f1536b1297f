#include "db/cjk_segment.h"

#include <cstdint>
#include <cstring>

#include "text/unicode.h"

namespace marl_core::db {
namespace {

// A separator goes between two word characters of which at least one is a
// CJK character. The CJK test is a few comparisons; the word test, a
// property lookup beyond ASCII, is made only for pairs that pass it.
bool qualifies(char32_t prev, char32_t cur) {
  return (text::is_cjk_char(prev) || text::is_cjk_char(cur)) && text::is_word_char(prev) &&
         text::is_word_char(cur);
}

// The character that ends where the character at `at` starts, as a scan
// from the start reads it; U+FFFD when that is a stray byte.
char32_t char_before(std::string_view text, std::size_t at) {
  std::size_t start = at - 1;
  while (start > 0 && at - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
    --start;
  std::size_t len = 1;
  const char32_t ch = text::decode_at(text, start, len);
  return start + len == at ? ch : text::kReplacementChar;
}

}  // namespace

MaybeOwnedText segment_cjk_for_fts(std::string_view text) {
  // First pass: find the first qualifying pair without allocating. Every
  // CJK character is encoded in three or four bytes with a lead byte of
  // 0xE1 or above, and such a byte never continues another character: only
  // the characters at those bytes are decoded, with their neighbours.
  std::size_t first_break = std::string_view::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Eight ASCII bytes in a row are passed over at once.
    if (text.size() - i >= 8) {
      std::uint64_t block;
      std::memcpy(&block, text.data() + i, 8);
      if ((block & 0x8080808080808080ULL) == 0) {
        i += 7;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[i]) < 0xE1) continue;
    std::size_t len = 1;
    const char32_t cp = text::decode_at(text, i, len);
    if (text::is_cjk_char(cp)) {
      if (i > 0 && qualifies(char_before(text, i), cp)) {
        first_break = i;
        break;
      }
      std::size_t next_len = 1;
      if (i + len < text.size() && qualifies(cp, text::decode_at(text, i + len, next_len))) {
        first_break = i + len;
        break;
      }
    }
    i += len - 1;
  }
  if (first_break == std::string_view::npos) return MaybeOwnedText(text);

  // Second pass: the text in runs between the qualifying pairs.
  std::string out;
  out.reserve(text.size() * 2);
  out.append(text.substr(0, first_break));
  out.append(kCjkSeparator);
  std::size_t run = first_break;
  std::size_t len = 0;
  char32_t prev = text::decode_at(text, first_break, len);
  for (std::size_t i = first_break + len; i < text.size();) {
    const char32_t cp = text::decode_at(text, i, len);
    if (qualifies(prev, cp)) {
      out.append(text.substr(run, i - run));
      out.append(kCjkSeparator);
      run = i;
    }
    prev = cp;
    i += len;
  }
  out.append(text.substr(run));
  return MaybeOwnedText(std::move(out));
}

MaybeOwnedText strip_cjk_separators(std::string_view text) {
  std::size_t pos = text.find(kCjkSeparator);
  if (pos == std::string_view::npos) return MaybeOwnedText(text);
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  while (pos != std::string_view::npos) {
    out.append(text.substr(from, pos - from));
    from = pos + kCjkSeparator.size();
    pos = text.find(kCjkSeparator, from);
  }
  out.append(text.substr(from));
  return MaybeOwnedText(std::move(out));
}

bool contains_cjk(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 0;
    const char32_t cp = text::decode_at(text, i, len);
    if (text::is_cjk_char(cp)) return true;
    i += len;
  }
  return false;
}

}  // namespace marl_core::db
