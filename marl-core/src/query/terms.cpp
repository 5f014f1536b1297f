#include "query/terms.h"

namespace marl_core::query {
namespace {

bool matches(const std::string& word, const std::vector<TermAlternative>& alternatives) {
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
  out.words.reserve(n);
  for (const ByteSpan& s : out.spans) {
    const std::string_view word = text.substr(s.start, s.end - s.start);
    // ASCII words (most of them) are folded in one pass.
    std::string folded(word);
    bool ascii = true;
    for (char& c : folded) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        ascii = false;
        break;
      }
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    out.words.push_back(ascii ? std::move(folded) : fold_query_text(word));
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
          all = matches(out.words[start + k], p.tokens[k]);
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
          if (matches(out.words[w], position)) {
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
