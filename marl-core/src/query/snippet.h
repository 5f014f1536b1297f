#pragma once

// Snippets: a short window of a page text around the query's words, the
// matched words between the highlight markers U+E000 and U+E001 and "…"
// where the window cuts the text. Pure functions; never fail.
//
// Snippets escape nothing: they carry markers, and whoever turns them into
// styled text escapes it (see snippet_to_html).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "query/terms.h"
#include "query/text_basics.h"

namespace marl_core::query {

// A token sequence for exact-case matching.
struct TokenSequence {
  std::vector<std::string> tokens;  // as typed, case kept
  bool last_is_prefix = false;
};

// The alternative forms of one query word or phrase.
struct SequenceGroup {
  std::vector<TokenSequence> sequences;
  bool joined = false;  // a match of several words is one highlighted run
};

// The window around the best run of hits, or nothing when no word is a hit
// and no value span holds a whole word. `locations` is taken by value: value
// spans change its flags.
std::optional<std::string> best_snippet_window(std::string_view text, TermLocations locations,
                                               const std::vector<QueryTermPattern>& patterns,
                                               const std::vector<ByteSpan>& value_spans,
                                               std::string_view heading);

// Removes markers, locates the patterns and picks the window. The value spans
// are used only when the text held no marker.
std::optional<std::string> snippet_for_text(std::string_view text,
                                            const std::vector<QueryTermPattern>& patterns,
                                            const std::vector<ByteSpan>& value_spans,
                                            std::string_view heading);

// The summed weights of the distinct patterns shown in words [first, end);
// a pattern first seen inside the heading range counts half.
float score_snippet_window(const std::vector<QueryTermPattern>& patterns,
                           const TermLocations& locations,
                           std::optional<ByteSpan> heading_range, std::size_t first,
                           std::size_t end);

// Appends a gap with each run of white space collapsed to one space.
void snippet_gap_text(std::string& out, std::string_view gap);

// Markup, stray ellipses, table bars, heading hashes and counting-number runs
// removed.
std::string tidy_snippet_text(std::string_view snippet);

// The snippet as a hit carries it.
inline std::string compose_hit_snippet(std::string_view window) { return tidy_snippet_text(window); }

// At most 140 characters around the first highlighted run.
std::string truncate_snippet(std::string_view text);

// The whole text with every exact-case match of the groups marked.
std::string mark_exact_sequences(std::string_view text, const std::vector<SequenceGroup>& groups);

bool contains_token_sequence(const std::vector<std::string_view>& words,
                             const TokenSequence& sequence);

// The words of a text as the index cuts them (index_word_spans), case and
// accents kept.
std::vector<std::string_view> token_slices(std::string_view text);

// Appends the text without its U+200B characters.
void append_skipping_zwsp(std::string& out, std::string_view text);

// A snippet as HTML: "<", ">" and "&" escaped, runs in <b>…</b>.
std::string snippet_to_html(std::string_view snippet);

}  // namespace marl_core::query
