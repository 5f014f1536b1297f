/*
 * Reads a plain word query as two sides set against each other and looks for pages where both
 * stand close together. Detection works on the parsed terms alone and yields two short word lists;
 * these are tokenized, quoted as two phrases and joined in one NEAR expression, which then runs
 * through the ordinary keyword search. A query of another shape yields no sides, and sides without
 * tokens yield an empty hit list, not an error.
 */
#include "query/relation.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "query/term_groups.h"
#include "query/text_basics.h"
#include "text/unicode.h"

namespace marl_core::query {
namespace {

using Words = std::vector<std::string>;

bool is_one_of(const std::string& w, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), w) != list.end();
}

Words slice(const Words& w, std::size_t from, std::size_t to) {  // [from, to)
  if (from >= to || from >= w.size()) return {};
  return Words(w.begin() + static_cast<std::ptrdiff_t>(from),
               w.begin() + static_cast<std::ptrdiff_t>(std::min(to, w.size())));
}

// Both sides must pass versus_side_words, so one side of bare articles or of five words rejects
// the whole split.
std::optional<VersusSides> both(const Words& left, const Words& right) {
  auto l = versus_side_words(left);
  auto r = versus_side_words(right);
  if (!l || !r) return std::nullopt;
  return VersusSides{std::move(*l), std::move(*r)};
}

// Trailing full stops are dropped first, so "vs." counts as "vs". The word must already be in
// lower case.
bool is_separator(std::string_view w) {
  while (w.ends_with('.')) w.remove_suffix(1);
  return w == "v" || w == "vs" || w == "versus";
}

std::optional<std::size_t> find_from(const Words& w, std::size_t from, std::size_t to, std::string_view word) {
  for (std::size_t i = from; i < to && i < w.size(); ++i) {
    if (w[i] == word) return i;
  }
  return std::nullopt;
}

// Needs at least one token, as it reads the last one. The prefix star goes on a last token of two
// or more characters that is not CJK: film, capacitors gives "film capacitors"*, while x stays
// "x".
std::string side_phrase(const std::vector<std::string>& tokens) {
  std::string joined;
  for (const auto& t : tokens) {
    if (!joined.empty()) joined += ' ';
    joined += t;
  }
  const auto& last = tokens.back();
  const bool star = !is_cjk_text(last) && text::char_count(last) >= 2;
  return fmt::format("\"{}\"{}", joined, star ? "*" : "");
}

}  // namespace

std::optional<std::vector<std::string>> versus_side_words(const std::vector<std::string>& words) {
  Words out;
  for (const auto& w : words) {
    if (w != "a" && w != "an" && w != "the") out.push_back(w);
  }
  if (out.empty() || out.size() > 4) return std::nullopt;
  return out;
}

std::optional<VersusSides> detect_versus_query(const ParsedQuery& parsed) {
  if (!parsed.phrases.empty() || !parsed.exclusions.empty() || !parsed.ranges.empty()) return std::nullopt;
  Words all;
  for (const auto& t : parsed.terms) all.push_back(text::to_lower(t.text));
  if (all.size() < 3) return std::nullopt;

  // A leading "the" is skipped for the worded patterns, so "the impact of load on the output" has
  // "impact" at index 0. The separator scan below still uses the full list.
  const Words w = all.front() == "the" ? slice(all, 1, all.size()) : all;
  if (w.size() >= 4) {
    if (is_one_of(w[0], {"effect", "effects", "impact", "influence"}) && w[1] == "of") {
      // Splits at the first "on": in "effect of load on output" it stands at 3, giving load and
      // output. If a side fails, control falls through to the later patterns.
      if (auto on = find_from(w, 2, w.size(), "on")) {
        if (auto s = both(slice(w, 2, *on), slice(w, *on + 1, w.size()))) return s;
      }
    }
    if (is_one_of(w[0], {"relation", "relationship", "correlation", "correlations", "association",
                         "associations"}) &&
        w[1] == "between") {
      if (auto a = find_from(w, 2, w.size(), "and")) {
        if (auto s = both(slice(w, 2, *a), slice(w, *a + 1, w.size()))) return s;
      }
    }
    if (is_one_of(w.back(), {"correlation", "correlations", "association", "associations"})) {
      // The closing word is left out of the search and of the right side: "age and income
      // correlation" gives age and income.
      if (auto a = find_from(w, 0, w.size() - 1, "and"); a && *a != 0) {
        if (auto s = both(slice(w, 0, *a), slice(w, *a + 1, w.size() - 1))) return s;
      }
    }
  }

  std::optional<std::size_t> sep;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (is_separator(all[i])) {
      sep = i;
      break;
    }
  }
  if (!sep || *sep == 0 || *sep + 1 == all.size()) return std::nullopt;
  // A second separator makes the sides ambiguous, so "a vs b vs c" is no relation query.
  for (std::size_t i = *sep + 1; i < all.size(); ++i) {
    if (is_separator(all[i])) return std::nullopt;
  }
  return both(slice(all, 0, *sep), slice(all, *sep + 1, all.size()));
}

// One word may give several tokens or none, so the result can be longer or shorter than the input,
// or empty.
std::vector<std::string> near_group_token_step(const std::vector<std::string>& words) {
  std::vector<std::string> tokens;
  for (const auto& w : words) {
    for (auto& t : tokenize_query_text(w)) tokens.push_back(std::move(t));
  }
  return tokens;
}

std::optional<std::string> build_near_expression(const VersusSides& sides, std::uint8_t column_level,
                                                 bool match_file_names) {
  const auto left = near_group_token_step(sides.left);
  const auto right = near_group_token_step(sides.right);
  if (left.empty() || right.empty()) return std::nullopt;
  return fmt::format("{} : NEAR({} {}, {})", column_filter(column_level, match_file_names, false),
                     side_phrase(left), side_phrase(right), kNearDistance);
}

db::DbResult<std::vector<SearchHit>> run_near_search(db::Connection& conn,
                                                     const SearchRequest& request,
                                                     const ParsedSearch& search,
                                                     const VersusSides& sides,
                                                     DocCountCache& cache) {
  // Checked before the kind tags are queried, so a side without tokens costs no database work.
  if (near_group_token_step(sides.left).empty() || near_group_token_step(sides.right).empty()) {
    return std::vector<SearchHit>{};
  }
  auto tags = query_kind_tags(conn, search.parsed.terms, request.dismissed_keys);
  if (!tags) return std::unexpected(tags.error());
  const auto match = build_near_expression(sides, tags->column_level, request.match_file_names);
  if (!match) return std::vector<SearchHit>{};
  return run_keyword_groups(conn, request, *tags, *match, search.groups, search.parsed.ranges,
                            cache);
}

}  // namespace marl_core::query
