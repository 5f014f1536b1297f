/*
 * Reduces the command line to at most one search text. The option walk keeps a single candidate
 * that each later query option overwrites, and only the survivor is normalised and cut. Emptiness
 * is judged after normalising, so a query of nothing but spaces counts as none.
 */
#include "controller/query_options.h"

#include "text/page_text.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace marlpdf::controller {
namespace {

constexpr std::string_view kQueryPrefix = "--query=";

}  // namespace

std::string cut_query(std::string_view text, std::size_t max_chars) {
  return std::string(marl_core::text::first_chars_at_word(text, max_chars));
}

std::string normalise_query(std::string_view text) {
  std::string out;
  bool gap = false;
  for (const auto& c : marl_core::text::decode_chars(text)) {
    if (marl_core::text::is_white_space(c.ch)) {
      // The gap is only noted here and written before the next visible character, so leading and
      // trailing white space never reach the output.
      gap = !out.empty();
      continue;
    }
    if (gap) {
      out.push_back(' ');
      gap = false;
    }
    marl_core::text::append_utf8(out, c.ch);
  }
  return cut_query(out, kMaxQueryChars);
}

std::optional<std::string> parse_query_options(std::span<const std::string> args,
                                               const ClipboardTextSource& clipboard_text) {
  std::optional<std::string> query;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-q" || arg == "--query") {
      if (i + 1 < args.size()) {
        query = args[++i];
      } else {
        // A valueless last option also discards an earlier query, keeping the last-one-wins rule.
        query.reset();
      }
    } else if (arg.starts_with(kQueryPrefix)) {
      query = arg.substr(kQueryPrefix.size());
    } else if (arg == "--query-clipboard") {
      query = clipboard_text ? clipboard_text() : std::nullopt;
    }
  }
  if (!query) return std::nullopt;
  std::string normalised = normalise_query(*query);
  if (normalised.empty()) return std::nullopt;
  return normalised;
}

}  // namespace marlpdf::controller
