#pragma once

// Character-level helpers for page text. Page texts may hold any bytes:
// decoding never fails, and a byte that does not start a well-formed UTF-8
// sequence reads as U+FFFD covering that one byte, so byte offsets always stay
// on the text's own boundaries. Pure functions, callable from any thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utf8.h"

namespace marl_core::text {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the character at `pos` (pos < text.size()); `len` receives its byte
// length, at least 1.
inline char32_t decode_at(std::string_view text, std::size_t pos, std::size_t& len) {
  const auto b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) {
    len = 1;
    return b;
  }
  return platform::decode_utf8(text, pos, len);
}

// One character of a text and the byte range it came from.
struct CharAt {
  char32_t ch = 0;
  std::size_t start = 0;
  std::size_t end = 0;
};
std::vector<CharAt> decode_chars(std::string_view text);

// The UTF-8 form of `ch`; a surrogate or a value past U+10FFFF is written as
// U+FFFD.
void append_utf8(std::string& out, char32_t ch);

inline bool is_ascii_digit(char32_t ch) { return ch >= U'0' && ch <= U'9'; }
inline bool is_ascii_upper(char32_t ch) { return ch >= U'A' && ch <= U'Z'; }
inline bool is_ascii_lower(char32_t ch) { return ch >= U'a' && ch <= U'z'; }
inline bool is_ascii_alpha(char32_t ch) { return is_ascii_upper(ch) || is_ascii_lower(ch); }
inline bool is_ascii_alnum(char32_t ch) { return is_ascii_alpha(ch) || is_ascii_digit(ch); }

// The same properties for characters beyond ASCII (looked up in ICU).
bool is_non_ascii_white_space(char32_t ch);
bool is_non_ascii_letter(char32_t ch);
bool is_non_ascii_word_char(char32_t ch);

// Unicode White_Space.
inline bool is_white_space(char32_t ch) {
  if (ch < 0x80) return ch == U' ' || (ch >= 0x09 && ch <= 0x0D);
  return is_non_ascii_white_space(ch);
}
// ASCII letter or Alphabetic property.
inline bool is_letter(char32_t ch) { return ch < 0x80 ? is_ascii_alpha(ch) : is_non_ascii_letter(ch); }
// Letter, ASCII digit, or a numeric category (Nd, Nl, No).
inline bool is_word_char(char32_t ch) {
  return ch < 0x80 ? is_ascii_alnum(ch) : is_non_ascii_word_char(ch);
}
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The full Unicode lower-case mapping of one character, appended to `out`
// (up to three characters).
void append_lower(std::string& out, char32_t ch);
// The full Unicode lower-case mapping of a whole text.
std::string to_lower(std::string_view text);
// ASCII letters lower-cased, every other byte unchanged.
std::string ascii_lower(std::string_view text);

// Number of characters (Unicode scalar values; an invalid byte counts one).
std::size_t char_count(std::string_view text);
// The first `n` characters of the text (all of it when shorter).
std::string_view first_chars(std::string_view text, std::size_t n);

// White space removed from both ends / one end.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// The lines of a text: the pieces between line feeds; a carriage return
// directly before a line feed belongs to no line; a final line feed opens no
// empty last line; an empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

// The pieces of a text between runs of white space, empty pieces left out.
std::vector<std::string_view> split_white_space(std::string_view text);

// A character that stands for a glyph without a sound Unicode mapping: NUL,
// U+FFFD, a control other than tab and line breaks, a private-use code point
// or a surrogate.
inline bool is_garbled_char(char32_t ch) {
  return ch == 0 || ch == kReplacementChar ||
         (ch < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') || (ch >= 0xE000 && ch <= 0xF8FF) ||
         ch >= 0xF0000 || (ch >= 0xD800 && ch <= 0xDFFF);
}
// A text layer counts as garbled when at least this share of at least
// kMinGarbledChars drawn characters are garbled ones.
inline constexpr double kGarbledShare = 0.3;
inline constexpr std::size_t kMinGarbledChars = 10;
// That rule applied to a text, its non-white-space characters counting as
// the drawn ones.
bool looks_garbled(std::string_view text);

bool is_blank(std::string_view text);
bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);
bool contains(std::string_view text, std::string_view needle);

}  // namespace marl_core::text
