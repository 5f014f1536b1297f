#pragma once

// Character-level view of UTF-8 text shared by the query and quantity code.
//
// Query and page texts may hold any bytes. Decoding never fails: a byte that
// does not start a well-formed UTF-8 sequence becomes U+FFFD covering that one
// byte, so offsets always stay on the text's own byte boundaries.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utf8.h"

namespace marl_core::units {

// A byte range [start, end) of a text.
struct ByteSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const ByteSpan&, const ByteSpan&) = default;
};

// One decoded character and the byte offset where it begins.
struct TextChar {
  char32_t ch = 0;
  std::size_t offset = 0;
};

// Decodes one character at `pos` (pos < text.size()); sets `len` to its byte
// length (at least 1).
inline char32_t decode_char_at(std::string_view text, std::size_t pos, std::size_t& len) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) {
    len = 1;
    return b0;
  }
  return platform::decode_utf8(text, pos, len);
}

// The characters of a text in order. The byte offset of index i is
// chars[i].offset; an index equal to chars.size() stands for text.size().
std::vector<TextChar> text_chars(std::string_view text);

// Byte offset of character index `i` of `chars` inside a text of `text_size` bytes.
inline std::size_t char_offset(const std::vector<TextChar>& chars, std::size_t i,
                               std::size_t text_size) {
  return i < chars.size() ? chars[i].offset : text_size;
}

inline void append_utf8(std::string& out, char32_t ch) { platform::append_utf8(out, ch); }

// Unicode White_Space property.
bool is_white_space(char32_t ch);
// An ASCII letter or digit, or a character with the Alphabetic property or a
// numeric general category (Nd, Nl, No).
bool is_alphanumeric(char32_t ch);
bool is_ascii_digit(char32_t ch);
bool is_ascii_alpha(char32_t ch);

// Full Unicode lower-case mapping of a whole text.
std::string to_lower_full(std::string_view text);

}  // namespace marl_core::units
