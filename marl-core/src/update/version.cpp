#include "update/version.h"

#include <algorithm>
#include <array>
#include <string>

namespace marl_core::update {
namespace {

bool is_unicode_white_space(char32_t c) {
  static constexpr std::array<char32_t, 25> kSpaces = {
      0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
      0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
      0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  return std::find(kSpaces.begin(), kSpaces.end(), c) != kSpaces.end();
}

// Decodes the UTF-8 sequence that starts at `at`; returns its length, or 0
// when it is not a well-formed sequence (such bytes are never white space).
size_t decode_at(std::string_view s, size_t at, char32_t& out) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = b(at);
  size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                 : (lead >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || at + len > s.size()) return 0;
  char32_t c = len == 1 ? lead : len == 2 ? (lead & 0x1F) : len == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (size_t i = 1; i < len; ++i) {
    if ((b(at + i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b(at + i) & 0x3F);
  }
  out = c;
  return len;
}

std::string_view trim_unicode_white_space(std::string_view s) {
  // From the front, one whole character at a time.
  while (!s.empty()) {
    char32_t c = 0;
    size_t len = decode_at(s, 0, c);
    if (len == 0 || !is_unicode_white_space(c)) break;
    s.remove_prefix(len);
  }
  // From the back: find where the last character starts.
  while (!s.empty()) {
    size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 &&
           s.size() - start < 4) {
      --start;
    }
    char32_t c = 0;
    size_t len = decode_at(s, start, c);
    if (len == 0 || start + len != s.size() || !is_unicode_white_space(c)) break;
    s.remove_suffix(len);
  }
  return s;
}

std::optional<std::uint64_t> parse_piece(std::string_view piece) {
  if (piece.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char ch : piece) {
    if (ch < '0' || ch > '9') return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(ch - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::optional<std::vector<std::uint64_t>> parse_version_numbers(std::string_view text) {
  text = trim_unicode_white_space(text);
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  if (auto cut = text.find_first_of("-+"); cut != std::string_view::npos) {
    text = text.substr(0, cut);
  }
  std::vector<std::uint64_t> numbers;
  while (true) {
    auto dot = text.find('.');
    auto number = parse_piece(text.substr(0, dot));
    if (!number) return std::nullopt;
    numbers.push_back(*number);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return numbers;
}

bool is_newer_version(std::string_view candidate, std::string_view current) {
  auto a = parse_version_numbers(candidate);
  auto b = parse_version_numbers(current);
  if (!a || !b) return false;
  size_t n = std::max(a->size(), b->size());
  a->resize(n, 0);
  b->resize(n, 0);
  return *a > *b;
}

std::string version_query_form(std::string_view version) {
  constexpr size_t kLimit = 24;
  std::string out;
  for (char ch : version) {
    if (out.size() == kLimit) break;
    bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                (ch >= '0' && ch <= '9') || ch == '-' || ch == '.';
    if (keep) out += ch;
  }
  return out;
}

}  // namespace marl_core::update
