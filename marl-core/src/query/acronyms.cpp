/*
 * Turns the additions made to a query into explanation chips and holds the word tables and key
 * formats they rest on. Expansion texts are folded to letter-and-digit keys, grouped within their
 * expansion and written as "also:" keys with bars between the texts; also_list_contains reads that
 * format back from dismissed keys. Kind words among the parsed terms become "facet:" chips unless
 * their key was dismissed. Nothing is stored between calls, so the key formats are the link
 * between them.
 */
#include "query/acronyms.h"

#include <algorithm>
#include <array>

#include "query/text_basics.h"
#include "text/unicode.h"

namespace marl_core::query {
namespace {

// The size is written out: adding a word without raising it does not compile, and a size above the
// word count leaves empty views that would match an empty word.
constexpr std::array<std::string_view, 28> kShortWords{
    "am", "an", "as", "at", "be", "by", "do",  "go", "he", "if", "in", "is",  "it", "map",
    "me", "my", "no", "of", "on", "or", "per", "so", "to", "up", "us", "via", "vs", "we"};

constexpr std::array<std::string_view, 110> kCommonWords{
    "about",   "above",   "after", "again",   "against", "all",     "also",    "and",       "any",
    "are",     "because", "been",  "before",  "being",   "below",   "between", "both",      "but",
    "can",     "could",   "does",  "doing",   "down",    "during",  "each",    "either",    "else",
    "even",    "every",   "few",   "for",     "from",    "further", "had",     "has",       "have",
    "having",  "her",     "here",  "hers",    "him",     "his",     "how",     "however",   "into",
    "its",     "itself",  "just",  "may",     "might",   "more",    "most",    "much",      "must",
    "neither", "not",     "now",   "off",     "once",    "only",    "other",   "our",       "ours",
    "out",     "over",    "own",   "same",    "shall",   "she",     "should",  "some",      "such",
    "than",    "that",    "the",   "their",   "them",    "then",    "there",   "therefore", "these",
    "they",    "this",    "those", "through", "thus",    "too",     "under",   "until",     "upon",
    "very",    "was",     "were",  "what",    "when",    "where",   "whether", "which",     "while",
    "who",     "whom",    "why",   "will",    "with",    "within",  "without", "would",     "yet",
    "you",     "your"};

// Lowers A to Z by adding 32 and compares the other bytes exactly, so "ESR" equals "esr" but
// accented letters differing in case stay different.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.append(sep);
    out.append(parts[i]);
  }
  return out;
}

}  // namespace

// Both tables are in lower case and compared exactly, so callers lower the word first: "the" is
// found, "THE" is not.
bool is_acronym_stop_word(std::string_view lower_ascii) {
  return std::find(kShortWords.begin(), kShortWords.end(), lower_ascii) != kShortWords.end() ||
         std::find(kCommonWords.begin(), kCommonWords.end(), lower_ascii) != kCommonWords.end();
}

// Folds first and filters second, so each character is judged in its folded form: "Op-Amp" and "op
// amp" both give "opamp".
std::string alphanumeric_fold_key(std::string_view text) {
  const std::string folded = fold_query_text(text);
  std::string out;
  out.reserve(folded.size());
  for (std::size_t pos = 0, len = 1; pos < folded.size(); pos += len) {
    const char32_t ch = text::decode_at(folded, pos, len);
    if (text::is_word_char(ch)) out.append(folded, pos, len);
  }
  return out;
}

bool also_list_contains(const std::vector<std::string>& dismissed_keys, std::string_view text) {
  for (const std::string& key : dismissed_keys) {
    if (key.size() < 5 || !std::string_view(key).starts_with("also:")) continue;
    std::string_view rest = std::string_view(key).substr(5);
    while (true) {
      const std::size_t bar = rest.find('|');
      // With no bar left, find returns npos and substr takes the whole rest, so the last piece is
      // compared before the loop ends. "also:A|B" is tried as "A", then "B".
      if (rest.substr(0, bar) == text) return true;
      if (bar == std::string_view::npos) break;
      rest.remove_prefix(bar + 1);
    }
  }
  return false;
}

// Groups start afresh for each expansion, so texts repeated in two expansions give two chips,
// while expansion_texts spans them all and keeps the first spelling met.
AlsoChips build_also_chips(const std::vector<AcronymExpansion>& expansions) {
  AlsoChips out;
  for (const AcronymExpansion& e : expansions) {
    struct Group {
      std::string fold_key;
      std::vector<std::string> texts;
    };
    std::vector<Group> groups;
    for (const AcronymVariant& v : e.items) {
      const std::string key = alphanumeric_fold_key(v.text);
      auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
        return g.fold_key == key && text::char_count(g.fold_key) == 5;
      });
      if (it != groups.end()) {
        it->texts.push_back(v.text);
      } else {
        groups.push_back(Group{key, {v.text}});
      }
      const bool seen =
          std::any_of(out.expansion_texts.begin(), out.expansion_texts.end(),
                      [&](const std::string& t) { return equal_ignoring_ascii_case(t, v.text); });
      if (!seen) out.expansion_texts.push_back(v.text);
    }
    for (const Group& g : groups) {
      // The key uses bars so that also_list_contains can split it; the slashes are for display:
      // "also:Op-Amp|op amp" is shown as "Op-Amp / op amp".
      out.chips.push_back(
          ExplanationChip{"also:" + join(g.texts, "|"), join(g.texts, " / "), "Also"});
    }
  }
  return out;
}

std::string_view kind_scope_label(std::string_view kind) {
  struct Row {
    std::string_view kind, label;
  };
  // The labels are string literals, so the returned view stays valid after the call.
  static constexpr std::array kRows{
      Row{"figure", "Figures"},
      Row{"diagram", "Diagrams"},
      Row{"drawing", "Drawings"},
      Row{"chart", "Charts"},
      Row{"image", "Images"},
      Row{"table", "Tables"},
      Row{"equation", "Equations"},
      Row{"algorithm", "Algorithms"},
      Row{"correlation", "Statistics"},
      Row{"abstract", "Abstract sections"},
      Row{"introduction", "Introduction sections"},
      Row{"methods", "Methods sections"},
      Row{"results", "Results sections"},
      Row{"discussion", "Discussion sections"},
      Row{"conclusion", "Conclusion sections"},
      Row{"references", "References sections"},
  };
  for (const Row& r : kRows) {
    if (r.kind == kind) return r.label;
  }
  return "Matching pages";
}

std::vector<ExplanationChip> build_facet_chips(const ParsedQuery& parsed,
                                               const std::vector<std::string>& dismissed_keys) {
  std::vector<std::string_view> kinds;
  for (const QueryToken& t : parsed.terms) {
    // The limit applies before dismissals are checked, so a fourth kind never moves up: for "table
    // figure plot methods" with figure dismissed, only table and chart remain.
    if (kinds.size() == 3) break;
    const auto kind = canonical_kind_word(t.text);
    if (kind && std::find(kinds.begin(), kinds.end(), *kind) == kinds.end()) {
      kinds.push_back(*kind);
    }
  }
  std::vector<ExplanationChip> chips;
  for (const std::string_view kind : kinds) {
    std::string key = "facet:" + std::string(kind);
    if (std::find(dismissed_keys.begin(), dismissed_keys.end(), key) != dismissed_keys.end()) {
      continue;
    }
    chips.push_back(
        ExplanationChip{std::move(key), std::string(kind_scope_label(kind)), "Looks for"});
  }
  return chips;
}

}  // namespace marl_core::query
