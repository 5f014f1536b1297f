#pragma once

// Characters and their Unicode properties: classes, lower-casing, trimming
// and splitting. Texts may hold any bytes and are read as text/utf8.h reads
// them: an ill-formed byte is one U+FFFD, which is no white space, letter or
// word character. Properties come from ICU. Pure functions, callable from any
// thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/utf8.h"

namespace marl_core::text {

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
// ASCII letter or the Alphabetic property.
inline bool is_letter(char32_t ch) { return ch < 0x80 ? is_ascii_alpha(ch) : is_non_ascii_letter(ch); }
// An alphanumeric character: a letter (as is_letter), an ASCII digit, or a
// character of a numeric category (Nd, Nl, No).
inline bool is_word_char(char32_t ch) {
  return ch < 0x80 ? is_ascii_alnum(ch) : is_non_ascii_word_char(ch);
}
// The CJK set (hangul jamo and syllables, radicals, kana, bopomofo,
// ideographs, half-width kana and hangul, the iteration and zero marks): each
// such character is a word of its own for the word windows, the language
// vote and the query, and gets separators in full-text columns.
constexpr bool is_cjk_char(char32_t c) {
  if (c < 0x1100) return false;
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x2EFF) ||
         (c >= 0x2F00 && c <= 0x2FDF) || c == 0x3005 || c == 0x3007 ||
         (c >= 0x3040 && c <= 0x318F) || (c >= 0x31A0 && c <= 0x31BF) ||
         (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF66 && c <= 0xFF9F) || (c >= 0xFFA0 && c <= 0xFFDC) ||
         (c >= 0x20000 && c <= 0x323AF);
}
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The full Unicode lower-case mapping of one character, appended to `out`
// (one character, or two for U+0130: "i" and U+0307). The mapping is the
// same for every language and has no context: a capital sigma is always
// U+03C3, also at the end of a word, so a word lower-cases alone exactly as
// it does inside a text.
void append_lower(std::string& out, char32_t ch);
void append_lower(std::u32string& out, char32_t ch);
// append_lower for every character of a text. A byte that is not part of a
// well-formed sequence is copied unchanged, so the result has the text's
// bytes wherever nothing was lower-cased.
std::string to_lower(std::string_view text);
// ASCII letters lower-cased, every other byte unchanged.
std::string ascii_lower(std::string_view text);

// A control character: C0 (below U+0020), DEL or C1 (U+0080 to U+009F).
// Fonts with a broken encoding map glyphs to any of them.
inline bool is_control_char(char32_t ch) { return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F); }

// Every control character other than tab and line feed replaced by a space:
// text from a PDF may hold such characters (glyphs mapped to them), which no
// stored or shown text should. Returns whether any was.
bool replace_control_chars(std::string& text);

// White_Space characters removed from both ends / one end. An ill-formed
// byte is no white space and stops the trim.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// The lines of a text: the pieces between line feeds; a carriage return
// directly before a line feed belongs to no line; a final line feed opens no
// empty last line; an empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

// The pieces of a text between runs of white space, empty pieces left out.
std::vector<std::string_view> split_white_space(std::string_view text);
// Those pieces joined by one space: every run of white space becomes one
// space, and none is left at either end.
std::string collapse_white_space(std::string_view text);

// A character that stands for a glyph without a sound Unicode mapping: NUL,
// U+FFFD, a control other than tab and line breaks, a private-use code point
// or a surrogate.
inline bool is_garbled_char(char32_t ch) {
  return ch == 0 || ch == kReplacementChar ||
         (is_control_char(ch) && ch != '\t' && ch != '\n' && ch != '\r') ||
         (ch >= 0xE000 && ch <= 0xF8FF) || ch >= 0xF0000 || (ch >= 0xD800 && ch <= 0xDFFF);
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
