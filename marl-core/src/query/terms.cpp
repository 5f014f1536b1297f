#include "query/terms.h"

namespace marl_core::query {
namespace {

bool matches(std::string_view word, const std::vector<TermAlternative>& alternatives) {
  for (const TermAlternative& a : alternatives) {
    if (a.prefix ? word.starts_with(a.text) : word == a.text) return true;
  }
  return false;
}

}  // namespace

TermLocations locate_query_terms(std::string_view text,
                                 const std::vector<QueryTermPattern>& patterns) {
  TermLocations out;
  out.spans = query_word_spans(text);
  const std::size_t n = out.spans.size();
  out.folded_spans.reserve(n);
  out.folded.reserve(text.size());
  for (const ByteSpan& s : out.spans) {
    const std::string_view word = text.substr(s.start, s.end - s.start);
    const std::size_t start = out.folded.size();
    // ASCII words (most of them) are folded in one pass.
    bool ascii = true;
    for (const char c : word) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        ascii = false;
        break;
      }
      out.folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c);
    }
    if (!ascii) {
      out.folded.resize(start);
      out.folded += fold_query_text(word);
    }
    out.folded_spans.push_back({start, out.folded.size()});
  }
  out.is_hit.assign(n, false);
  out.joined.assign(n, false);
  out.pattern_of.assign(n, std::nullopt);

  for (std::size_t i = 0; i < patterns.size(); ++i) {
    const QueryTermPattern& p = patterns[i];
    const std::size_t len = p.tokens.size();
    if (len == 0) continue;
    if (p.in_sequence) {
      if (len > n) continue;
      for (std::size_t start = 0; start + len <= n; ++start) {
        bool all = true;
        for (std::size_t k = 0; k < len && all; ++k)
          all = matches(out.word(start + k), p.tokens[k]);
        if (!all) continue;
        for (std::size_t k = 0; k < len; ++k) {
          out.is_hit[start + k] = true;
          out.pattern_of[start + k] = i;
          if (p.exact && len > 1 && k + 1 < len) out.joined[start + k] = true;
        }
      }
    } else {
      for (std::size_t w = 0; w < n; ++w) {
        for (const auto& position : p.tokens) {
          if (matches(out.word(w), position)) {
            out.is_hit[w] = true;
            out.pattern_of[w] = i;
            break;
          }
        }
      }
    }
  }
  return out;
}

}  // namespace marl_core::query
