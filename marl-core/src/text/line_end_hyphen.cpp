#include "text/line_end_hyphen.h"

#include <unicode/uchar.h>

#include <vector>

#include "text/unicode.h"
#include "text/utf8.h"

namespace marl_core::text {

namespace {

// The hyphens a line may end in: the hyphen-minus, the soft hyphen and the
// hyphen of its own.
bool is_line_end_hyphen_char(char32_t c) { return c == U'-' || c == 0x00AD || c == 0x2010; }

bool is_lower_case_letter(char32_t c) {
  if (c < 0x80) return is_ascii_lower(c);
  return u_islower(static_cast<UChar32>(c)) != 0;
}

}  // namespace

bool joins_at_line_end(char32_t before, char32_t after) {
  return is_letter(before) && is_lower_case_letter(after);
}

std::optional<std::string> joined_at_line_end(std::string_view head, std::string_view rest) {
  const std::vector<CharAt> h = decode_chars(head);
  if (h.size() < 2 || !is_line_end_hyphen_char(h.back().ch)) return std::nullopt;
  const std::vector<CharAt> r = decode_chars(first_chars(rest, 1));
  if (r.empty() || !joins_at_line_end(h[h.size() - 2].ch, r.front().ch)) return std::nullopt;
  std::string out(head.substr(0, h.back().start));
  out += rest;
  return out;
}

}  // namespace marl_core::text
