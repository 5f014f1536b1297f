#pragma once

// UTF-8 helpers shared by the text paths of the index (segmentation,
// language samples, prefixes). Invalid bytes are read as U+FFFD, one byte at
// a time, so a scan never stops or loops on bad input.

#include <cstddef>
#include <string>
#include <string_view>

namespace marl_core::db {

// Decodes the character at `i`, setting `len` to its byte length (1 for an
// invalid byte, which decodes as U+FFFD).
char32_t decode_utf8(std::string_view s, std::size_t i, std::size_t& len);
void append_utf8(std::string& out, char32_t cp);
bool is_valid_utf8(std::string_view s);

// The largest n <= max_bytes such that s[0, n) ends on a character boundary.
std::size_t utf8_floor(std::string_view s, std::size_t max_bytes);

// The first `max_chars` characters (Unicode scalar values) of `s`.
std::string_view utf8_prefix_chars(std::string_view s, std::size_t max_chars);

// Unicode properties (ICU).
bool is_alphabetic(char32_t cp);
bool is_numeric_category(char32_t cp);  // general category Nd, Nl or No
bool is_alphanumeric(char32_t cp);      // ASCII letter or digit, Alphabetic, Nd/Nl/No
bool is_white_space(char32_t cp);       // the White_Space property

// Trims White_Space characters from both ends.
std::string_view trim_unicode(std::string_view s);
// Full Unicode lower-casing.
std::string to_lower_full(std::string_view s);

}  // namespace marl_core::db
