/*
 * Decodes the multi-byte sequences that decode_at in the header hands over, and builds checking,
 * counting, cutting and splitting of texts on top of it. The scans move on by the length that
 * decode_at sets, which is at least 1, so they end on ill-formed input too.
 */
#include "text/utf8.h"

namespace marl_core::text {

namespace detail {

char32_t decode_multibyte(std::string_view s, std::size_t i, std::size_t& len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // Set before the checks, so that each early return reports one bad byte; only a complete,
  // accepted sequence raises it.
  len = 1;
  std::size_t n;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return kReplacementChar;
  }
  if (i + n > s.size()) return kReplacementChar;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return kReplacementChar;
    cp = (cp << 6) | (b & 0x3F);
  }
  // The smallest value allowed for the length rejects overlong forms: C0 AF decodes to 0x2F, which
  // is below 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacementChar;
  len = n;
  return cp;
}

}  // namespace detail

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = 1;
    const char32_t ch = decode_at(s, i, len);
    if (!decoded_cleanly(ch, len)) return false;
    i += len;
  }
  return true;
}

std::size_t utf8_floor(std::string_view s, std::size_t max_bytes) {
  if (max_bytes >= s.size()) return s.size();
  // s[n] is the first byte left out; while it is a continuation byte, the cut lies inside a
  // character. For "é" with max_bytes 1 the cut moves back to 0.
  std::size_t n = max_bytes;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t len = 1;
    decode_at(text, pos, len);
    pos += len;
    ++n;
  }
  return n;
}

std::string_view first_chars(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n && pos < text.size(); ++i) {
    std::size_t len = 1;
    decode_at(text, pos, len);
    pos += len;
  }
  return text.substr(0, pos);
}

std::vector<CharAt> decode_chars(std::string_view text) {
  std::vector<CharAt> out;
  // A character takes at least one byte, so this is enough room and the vector never grows again.
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t len = 1;
    const char32_t ch = decode_at(text, pos, len);
    out.push_back({ch, pos, pos + len});
    pos += len;
  }
  return out;
}

}  // namespace marl_core::text
