/*
 * Cuts, trims, classifies and lower-cases UTF-8 text. The byte-level work goes to the platform
 * helpers and the character properties come from ICU. The scanning functions move by the length
 * that decode_utf8 reports, and those returning a view point into the caller's text, which must
 * outlive the result.
 */
#include "db/text_util.h"

#include "platform/utf8.h"

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace marl_core::db {

char32_t decode_utf8(std::string_view s, std::size_t i, std::size_t& len) {
  return platform::decode_utf8(s, i, len);
}

void append_utf8(std::string& out, char32_t cp) { platform::append_utf8(out, cp); }

bool is_valid_utf8(std::string_view s) { return platform::is_valid_utf8(s); }

// With "aé" (3 bytes) and max_bytes 2, s[2] is a continuation byte, so n steps back to 1 and the é
// is left out whole.
std::size_t utf8_floor(std::string_view s, std::size_t max_bytes) {
  if (max_bytes >= s.size()) return s.size();
  std::size_t n = max_bytes;
  // Step back over continuation bytes to the start of the cut character.
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

std::string_view utf8_prefix_chars(std::string_view s, std::size_t max_chars) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < s.size() && count < max_chars; ++count) {
    std::size_t len = 0;
    decode_utf8(s, i, len);
    i += len;
  }
  return s.substr(0, i);
}

bool is_alphabetic(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC); }

bool is_numeric_category(char32_t cp) {
  const auto t = u_charType(static_cast<UChar32>(cp));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool is_alphanumeric(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
  }
  // U+00AA and U+00B2 are the first non-ASCII alphabetic and numeric characters, so lower ones
  // need no lookup.
  if (cp >= 0xAA && is_alphabetic(cp)) return true;
  return cp >= 0xB2 && is_numeric_category(cp);
}

bool is_white_space(char32_t cp) {
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_WHITE_SPACE);
}

std::string_view trim_unicode(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t len = 0;
    const char32_t cp = decode_utf8(s, start, len);
    if (!is_white_space(cp)) break;
    start += len;
  }
  // Scans forward and remembers where the last non-space character ended: " a b " gives start 1
  // and end 4. All-space text leaves end equal to start.
  std::size_t end = start;
  for (std::size_t i = start; i < s.size();) {
    std::size_t len = 0;
    const char32_t cp = decode_utf8(s, i, len);
    i += len;
    if (!is_white_space(cp)) end = i;
  }
  return s.substr(start, end - start);
}

std::string to_lower_full(std::string_view s) {
  bool ascii = true;
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  std::string out;
  if (ascii) {
    out.assign(s);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  // The root locale keeps the result independent of the user's language. The byte length can
  // change, so offsets into the input do not carry over.
  u.toLower(icu::Locale::getRoot());
  u.toUTF8String(out);
  return out;
}

}  // namespace marl_core::db
