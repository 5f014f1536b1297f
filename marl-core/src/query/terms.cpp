/*
 * Finds where query patterns match the words of a text and answers questions about those matches.
 * locate_query_terms cuts the text into words, folds them into one buffer, then runs the patterns
 * over the folded words in order, filling per-word flags and a per-pattern list of covered words.
 * The two lookups at the end read just those lists, which are kept ascending so that a binary
 * search works. Word numbers, not byte offsets, tie the arrays together.
 */
#include "query/terms.h"

#include <algorithm>
#include <bitset>

namespace marl_core::query {
namespace {

bool matches(std::string_view word, const std::vector<TermAlternative>& alternatives) {
  for (const TermAlternative& a : alternatives) {
    if (a.prefix ? word.starts_with(a.text) : word == a.text) return true;
  }
  return false;
}

// The bytes a word can begin with to match one of the alternatives: most
// words of a page are turned away by their first byte.
std::bitset<256> first_bytes(const std::vector<TermAlternative>& alternatives) {
  // The set may let through a word that fails later, but must not turn away one that matches()
  // accepts. An empty text without prefix adds no byte: it equals only an empty word, and the
  // caller lets empty words past this filter.
  std::bitset<256> out;
  for (const TermAlternative& a : alternatives) {
    if (a.text.empty()) {
      if (a.prefix) out.set();  // an empty prefix matches every word
      continue;
    }
    out.set(static_cast<unsigned char>(a.text.front()));
  }
  return out;
}

}  // namespace

TermLocations locate_query_terms(std::string_view text,
                                 const std::vector<QueryTermPattern>& patterns) {
  TermLocations out;
  // The patterns hold the tokens the index holds, so the text is cut into
  // words where the index cuts it, whether or not it carries the index's
  // separators.
  out.spans = index_word_spans(text);
  const std::size_t n = out.spans.size();
  out.folded_spans.reserve(n);
  out.folded.reserve(text.size());
  for (const ByteSpan& s : out.spans) {
    const std::string_view word = text.substr(s.start, s.end - s.start);
    const std::size_t start = out.folded.size();
    // ASCII words (most of them) are folded in one pass.
    out.folded.resize(start + word.size());
    char* folded = out.folded.data() + start;
    bool ascii = true;
    for (std::size_t i = 0; i < word.size(); ++i) {
      const char c = word[i];
      if (static_cast<unsigned char>(c) >= 0x80) {
        ascii = false;
        break;
      }
      folded[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
    }
    if (!ascii) {
      out.folded.resize(start);
      out.folded += fold_query_text(word);
    }
    // Offsets rather than views, as `folded` may move when it grows.
    out.folded_spans.push_back({start, out.folded.size()});
  }
  out.is_hit.assign(n, false);
  out.joined.assign(n, false);
  out.pattern_of.assign(n, std::nullopt);
  out.pattern_words.assign(patterns.size(), {});

  for (std::size_t i = 0; i < patterns.size(); ++i) {
    const QueryTermPattern& p = patterns[i];
    const std::size_t len = p.tokens.size();
    // A pattern without positions matches nothing and keeps its empty list, so pattern numbers
    // still line up.
    if (len == 0) continue;
    if (p.in_sequence) {
      if (len > n) continue;
      const std::bitset<256> first = first_bytes(p.tokens.front());
      for (std::size_t start = 0; start + len <= n; ++start) {
        const std::string_view head = out.word(start);
        if (!head.empty() && !first.test(static_cast<unsigned char>(head.front()))) continue;
        bool all = true;
        for (std::size_t k = 0; k < len && all; ++k)
          all = matches(out.word(start + k), p.tokens[k]);
        if (!all) continue;
        auto& covered = out.pattern_words[i];
        for (std::size_t k = 0; k < len; ++k) {
          // Matches can overlap: "a a" on the words a, a, a matches at 0 and at 1. Skipping what
          // is already covered gives 0, 1, 2, without repeats and ascending.
          if (covered.empty() || covered.back() < start + k) covered.push_back(start + k);
          out.is_hit[start + k] = true;
          out.pattern_of[start + k] = i;
          // The last word of a match gets no flag from it, as the flag links a word to the next
          // one.
          if ((p.exact || p.joined) && len > 1 && k + 1 < len) out.joined[start + k] = true;
        }
      }
    } else {
      for (std::size_t w = 0; w < n; ++w) {
        for (const auto& position : p.tokens) {
          if (matches(out.word(w), position)) {
            out.pattern_words[i].push_back(w);
            out.is_hit[w] = true;
            out.pattern_of[w] = i;
            // A word that satisfies two positions is still listed once.
            break;
          }
        }
      }
    }
  }
  return out;
}

std::optional<std::size_t> first_word_of_pattern(const TermLocations& loc, std::size_t pattern,
                                                 std::size_t first, std::size_t end) {
  if (pattern >= loc.pattern_words.size()) return std::nullopt;
  const auto& words = loc.pattern_words[pattern];
  // With covered words 0, 1, 3, 4, a window from 2 to 4 gives 3, and one from 2 to 3 gives
  // nothing.
  const auto it = std::lower_bound(words.begin(), words.end(), first);
  if (it == words.end() || *it >= end) return std::nullopt;
  return *it;
}

bool same_patterns_cover(const TermLocations& loc, std::size_t a, std::size_t b) {
  for (std::size_t p = 0; p < loc.pattern_words.size(); ++p) {
    if (first_word_of_pattern(loc, p, a, a + 1).has_value() !=
        first_word_of_pattern(loc, p, b, b + 1).has_value())
      return false;
  }
  return true;
}

}  // namespace marl_core::query
