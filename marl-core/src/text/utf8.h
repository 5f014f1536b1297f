#pragma once

// UTF-8 at the level of bytes: decoding, encoding and measuring texts that may
// hold any bytes (page texts, file names, settings, downloads).
//
// Decoding is strict (no overlong forms, no surrogates, nothing past
// U+10FFFF) and never fails: a byte that does not start a well-formed
// sequence reads as U+FFFD covering that one byte, so a scan never stops or
// loops on bad input and byte offsets always stay on the text's own
// boundaries. Encoding always writes well-formed UTF-8. Pure functions,
// callable from any thread; no ICU.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace marl_core::text {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// A byte range [start, end) of a text.
struct ByteSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const ByteSpan&, const ByteSpan&) = default;
};

namespace detail {
char32_t decode_multibyte(std::string_view text, std::size_t pos, std::size_t& len);
}

// Decodes the character at `pos` (pos < text.size()); `len` receives its byte
// length, at least 1. Inline: the per-character scans of search and indexing
// call it for every character.
inline char32_t decode_at(std::string_view text, std::size_t pos, std::size_t& len) {
  const auto b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) {
    len = 1;
    return b;
  }
  return detail::decode_multibyte(text, pos, len);
}

// False only for the U+FFFD that decode_at returns in place of an ill-formed
// byte; a U+FFFD really written in the text (three bytes) is clean.
inline bool decoded_cleanly(char32_t ch, std::size_t len) {
  return ch != kReplacementChar || len != 1;
}

// Writes the UTF-8 form of `ch` (at most 4 bytes) at `out` and returns the
// end of what it wrote. A surrogate (U+D800..U+DFFF) or a value past
// U+10FFFF is no character and is written as U+FFFD, so the output is always
// well-formed.
inline char* write_utf8(char* out, char32_t ch) {
  if (ch < 0x80) {
    *out++ = static_cast<char>(ch);
    return out;
  }
  if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) ch = kReplacementChar;
  if (ch < 0x800) {
    *out++ = static_cast<char>(0xC0 | (ch >> 6));
  } else if (ch < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (ch >> 12));
    *out++ = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (ch >> 18));
    *out++ = static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
  }
  *out++ = static_cast<char>(0x80 | (ch & 0x3F));
  return out;
}

// Appends the UTF-8 form of `ch`, as write_utf8 writes it.
inline void append_utf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
    return;
  }
  char bytes[4];
  out.append(bytes, static_cast<std::size_t>(write_utf8(bytes, ch) - bytes));
}

// True when every byte belongs to a well-formed sequence (NUL included).
bool is_valid_utf8(std::string_view bytes);

// True when `pos` is the end of the text or a byte that is no continuation
// byte (10xxxxxx): a place where a well-formed text may be cut.
inline bool is_char_boundary(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return pos == text.size();
  return (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
}

// `max_bytes` (or the text's size, when smaller) moved back over continuation
// bytes: the longest prefix that does not end inside the sequence of a
// well-formed character.
std::size_t utf8_floor(std::string_view text, std::size_t max_bytes);

// Number of characters (an ill-formed byte counts as one).
std::size_t char_count(std::string_view text);
// The first `n` characters of the text (all of it when shorter).
std::string_view first_chars(std::string_view text, std::size_t n);

// One character of a text and the byte range it came from.
struct CharAt {
  char32_t ch = 0;
  std::size_t start = 0;
  std::size_t end = 0;
};
// The characters of a text in order.
std::vector<CharAt> decode_chars(std::string_view text);

// Byte offset of character index `i` of `chars` (the characters of a text of
// `text_size` bytes); an index equal to chars.size() stands for the end.
inline std::size_t char_offset(const std::vector<CharAt>& chars, std::size_t i,
                               std::size_t text_size) {
  return i < chars.size() ? chars[i].start : text_size;
}

}  // namespace marl_core::text
