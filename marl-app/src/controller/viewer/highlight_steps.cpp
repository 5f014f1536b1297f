/*
 * Three independent, stateless passes: one cuts marked runs out of a snippet, one turns a path
 * into display names, one scans a word list for a term. Each returns a new vector in input order.
 */
#include "controller/viewer/highlight_steps.h"

#include "paths/path_key.h"
#include "text/unicode.h"

namespace marlpdf::controller {

namespace {

constexpr std::string_view kOpen = "\xEE\x80\x80";   // U+E000
constexpr std::string_view kClose = "\xEE\x80\x81";  // U+E001

}  // namespace

std::vector<std::string> snippet_highlight_terms(std::string_view snippet) {
  std::vector<std::string> terms;
  std::size_t open = snippet.find(kOpen);
  while (open != std::string_view::npos) {
    const std::size_t start = open + kOpen.size();
    // Without a further opening mark this is npos, the largest value, so a close that was found
    // still compares below it.
    const std::size_t next_open = snippet.find(kOpen, start);
    const std::size_t close = snippet.find(kClose, start);
    // The run must close before the next run opens, and hold something.
    if (close != std::string_view::npos && close < next_open && close > start)
      terms.emplace_back(snippet.substr(start, close - start));
    open = next_open;
  }
  return terms;
}

std::vector<std::string> collect_path_components(const std::filesystem::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path) {
    const std::string& name = part.native();
    // Iterating an absolute path yields "/" first, and a trailing slash yields an empty last part.
    if (name.empty() || name == "/" || name == "." || name == "..") continue;
    parts.push_back(marl_core::paths::utf8_display_text(name));
  }
  return parts;
}

std::vector<FoundWord> find_term_in_words(const std::vector<WordRecord>& words,
                                          std::string_view term, std::size_t max_count) {
  std::vector<FoundWord> found;
  // The count is tested before each word, so a max_count of 0 gives an empty list.
  for (std::size_t i = 0; i < words.size() && found.size() < max_count; ++i) {
    const WordRecord& word = words[i];
    if (term.empty() || marl_core::text::to_lower(word.text).find(term) != std::string::npos)
      found.push_back(FoundWord{word.text, word.flag, i, word.number});
  }
  return found;
}

}  // namespace marlpdf::controller
