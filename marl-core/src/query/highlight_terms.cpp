#include "query/highlight_terms.h"

#include <algorithm>

#include "query/parse.h"
#include "query/term_groups.h"
#include "query/text_basics.h"
#include "text/unicode.h"
#include "units/units.h"

namespace marl_core::query {
namespace {

void add_once(std::vector<std::string>& list, std::string text) {
  if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(std::move(text));
}

// Pieces of a text: runs of word characters, split where CJK and non-CJK meet.
std::vector<std::string> word_pieces(std::string_view text) {
  std::vector<std::string> pieces;
  std::string current;
  bool current_cjk = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t len = 1;
    const char32_t ch = text::decode_at(text, pos, len);
    const bool cjk = text::is_cjk_char(ch);
    if (!cjk && !is_word_char(ch)) {
      if (!current.empty()) pieces.push_back(std::move(current));
      current.clear();
    } else {
      if (!current.empty() && cjk != current_cjk) {
        pieces.push_back(std::move(current));
        current.clear();
      }
      current_cjk = cjk;
      current.append(text.substr(pos, len));
    }
    pos += len;
  }
  if (!current.empty()) pieces.push_back(std::move(current));
  return pieces;
}

}  // namespace

void record_found_terms(const TermLocations& loc, const std::vector<QueryTermPattern>& patterns,
                        FoundTerms& found) {
  // A pattern counts as found in a text when it matched one of its words,
  // whether or not a later pattern matched the same word too ("cap" and
  // "capacitor" both mark "capacitor"; a word typed twice is two patterns).
  // The positions of a loose pattern (an expanded word of several tokens)
  // need not all stand in the same text: the match expression finds them
  // across a page's columns, and the page holds the word all the same.
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    if (first_word_of_pattern(loc, i, 0, loc.spans.size())) found.insert(patterns[i].text);
  }
}

std::vector<std::string> query_highlight_terms(std::string_view query) {
  const auto parsed = parse_query(query);
  const bool single_word = parsed.terms.size() == 1 && parsed.phrases.empty();
  const auto groups = split_term_groups(parsed, {}, {});
  std::vector<std::string> out;
  for (const auto& group : groups) {
    if (group.joined) {
      for (const auto& variant : group.texts) {
        for (auto& form : units::fold_unit_symbols(variant)) add_once(out, std::move(form));
      }
      continue;
    }
    if (group.texts.empty()) continue;
    const auto pieces = word_pieces(group.texts.front());
    for (const auto& piece : pieces) {
      if (is_cjk_text(piece)) {
        add_once(out, piece);
      } else if (text::char_count(piece) < 2 && !(pieces.size() == 1 && single_word)) {
        continue;
      } else {
        add_once(out, piece);
      }
    }
  }
  return out;
}

bool is_plain_word_query(std::string_view query) {
  const auto parsed = parse_query(query);
  if (!parsed.phrases.empty() || !parsed.exclusions.empty() || !parsed.ranges.empty() ||
      !parsed.hints.empty()) {
    return false;
  }
  const auto words = split_query_words(query);
  if (words.size() >= 2) return true;
  if (words.size() == 1 && words[0].size() >= 2) {
    return std::all_of(words[0].begin(), words[0].end(),
                       [](const std::string& t) { return is_cjk_text(t); });
  }
  return false;
}

}  // namespace marl_core::query
