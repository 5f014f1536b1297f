/*
 * Finishes the last word of a text from the terms of a full-text index and returns the missing
 * letters, or nothing. suggest_completions cuts off the word being typed, reads the commonest
 * terms that begin with it and passes them through filter_completion_candidates. If words stand
 * before it, each remaining term is scored by page counts against them; otherwise
 * pick_completion_term decides from the vocabulary counts alone. restore_completion_case then
 * strips the typed letters from the winner. The typed word may itself compete, and if it wins
 * nothing is suggested.
 */
#include "query/completions.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "query/parse.h"
#include "text/unicode.h"

namespace marl_core::query {
namespace {

// Score added for each page on which the term directly follows the last typed word; two such pages
// add 6.
constexpr double kAdjacencyWeight = 3.0;

// Lower-case only, as the lookup compares exactly. The array size must match the list: a surplus
// entry does not compile, and a shortage leaves empty views at the end. Words under three letters
// need no entry: suggest_completions reads terms at least two letters longer than the prefix, and
// the prefix itself is kept before this list is consulted.
constexpr std::array<std::string_view, 110> kStopWords = {
    "about", "above", "after", "again", "against", "all", "also", "and", "any", "are", "because",
    "been", "before", "being", "below", "between", "both", "but", "can", "could", "does", "doing",
    "down", "during", "each", "either", "else", "even", "every", "few", "for", "from", "further",
    "had", "has", "have", "having", "her", "here", "hers", "him", "his", "how", "however", "into",
    "its", "itself", "just", "may", "might", "more", "most", "much", "must", "neither", "not", "now",
    "off", "once", "only", "other", "our", "ours", "out", "over", "own", "same", "shall", "she",
    "should", "some", "such", "than", "that", "the", "their", "them", "then", "there", "therefore",
    "these", "they", "this", "those", "through", "thus", "too", "under", "until", "upon", "very",
    "was", "were", "what", "when", "where", "whether", "which", "while", "who", "whom", "why", "will",
    "with", "within", "without", "would", "yet", "you", "your"};

bool ascii_alnum_only(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return text::is_ascii_alnum(static_cast<unsigned char>(c)); });
}

db::DbResult<std::int64_t> count_pages(db::Connection& conn, const std::string& match) {
  auto stmt = conn.prepare_cached("SELECT count(*) FROM pages_fts WHERE pages_fts MATCH ?1");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind_all(match); !b) return std::unexpected(b.error());
  return db::single_int64(*stmt);
}

}  // namespace

bool is_completion_stop_word(std::string_view word) {
  return std::find(kStopWords.begin(), kStopWords.end(), word) != kStopWords.end();
}

// A term used once per page scores 0 however common it is. 120 pages with 900 uses give 120 * ln
// 7.5, about 242; 80 pages with 200 uses give 80 * ln 2.5, about 73.
std::optional<CompletionCandidate> pick_completion_term(const std::vector<CompletionCandidate>& candidates) {
  std::optional<CompletionCandidate> best;
  double best_score = 0;
  for (const auto& c : candidates) {
    const double score = c.doc > 0 ? static_cast<double>(c.doc) * std::log(static_cast<double>(c.cnt) / static_cast<double>(c.doc)) : 0.0;
    // The first candidate is taken even at score 0, so a list of terms used once per page still
    // yields a result.
    if (!best || score > best_score) {
      best = c;
      best_score = score;
    }
  }
  return best;
}

std::vector<CompletionCandidate> filter_completion_candidates(
    const std::vector<CompletionCandidate>& candidates, std::string_view prefix,
    const std::vector<std::vector<std::string>>& previous) {
  std::vector<CompletionCandidate> out;
  for (const auto& c : candidates) {
    // Must come before the exception for the typed word, because the scoring against earlier words
    // divides by doc without a check of its own.
    if (c.doc <= 0) continue;
    // The typed word stays in even as a stop word or a repeat, so that a word that is already
    // complete can win and suppress the suggestion.
    if (c.term == prefix) {
      out.push_back(c);
      continue;
    }
    if (!ascii_alnum_only(c.term) || is_completion_stop_word(c.term)) continue;
    const bool typed = std::any_of(previous.begin(), previous.end(), [&](const auto& word) {
      return std::find(word.begin(), word.end(), c.term) != word.end();
    });
    if (typed) continue;
    out.push_back(c);
  }
  return out;
}

std::string restore_completion_case(std::string_view term, std::string_view prefix, std::string_view typed) {
  // min keeps substr from throwing when the term is shorter than the prefix; the rest is then
  // empty.
  std::string rest(term.substr(std::min(prefix.size(), term.size())));
  const bool any_upper = std::any_of(typed.begin(), typed.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  const bool any_lower = std::any_of(typed.begin(), typed.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  // Digits count neither way, so X9 turns the rest of x9abc into ABC. A single typed capital
  // counts as all capitals.
  if (any_upper && !any_lower) {
    for (char& c : rest) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
  }
  return rest;
}

// Each word becomes one quoted phrase, so the tokens of a split word must stand side by side: wi
// and fi give "wi fi".
std::vector<std::string> format_completion_terms(const std::vector<std::vector<std::string>>& words) {
  std::vector<std::string> out;
  for (const auto& w : words) {
    std::string joined;
    for (const auto& t : w) {
      if (!joined.empty()) joined += ' ';
      joined += t;
    }
    out.push_back("\"" + joined + "\"");
  }
  return out;
}

db::DbResult<std::optional<std::string>> suggest_completions(db::Connection& conn, std::string_view text) {
  using Out = std::optional<std::string>;
  if (text.empty()) return Out{};
  // Last character white space: nothing is being typed.
  std::size_t last_space_end = 0;  // byte after the last white-space character
  bool last_is_space = false;
  std::size_t pos = 0;
  // Walked forward by code point, since a white-space character may take several bytes.
  while (pos < text.size()) {
    std::size_t len = 1;
    const char32_t ch = text::decode_at(text, pos, len);
    last_is_space = text::is_white_space(ch);
    if (last_is_space) last_space_end = pos + len;
    pos += len;
  }
  if (last_is_space) return Out{};
  const std::string_view word = text.substr(last_space_end);
  // With ASCII letters and digits only, bytes equal characters, and raising the last byte by one
  // further down cannot overflow.
  if (word.empty() || !ascii_alnum_only(word)) return Out{};

  std::vector<std::vector<std::string>> previous;
  if (last_space_end > 0) {
    for (auto& w : split_query_words(text.substr(0, last_space_end))) {
      std::vector<std::string> lowered;
      for (auto& t : w) lowered.push_back(text::to_lower(t));
      previous.push_back(std::move(lowered));
    }
  }
  if (word.size() == 1 && previous.empty()) return Out{};

  std::string prefix(word);
  for (char& c : prefix) c = text::ascii_lower(c);
  std::string upper = prefix;
  // Exclusive upper bound of the range of terms with this prefix: for mosf it is mosg, and a final
  // z becomes the next byte, {.
  upper.back() = static_cast<char>(upper.back() + 1);

  std::vector<CompletionCandidate> candidates;
  {  // the vocabulary statement goes back to the cache before the counts run
  // A term must add at least two characters: for mosfe the minimum is 7, which shuts out mosfet
  // and admits mosfets. From three typed letters on, the typed word itself is read too. The limit
  // applies before the filter, so stop words use up places.
  auto stmt = conn.prepare_cached(
      "SELECT term, doc, cnt FROM pages_vocab\n"
      "WHERE term >= ?1 AND term < ?2 AND (length(term) >= ?3 OR term = ?5)\n"
      "ORDER BY doc DESC LIMIT ?4");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind_all(prefix, upper, static_cast<std::int64_t>(prefix.size() + 2),
                              std::int64_t{kCompletionCandidates}, prefix.size() >= 3 ? prefix : std::string());
      !b) {
    return std::unexpected(b.error());
  }
  auto read = stmt->for_each_row<std::string, std::int64_t, std::int64_t>(
      [&](std::string term, std::int64_t doc, std::int64_t cnt) {
        candidates.push_back({std::move(term), doc, cnt});
      });
  if (!read) return std::unexpected(read.error());
  }

  const auto kept = filter_completion_candidates(candidates, prefix, previous);
  std::optional<CompletionCandidate> chosen;
  if (!previous.empty()) {
    std::string context;
    for (const auto& t : format_completion_terms(previous)) {
      if (!context.empty()) context += " AND ";
      context += t;
    }
    const std::string& last_token = previous.back().empty() ? std::string() : previous.back().back();
    double best = 0;
    for (const auto& c : kept) {
      auto o = count_pages(conn, context + " AND \"" + c.term + "\"");
      if (!o) return std::unexpected(o.error());
      // No page holds the term together with the earlier words, so the phrase count below would be
      // 0 as well.
      if (*o == 0) continue;
      auto t = count_pages(conn, context + " AND \"" + last_token + " " + c.term + "\"");
      if (!t) return std::unexpected(t.error());
      // The first part is the shared pages times their share of the term's pages. A term on 10
      // pages, 4 shared and 1 adjacent, gets 16 / 10 + 3 = 4.6; one on 4 pages, all shared and
      // none adjacent, gets 4.
      const double score =
          static_cast<double>(*o * *o) / static_cast<double>(c.doc) + kAdjacencyWeight * static_cast<double>(*t);
      // On a tie the earlier candidate stays, which is the one on at least as many pages, as the
      // query sorts by doc.
      if (!chosen || score > best) {
        chosen = c;
        best = score;
      }
    }
  } else {
    chosen = pick_completion_term(kept);
  }
  if (!chosen || chosen->term == prefix) return Out{};
  return Out(restore_completion_case(chosen->term, prefix, word));
}

}  // namespace marl_core::query
