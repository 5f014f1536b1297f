#pragma once

// Strict UTF-8 decoding shared by the code that scans text byte by byte:
// no overlong forms, no surrogates, nothing past U+10FFFF. A byte that does
// not start a well-formed sequence reads as U+FFFD with length 1, so a scan
// never stops or loops on bad input.

#include <cstddef>
#include <string>
#include <string_view>

namespace marl_core::platform {

// Decodes the character at `i` (which must be < s.size()), setting `len` to
// its byte length.
char32_t decode_utf8(std::string_view s, std::size_t i, std::size_t& len);

// True when the byte at `i` starts a well-formed sequence (so a U+FFFD that
// decode_utf8 returned there was really written in the text).
inline bool decoded_cleanly(std::string_view s, std::size_t i, char32_t cp, std::size_t len) {
  return cp != 0xFFFD || len != 1 || static_cast<unsigned char>(s[i]) < 0x80;
}

void append_utf8(std::string& out, char32_t cp);

bool is_valid_utf8(std::string_view bytes);

}  // namespace marl_core::platform
