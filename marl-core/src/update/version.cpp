/*
 * Reads version texts as lists of numbers and compares those, so that 0.5.10 ranks above 0.5.9.
 * is_newer_version parses both sides with parse_version_numbers, which passes each piece to
 * parse_piece; one unreadable piece voids the whole text, and the comparison then answers false.
 */
#include "update/version.h"

#include <string>

#include "text/unicode.h"

namespace marl_core::update {
namespace {

std::optional<std::uint64_t> parse_piece(std::string_view piece) {
  if (piece.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char ch : piece) {
    if (ch < '0' || ch > '9') return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(ch - '0');
    // Tested before multiplying, as unsigned overflow would wrap silently: after
    // 1844674407370955161 a digit 5 still fits and a 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::optional<std::vector<std::uint64_t>> parse_version_numbers(std::string_view text) {
  text = text::trim(text);
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  if (auto cut = text.find_first_of("-+"); cut != std::string_view::npos) {
    text = text.substr(0, cut);
  }
  std::vector<std::uint64_t> numbers;
  while (true) {
    auto dot = text.find('.');
    // Without a further dot this takes the rest; after a trailing dot that rest is empty and
    // fails.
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
