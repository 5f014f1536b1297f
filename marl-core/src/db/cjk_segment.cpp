#include "db/cjk_segment.h"

#include "text/unicode.h"

namespace marl_core::db {
namespace {

struct CharInfo {
  bool alnum = false;
  bool cjk = false;
};

CharInfo classify(char32_t cp) {
  if (cp < 0x80) return {text::is_word_char(cp), false};
  return {text::is_word_char(cp), text::is_cjk_char(cp)};
}

bool qualifies(CharInfo prev, CharInfo cur) {
  return prev.alnum && cur.alnum && (prev.cjk || cur.cjk);
}

}  // namespace

MaybeOwnedText segment_cjk_for_fts(std::string_view text) {
  // Every CJK character is encoded in three or four bytes with a lead byte
  // of 0xE1 or above: text without such a byte has no qualifying pair.
  bool may_hold_cjk = false;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0xE1) {
      may_hold_cjk = true;
      break;
    }
  }
  if (!may_hold_cjk) return MaybeOwnedText(text);
  // First pass: find the first qualifying pair without allocating.
  std::size_t first_break = std::string_view::npos;
  {
    CharInfo prev;
    for (std::size_t i = 0; i < text.size();) {
      std::size_t len = 0;
      const char32_t cp = text::decode_at(text, i, len);
      const CharInfo cur = classify(cp);
      if (i > 0 && qualifies(prev, cur)) {
        first_break = i;
        break;
      }
      prev = cur;
      i += len;
    }
  }
  if (first_break == std::string_view::npos) return MaybeOwnedText(text);

  std::string out;
  out.reserve(text.size() * 2);
  out.append(text.substr(0, first_break));
  out.append(kCjkSeparator);
  CharInfo prev;
  bool have_prev = false;
  for (std::size_t i = first_break; i < text.size();) {
    std::size_t len = 0;
    const char32_t cp = text::decode_at(text, i, len);
    const CharInfo cur = classify(cp);
    if (have_prev && qualifies(prev, cur)) out.append(kCjkSeparator);
    out.append(text.substr(i, len));
    prev = cur;
    have_prev = true;
    i += len;
  }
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
