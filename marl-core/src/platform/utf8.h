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

// Appends the UTF-8 form of `cp`. A surrogate or a value past U+10FFFF is
// written bit for bit, which is not well-formed UTF-8; callers that may hold
// one replace it first. Inline: the tokenizer and the text folding call it
// for every character they write.
inline void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_valid_utf8(std::string_view bytes);

}  // namespace marl_core::platform
