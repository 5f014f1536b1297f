/*
 * Turns UTF-8 text into characters with byte offsets, classifies characters and lower-cases whole
 * texts. The ASCII range is handled by plain comparisons, and ICU property and case tables are
 * consulted for the rest. Nothing is kept between calls.
 */
#include "units/text_chars.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace marl_core::units {

std::vector<TextChar> text_chars(std::string_view text) {
  std::vector<TextChar> out;
  // Each character takes at least one byte, so the byte count is an upper bound and the list never
  // reallocates.
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t len = 1;
    const char32_t ch = decode_char_at(text, pos, len);
    out.push_back({ch, pos});
    pos += len;
  }
  return out;
}

bool is_white_space(char32_t ch) {
  if (ch < 0x80) return ch == ' ' || (ch >= 0x09 && ch <= 0x0D);
  return u_hasBinaryProperty(static_cast<UChar32>(ch), UCHAR_WHITE_SPACE);
}

bool is_ascii_digit(char32_t ch) { return ch >= '0' && ch <= '9'; }
bool is_ascii_alpha(char32_t ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

bool is_alphanumeric(char32_t ch) {
  if (ch < 0x80) return is_ascii_alpha(ch) || is_ascii_digit(ch);
  const auto c = static_cast<UChar32>(ch);
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(c);
  // Covers numerals without the Alphabetic property, such as "²" or "½".
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The result may differ in byte length from the input, so offsets into one must not be used on the
// other.
std::string to_lower_full(std::string_view text) {
  bool ascii = true;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  std::string out;
  out.reserve(text.size());
  if (ascii) {
    for (const char c : text) out.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c);
    return out;
  }
  // Per character: ICU's full mapping (up to three characters out).
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t len = 1;
    const char32_t ch = decode_char_at(text, pos, len);
    pos += len;
    if (ch < 0x80) {
      out.push_back((ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : static_cast<char>(ch));
      continue;
    }
    // Two units hold a surrogate pair, the longest UTF-16 form of one character.
    UChar src[2];
    int32_t src_len = 0;
    U16_APPEND_UNSAFE(src, src_len, static_cast<UChar32>(ch));
    UChar dst[8];
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale selects root rules, independent of the system language. As each character
    // is mapped alone, a capital sigma becomes "σ" even at a word's end.
    const int32_t n = u_strToLower(dst, 8, src, src_len, "", &status);
    // On failure the character is kept unchanged rather than dropped.
    if (U_FAILURE(status) || n > 8) {
      append_utf8(out, ch);
      continue;
    }
    for (int32_t i = 0; i < n;) {
      UChar32 c;
      U16_NEXT(dst, i, n, c);
      append_utf8(out, static_cast<char32_t>(c));
    }
  }
  return out;
}

}  // namespace marl_core::units
