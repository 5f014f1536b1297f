#pragma once

// Small steps over texts and paths that the viewer and the result cards use.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace marlpdf::controller {

// The highlighted runs of a snippet: the texts between U+E000 and the next
// U+E001, in order, unchanged (a run never closed, or empty, gives nothing).
std::vector<std::string> snippet_highlight_terms(std::string_view snippet);

// The names of a path's parts for a breadcrumb: every normal component as
// display text; the root "/" and "." and ".." give nothing.
std::vector<std::string> collect_path_components(const std::filesystem::path& path);

// A word of a page with what travels with it.
struct WordRecord {
  std::string text;
  std::uint32_t number = 0;
  std::uint8_t flag = 0;
};

struct FoundWord {
  std::string text;
  std::uint8_t flag = 0;
  std::size_t position = 0;  // index in the word list
  std::uint32_t number = 0;
};

// At most `max_count` words whose lower-cased text contains `term` (every
// word for an empty term), in list order. Pass `term` in lower case.
std::vector<FoundWord> find_term_in_words(const std::vector<WordRecord>& words,
                                          std::string_view term, std::size_t max_count);

}  // namespace marlpdf::controller
