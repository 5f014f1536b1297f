#include "text/unicode.h"

#include <array>
#include <cstdint>
#include <cstring>

#include <unicode/uchar.h>

namespace marl_core::text {

namespace {

// CJK unified ideographs and Hangul syllables: all Alphabetic, and the bulk
// of East Asian page text, so they skip the property lookup.
bool is_common_cjk_letter(char32_t ch) {
  return (ch >= 0x4E00 && ch <= 0x9FFF) || (ch >= 0xAC00 && ch <= 0xD7A3);
}

}  // namespace

bool is_non_ascii_white_space(char32_t ch) {
  // The White_Space characters beyond ASCII are few and fixed.
  return ch == 0x85 || ch == 0xA0 || ch == 0x1680 || (ch >= 0x2000 && ch <= 0x200A) ||
         ch == 0x2028 || ch == 0x2029 || ch == 0x202F || ch == 0x205F || ch == 0x3000;
}

bool is_non_ascii_letter(char32_t ch) {
  if (is_common_cjk_letter(ch)) return true;
  return u_hasBinaryProperty(static_cast<UChar32>(ch), UCHAR_ALPHABETIC);
}

bool is_non_ascii_word_char(char32_t ch) {
  if (is_common_cjk_letter(ch)) return true;
  if (u_hasBinaryProperty(static_cast<UChar32>(ch), UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(static_cast<UChar32>(ch));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

void append_lower(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out.push_back(ascii_lower(static_cast<char>(ch)));
    return;
  }
  // The only unconditional full lower-case mapping that differs from the
  // simple one: capital I with dot above becomes i + combining dot above.
  if (ch == 0x130) {
    out.append("i\xCC\x87");
    return;
  }
  append_utf8(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(ch))));
}

void append_lower(std::u32string& out, char32_t ch) {
  if (ch < 0x80) {
    out.push_back(is_ascii_upper(ch) ? ch + 32 : ch);
    return;
  }
  if (ch == 0x130) {
    out.append(U"i\u0307");
    return;
  }
  out.push_back(static_cast<char32_t>(u_tolower(static_cast<UChar32>(ch))));
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Runs of ASCII are copied and lower-cased in place.
    std::size_t run = pos;
    while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80) ++run;
    if (run > pos) {
      const std::size_t from = out.size();
      out.append(text.substr(pos, run - pos));
      for (std::size_t i = from; i < out.size(); ++i) out[i] = ascii_lower(out[i]);
      pos = run;
      continue;
    }
    std::size_t len = 1;
    const char32_t ch = decode_at(text, pos, len);
    if (ch == kReplacementChar && len == 1) {
      out.push_back(text[pos]);  // keep a stray byte as it was
    } else {
      append_lower(out, ch);
    }
    pos += len;
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string_view trim_start(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t len = 1;
    const char32_t ch = decode_at(text, pos, len);
    if (!is_white_space(ch)) break;
    pos += len;
  }
  return text.substr(pos);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // Step back to the start of the last character.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      --start;
    std::size_t len = 1;
    char32_t ch = decode_at(text, start, len);
    if (start + len != end) {  // not a whole character: a stray continuation byte
      start = end - 1;
      ch = kReplacementChar;
    }
    if (!is_white_space(ch)) break;
    end = start;
  }
  return text.substr(0, end);
}

bool replace_control_chars(std::string& text) {
  // UTF-8 never uses bytes below 0x80 inside a longer sequence, so C0 and
  // DEL are single bytes; a C1 control is the pair C2 80 to C2 9F, and its
  // space makes the text one byte shorter.
  static constexpr std::array<bool, 256> kMayStart = [] {
    std::array<bool, 256> table{};
    for (int b = 0; b < 0x20; ++b) table[b] = b != '\t' && b != '\n';
    table[0x7F] = true;
    table[0xC2] = true;
    return table;
  }();
  auto control_length = [&text](std::size_t i) -> std::size_t {
    const auto b = static_cast<unsigned char>(text[i]);
    if (!kMayStart[b]) return 0;
    if (b != 0xC2) return 1;
    const bool c1 = i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    return c1 ? 2 : 0;
  };
  // Most texts hold none: they are only read, eight bytes at a time where
  // none of the eight is below a space, DEL or C2.
  auto block_may_hold_one = [](std::uint64_t w) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    auto has_zero = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
    const bool below_space = ((w - kOnes * 0x20) & ~w & kHighs) != 0;
    return below_space || has_zero(w ^ (kOnes * 0x7F)) || has_zero(w ^ (kOnes * 0xC2));
  };
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.size() - i >= 8) {
      std::uint64_t w;
      std::memcpy(&w, text.data() + i, 8);
      if (!block_may_hold_one(w)) {
        i += 8;
        continue;
      }
    }
    if (control_length(i) > 0) break;
    ++i;
  }
  if (i == text.size()) return false;
  std::size_t out = i;
  while (i < text.size()) {
    if (const std::size_t n = control_length(i); n > 0) {
      text[out++] = ' ';
      i += n;
    } else {
      text[out++] = text[i++];
    }
  }
  text.resize(out);
  return true;
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

bool looks_garbled(std::string_view text) {
  std::size_t drawn = 0;
  std::size_t garbled = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t len = 1;
    const char32_t ch = decode_at(text, pos, len);
    pos += len;
    if (is_white_space(ch)) continue;
    ++drawn;
    if (is_garbled_char(ch)) ++garbled;
  }
  return drawn >= kMinGarbledChars &&
         static_cast<double>(garbled) >= kGarbledShare * static_cast<double>(drawn);
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::size_t end = nl;
    if (end > start && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(start, end - start));
    start = nl + 1;
  }
  return lines;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  std::size_t word_start = std::string_view::npos;
  while (pos < text.size()) {
    std::size_t len = 1;
    const char32_t ch = decode_at(text, pos, len);
    if (is_white_space(ch)) {
      if (word_start != std::string_view::npos) {
        out.push_back(text.substr(word_start, pos - word_start));
        word_start = std::string_view::npos;
      }
    } else if (word_start == std::string_view::npos) {
      word_start = pos;
    }
    pos += len;
  }
  if (word_start != std::string_view::npos) out.push_back(text.substr(word_start));
  return out;
}

std::string collapse_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending_space = false;
  for (std::size_t pos = 0, len = 1; pos < text.size(); pos += len) {
    const char32_t ch = decode_at(text, pos, len);
    if (is_white_space(ch)) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(' ');
    pending_space = false;
    out.append(text.substr(pos, len));
  }
  return out;
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool contains(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

}  // namespace marl_core::text
