#pragma once

// Query terms as page text is searched for them: each term a sequence of
// positions, each position satisfied by any of its alternatives (folded
// tokens, optionally matching as a prefix). Used to find and highlight the
// query words in snippets and page text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "query/text_basics.h"

namespace marl_core::query {

struct TermAlternative {
  std::string text;     // a token folded by fold_query_text
  bool prefix = false;  // matches any word that begins with `text`
  friend bool operator==(const TermAlternative&, const TermAlternative&) = default;
};

struct QueryTermPattern {
  std::vector<std::vector<TermAlternative>> tokens;  // positions
  std::string text;                                  // display text of the term group
  float weight = 1.0f;
  bool in_sequence = true;  // positions must match consecutive words
  bool exact = false;       // one match is highlighted as one run
  // One match is highlighted as one run too: an ordinary word of several
  // tokens (a CJK word is one token per character) reads as the word it is.
  bool joined = false;
};

struct TermLocations {
  std::vector<ByteSpan> spans;  // the words of the text (index_word_spans)
  std::string folded;           // the words folded, one after another
  std::vector<ByteSpan> folded_spans;  // each word's place in `folded`
  std::vector<bool> is_hit;
  std::vector<bool>
      joined;  // the word and the next belong to one match of an exact or joined pattern
  // The last pattern that matched the word. A word several patterns match
  // shows them all: what a text or a window holds is read from
  // `pattern_words` (first_word_of_pattern, same_patterns_cover), never
  // from this.
  std::vector<std::optional<std::size_t>> pattern_of;
  // One per pattern: the words a match of the pattern covers, in order.
  std::vector<std::vector<std::size_t>> pattern_words;

  // Word i folded.
  std::string_view word(std::size_t i) const {
    return std::string_view(folded).substr(folded_spans[i].start, folded_spans[i].end - folded_spans[i].start);
  }
};

// Never fails; later patterns overwrite `pattern_of` of earlier ones.
TermLocations locate_query_terms(std::string_view text,
                                 const std::vector<QueryTermPattern>& patterns);

// The first word from `first` up to `end` (exclusive) that a match of
// pattern `pattern` covers, if any: whether the text, or a window of it,
// holds the pattern, whatever other patterns cover the same words.
std::optional<std::size_t> first_word_of_pattern(const TermLocations& locations,
                                                 std::size_t pattern, std::size_t first,
                                                 std::size_t end);

// Whether the matches of the same patterns cover both words: the second
// word then continues what the first shows ("capacitor" and the "cap"
// after it differ, as the first shows capacitor and cap, the second cap).
bool same_patterns_cover(const TermLocations& locations, std::size_t a, std::size_t b);

}  // namespace marl_core::query
