/*
 * Builds a full-text MATCH expression in which plain tokens become OR lists of similarly spelled
 * vocabulary terms, then ranks the pages it finds. For each token, SQL narrows the vocabulary by
 * leading character and length, and an edit distance computed here makes the final choice. The
 * expression and the term patterns used for counting and ranking are built side by side and must
 * describe the same terms. Database errors travel up as errors, while a query that cannot be
 * expanded ends as an empty result.
 */
#include "query/vocabulary.h"

#include <fmt/format.h>

#include <algorithm>

#include "query/term_groups.h"
#include "query/text_basics.h"
#include "text/unicode.h"

namespace marl_core::query {
namespace {

// Counted in characters, not bytes. Shorter tokens enter the expression unchanged; one edit in a
// three-letter word would already alter a third of it.
constexpr std::size_t kShortestExpanded = 4;

// Decodes to code points so that lengths and edits count characters: replacing one Cyrillic letter
// is one edit, not two byte edits. The loop relies on decode_at leaving `len` above zero.
std::u32string to_chars(std::string_view text) {
  std::u32string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t len = 1;
    out.push_back(text::decode_at(text, pos, len));
    pos += len;
  }
  return out;
}

std::string char_text(char32_t c) {
  std::string s;
  text::append_utf8(s, c);
  return s;
}

}  // namespace

// Fills the edit-distance table row by row over `a`, keeping just three rows, so memory grows with
// `b` alone.
std::size_t osa_distance(std::u32string_view a, std::u32string_view b) {
  const std::size_t m = b.size();
  std::vector<std::size_t> prev2(m + 1), prev(m + 1), cur(m + 1);
  // Row 0: building the first j characters of `b` from nothing takes j insertions. If `a` is
  // empty, this row is already the answer.
  for (std::size_t j = 0; j <= m; ++j) prev[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
      // Two adjacent characters swapped cost one edit. For "form" and "from" at i = 3, j = 3, the
      // pairs "or" and "ro" cross, giving prev2[1] + 1 = 1 instead of two substitutions.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        cur[j] = std::min(cur[j], prev2[j - 2] + 1);
      }
    }
    // Rotates the rows: prev becomes prev2, cur becomes prev, and the oldest row is reused as
    // scratch. The order of the swaps matters, and it leaves the finished row in `prev`, which is
    // why the result is read from there.
    std::swap(prev2, prev);
    std::swap(prev, cur);
  }
  return prev[m];
}

db::DbResult<std::vector<VocabCandidate>> expand_vocab_token(db::Connection& conn,
                                                             std::string_view token) {
  const std::string folded = fold_query_text(token);
  const std::u32string chars = to_chars(folded);
  const std::size_t n = chars.size();
  // Tokens under 8 characters allow one edit, longer ones two. Seven characters thus search
  // lengths 6 to 8, and eight characters 6 to 10.
  const std::size_t d = n < 8 ? 1 : 2;
  const std::int64_t low = static_cast<std::int64_t>(n > d ? n - d : 0);
  const std::int64_t high = static_cast<std::int64_t>(n + d);

  std::vector<char32_t> firsts;
  // Scanning under the first two characters still reaches terms whose first letter was dropped or
  // swapped: "form" looks under "f" and "o", so "orm" and "ofrm" are seen. Terms starting with any
  // other character are not considered. A repeated character is taken once, or its terms would be
  // listed twice.
  for (std::size_t i = 0; i < std::min<std::size_t>(2, n); ++i) {
    if (std::find(firsts.begin(), firsts.end(), chars[i]) == firsts.end()) firsts.push_back(chars[i]);
  }
  std::vector<VocabCandidate> candidates;
  for (char32_t c : firsts) {
    char32_t next = c + 1;
    // The range from c up to c + 1 selects terms starting with c, since UTF-8 sorts bytewise in
    // code point order. After U+D7FF come surrogates, which UTF-8 cannot encode, and nothing
    // follows U+10FFFF, so these two go without an upper bound.
    const bool has_next = c != 0xD7FF && c != 0x10FFFF;
    db::DbResult<db::Statement> stmt =
        has_next ? conn.prepare("SELECT term, doc FROM pages_vocab\n"
                                "WHERE term >= ?1 AND term < ?2 AND length(term) BETWEEN ?3 AND ?4")
                 : conn.prepare("SELECT term, doc FROM pages_vocab\n"
                                "WHERE term >= ?1 AND length(term) BETWEEN ?2 AND ?3");
    if (!stmt) return std::unexpected(stmt.error());
    db::DbStatus bound = has_next ? stmt->bind_all(char_text(c), char_text(next), low, high)
                                  : stmt->bind_all(char_text(c), low, high);
    if (!bound) return std::unexpected(bound.error());
    auto read =
        stmt->for_each_row<std::string, std::int64_t>([&](std::string term, std::int64_t doc) {
          // The token's own spelling is never a candidate; a token with no near neighbours
          // therefore returns an empty list.
          if (term == folded) return;
          const auto tchars = to_chars(term);
          // The distance is at least the difference in length, so this skips the table for
          // hopeless terms. Subtracting the smaller from the larger avoids unsigned wraparound.
          const std::size_t diff = tchars.size() > n ? tchars.size() - n : n - tchars.size();
          if (diff > d) return;
          const std::size_t dist = osa_distance(chars, tchars);
          if (dist <= d) candidates.push_back(VocabCandidate{dist, doc, std::move(term)});
        });
    if (!read) return std::unexpected(read.error());
  }
  // Nearest spelling first, then the higher doc value. The cut to the maximum must follow this
  // sort, or better candidates could be lost.
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.doc > b.doc;
  });
  if (candidates.size() > kMaxExpansionCandidates) candidates.resize(kMaxExpansionCandidates);
  return candidates;
}

db::DbResult<std::optional<ExpandedQuery>> build_expanded_query(db::Connection& conn,
                                                                const SearchRequest& request,
                                                                const ParsedSearch& search,
                                                                const KindTags& tags) {
  const ParsedQuery& parsed = search.parsed;
  const std::vector<TermGroup>& groups = search.groups;
  // Queries with ranges or without term groups have no expanded form; that is an empty optional,
  // not an error.
  if (!parsed.ranges.empty()) return std::optional<ExpandedQuery>{};
  if (groups.empty()) return std::optional<ExpandedQuery>{};
  ExpandedQuery out;
  std::string expression;
  for (const auto& group : groups) {
    std::string group_expr;
    if (group.exact || group.variants.empty()) {
      group_expr = format_term_group(group, MatchMode::VocabularyExpansion);
      auto p = term_group_vocab_variants(group, MatchMode::VocabularyExpansion);
      out.patterns.insert(out.patterns.end(), p.begin(), p.end());
    } else {
      QueryTermPattern pattern;
      pattern.text = group.texts.empty() ? std::string() : group.texts.front();
      pattern.in_sequence = false;
      pattern.exact = false;
      for (const auto& token : group.variants.front()) {
        std::string token_expr;
        std::vector<TermAlternative> position;
        // The expression carries the token as typed, while the pattern carries its folded form.
        if (text::char_count(token) < kShortestExpanded || is_cjk_text(token)) {
          token_expr = "\"" + token + "\"";
          position.push_back(TermAlternative{fold_query_text(token), false});
        } else {
          auto cands = expand_vocab_token(conn, token);
          if (!cands) return std::unexpected(cands.error());
          // Tokens are joined with AND, so one without alternatives abandons the whole expansion,
          // not just its group.
          if (cands->empty()) return std::optional<ExpandedQuery>{};
          std::string alts;
          for (const auto& c : *cands) {
            if (!alts.empty()) alts += " OR ";
            alts += "\"" + c.term + "\"";
            position.push_back(TermAlternative{c.term, false});
          }
          // AND binds tighter than OR in FTS5, so the list needs its parentheses: ("from" OR
          // "forms") AND "x".
          token_expr = "(" + alts + ")";
        }
        if (!group_expr.empty()) group_expr += " AND ";
        group_expr += token_expr;
        pattern.tokens.push_back(std::move(position));
      }
      out.patterns.push_back(std::move(pattern));
    }
    if (!expression.empty()) expression += " AND ";
    expression += group_expr;
  }
  if (auto excl = build_exclusion_terms(parsed.exclusions, MatchMode::VocabularyExpansion)) {
    // NOT binds tighter than AND; without the first parentheses the exclusion would apply to the
    // last group alone.
    expression = fmt::format("({}) NOT ({})", expression, *excl);
  }
  out.match = fmt::format("{} : ({})", column_filter(tags.column_level, request.match_file_names, false),
                          expression);
  return std::optional<ExpandedQuery>(std::move(out));
}

db::DbResult<std::vector<SearchHit>> keyword_search_expanded(db::Connection& conn,
                                                             const SearchRequest& request,
                                                             const ParsedSearch& search,
                                                             const KindTags& tags,
                                                             DocCountCache& cache) {
  auto built = build_expanded_query(conn, request, search, tags);
  if (!built) return std::unexpected(built.error());
  if (!*built) return std::vector<SearchHit>{};
  // The first star opens the result, the second the optional, both checked above. `q` refers into
  // `built`, which must stay alive until the fetch returns.
  auto& q = **built;
  if (auto r = read_term_doc_counts(conn, q.patterns, cache); !r) return std::unexpected(r.error());
  return fetch_ranked_pages(conn, request, tags, q.match, q.patterns, {},
                            build_case_groups(request, search.groups));
}

}  // namespace marl_core::query
