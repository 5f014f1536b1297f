/*
 * Turns a parsed query into ordered term groups and writes groups and exclusions as FTS5 text.
 * split_term_groups makes three passes, over acronym runs, then the words no run has claimed, then
 * quoted phrases, and sorts the result by query position. format_term_group and
 * build_exclusion_terms both go through append_variant, which alone decides where a prefix star
 * goes. A dismissed kind key sets a flag on its word's group and also drops the tag in
 * kind_tags_of_terms. Apart from a per-thread call counter, no state is kept between calls.
 */
#include "query/term_groups.h"

#include <algorithm>

#include "query/text_basics.h"
#include "text/unicode.h"
#include "units/units.h"

namespace marl_core::query {
namespace {

// Carries the sort key beside the group, since a TermGroup does not know where in the query it
// came from.
struct Positioned {
  std::size_t position;
  TermGroup group;
};

bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// "v", "vs" or "versus" once trailing full stops are gone (ASCII case ignored).
bool is_versus_word(std::string_view word) {
  while (!word.empty() && word.back() == '.') word.remove_suffix(1);
  std::string lower(word);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  // "VS." arrives here as "vs"; a word made only of full stops is empty by now and matches
  // nothing.
  return lower == "v" || lower == "vs" || lower == "versus";
}

// The tokens of a written form, cut at spaces and each piece tokenized.
std::vector<std::string> form_tokens(std::string_view form) {
  std::vector<std::string> tokens;
  std::size_t start = 0;
  // For "5 V" the pieces are [0,1) and [2,3); start then becomes 4, past the size of 3, and the
  // loop ends.
  while (start <= form.size()) {
    std::size_t space = form.find(' ', start);
    if (space == std::string_view::npos) space = form.size();
    for (std::string& t : tokenize_query_text(form.substr(start, space - start))) {
      tokens.push_back(std::move(t));
    }
    start = space + 1;
  }
  return tokens;
}

bool phrase_starts_within(const ParsedQuery& parsed, std::size_t from, std::size_t to) {
  for (const QueryPhrase& p : parsed.phrases) {
    if (p.start >= from && p.start <= to) return true;
  }
  return false;
}

// One pair of quotes around the tokens makes an FTS5 phrase, and a star after the closing quote
// makes only its last token a prefix. That token's length therefore decides, in characters and not
// bytes: "μm" is two characters in three bytes, so it gets a star under AllWords but not under
// AnyWord. The other modes add none.
void append_variant(std::string& out, const std::vector<std::string>& tokens, bool star_allowed,
                    MatchMode mode) {
  out.push_back('"');
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out.append(tokens[i]);
  }
  out.push_back('"');
  if (!star_allowed || tokens.empty() || is_cjk_text(tokens.back())) return;
  const std::size_t chars = text::char_count(tokens.back());
  if ((mode == MatchMode::AllWords && chars >= 2) || (mode == MatchMode::AnyWord && chars >= 3)) {
    out.push_back('*');
  }
}

std::string facet_key(std::string_view kind) {
  std::string key = "facet:";
  key.append(kind);
  return key;
}

thread_local std::uint64_t split_calls = 0;

}  // namespace

std::uint64_t split_term_groups_calls() { return split_calls; }

bool is_quantity_word(std::string_view word) {
  return units::unit_spelling_variants(word).has_value();
}

std::vector<TermGroup> split_term_groups(const ParsedQuery& parsed,
                                         const std::vector<AcronymExpansion>& expansions,
                                         const std::vector<std::string>& dismissed_keys) {
  ++split_calls;
  const std::vector<QueryToken>& terms = parsed.terms;
  // Marks the words taken by an acronym run, so that no word lands in two groups and the earlier
  // expansion in the list wins an overlap.
  std::vector<bool> used(terms.size(), false);
  std::vector<Positioned> groups;
  groups.reserve(terms.size() + parsed.phrases.size());

  for (const AcronymExpansion& e : expansions) {
    if (e.term_count == 0 || e.items.empty()) continue;
    // The first test must come first: it keeps the subtraction in the second from wrapping below
    // zero.
    if (e.first_term > terms.size() || e.term_count > terms.size() - e.first_term) continue;
    const std::size_t first = e.first_term;
    const std::size_t last = e.first_term + e.term_count - 1;
    // A phrase that opens between the first and last word breaks the run, because the words are
    // not neighbours in the query: analog "x" digital stays three groups.
    bool skip = phrase_starts_within(parsed, terms[first].start, terms[last].start);
    for (std::size_t i = first; i <= last && !skip; ++i) {
      skip = used[i] || is_quantity_word(terms[i].text);
    }
    if (skip) continue;
    TermGroup g;
    std::vector<std::string> run_tokens;
    std::string run_text;
    for (std::size_t i = first; i <= last; ++i) {
      for (std::string& t : tokenize_query_text(terms[i].text)) run_tokens.push_back(std::move(t));
      if (i > first) run_text.push_back(' ');
      run_text.append(terms[i].text);
      used[i] = true;
    }
    g.variants.push_back(std::move(run_tokens));
    g.texts.push_back(std::move(run_text));
    for (const AcronymVariant& item : e.items) {
      std::vector<std::string> tokens = tokenize_query_text(item.text);
      // The comparison keeps case, so "esr" and "ESR" both stay. An item without tokens, such as
      // "!!", still adds a text but no variant, so the two lists cannot be paired by index.
      if (!tokens.empty() &&
          std::find(g.variants.begin(), g.variants.end(), tokens) == g.variants.end()) {
        g.variants.push_back(std::move(tokens));
      }
      if (!contains(g.texts, item.text)) g.texts.push_back(item.text);
    }
    g.is_phrase = e.term_count > 1;
    g.exact = true;
    g.joined = false;
    groups.push_back({terms[first].start, std::move(g)});
  }

  // Words and phrases count together: "a vs b" has three and loses "vs", while "a versus" has two
  // and keeps both.
  const bool versus_dropped = terms.size() + parsed.phrases.size() > 2;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (used[i]) continue;
    const QueryToken& word = terms[i];
    if (versus_dropped && is_versus_word(word.text)) continue;
    TermGroup g;
    if (auto forms = units::unit_spelling_variants(word.text)) {
      for (const std::string& form : *forms) g.variants.push_back(form_tokens(form));
      g.texts = std::move(*forms);
      g.exact = true;
      g.joined = false;
    } else {
      g.variants.push_back(tokenize_query_text(word.text));
      g.texts.push_back(word.text);
      if (const auto kind = canonical_kind_word(word.text)) {
        g.facet_dismissed = contains(dismissed_keys, facet_key(*kind));
      }
    }
    groups.push_back({word.start, std::move(g)});
  }

  for (const QueryPhrase& p : parsed.phrases) {
    TermGroup g;
    g.variants.push_back(tokenize_query_text(p.text));
    g.texts.push_back(p.text);
    g.is_phrase = true;
    g.open_phrase = !p.closed;
    g.exact = true;
    groups.push_back({p.start, std::move(g)});
  }

  // The passes append by sort of group, not by place, so query order is restored here; an acronym
  // run stands where its first word stood.
  std::stable_sort(groups.begin(), groups.end(), [](const Positioned& a, const Positioned& b) {
    return a.position < b.position;
  });
  std::vector<TermGroup> out;
  out.reserve(groups.size());
  for (Positioned& p : groups) out.push_back(std::move(p.group));
  return out;
}

std::string format_term_group(const TermGroup& group, MatchMode mode) {
  const bool star_allowed = !group.is_phrase || group.open_phrase;
  std::string out;
  if (group.variants.size() == 1) {
    append_variant(out, group.variants.front(), star_allowed, mode);
    return out;
  }
  // AND binds tighter than OR in FTS5, so without the brackets a group joined to others by AND
  // would fall apart into separate alternatives.
  out.push_back('(');
  for (std::size_t i = 0; i < group.variants.size(); ++i) {
    if (i > 0) out.append(" OR ");
    append_variant(out, group.variants[i], star_allowed, mode);
  }
  out.push_back(')');
  return out;
}

// The words are joined by OR without outer brackets, so whoever puts the result after NOT has to
// add them.
std::optional<std::string> build_exclusion_terms(const std::vector<QueryToken>& exclusions,
                                                 MatchMode mode) {
  std::string out;
  for (const QueryToken& word : exclusions) {
    // The parser never yields a word without tokens; a hand-made list might,
    // and an empty phrase would only weaken the NOT part.
    const std::vector<std::string> tokens = tokenize_query_text(word.text);
    if (tokens.empty()) continue;
    if (!out.empty()) out.append(" OR ");
    append_variant(out, tokens, true, mode);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::vector<std::string> kind_tags_of_terms(const std::vector<QueryToken>& terms,
                                            const std::vector<std::string>& dismissed_keys) {
  std::vector<std::string> kept;
  for (const QueryToken& t : terms) {
    // The limit counts dismissed kinds too: with "figure" dismissed, "table figure chart diagram"
    // gives table and chart, and diagram does not move up.
    if (kept.size() == 3) break;
    if (const auto kind = canonical_kind_word(t.text); kind && !contains(kept, *kind)) {
      kept.emplace_back(*kind);
    }
  }
  std::vector<std::string> tags;
  for (std::string& k : kept) {
    if (!contains(dismissed_keys, facet_key(k))) tags.push_back(std::move(k));
  }
  return tags;
}

}  // namespace marl_core::query
