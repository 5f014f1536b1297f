/*
 * Looks up stored acronyms for the words of a parsed query, and finds out which columns the
 * full-text table has. Acronyms are resolved in two passes over the same words: single words to
 * long forms, then runs of words to a short form. The passes share a record of words already
 * expanded, so a word takes part in at most one expansion. A database error ends a lookup at once
 * and goes back to the caller, while a missing table is a normal case with an empty or
 * lowest-level answer.
 */
#include "query/index_lookups.h"

#include <algorithm>
#include <string_view>
#include <tuple>

#include "query/term_groups.h"
#include "query/text_basics.h"

namespace marl_core::query {
namespace {

using db::DbResult;

// Runs a one-row query that yields a boolean in column 0.
DbResult<bool> ask(db::Connection& conn, std::string_view sql) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->next_row<std::int64_t>();
  if (!row) return std::unexpected(row.error());
  // No row counts as false, so both "SELECT 1 ... LIMIT 1" and "SELECT EXISTS (...)" can be asked
  // this way.
  return *row && std::get<0>(**row) != 0;
}

// Accepts 2 to 8 ASCII letters and digits that are not a quantity. One capital is enough to pass;
// without any, the stop words are held back, so "THE" is looked up but "the" is not. Length is
// counted in bytes, and a letter such as "É" fails the range checks.
bool is_acronym_candidate(std::string_view text) {
  if (text.size() < 2 || text.size() > 8) return false;
  bool capital = false;
  for (const char c : text) {
    const bool digit = c >= '0' && c <= '9';
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lower = c >= 'a' && c <= 'z';
    if (!digit && !upper && !lower) return false;
    capital = capital || upper;
  }
  if (is_quantity_word(text)) return false;
  if (capital) return true;
  return !is_acronym_stop_word(text);  // no capitals: the text is its own lower case
}

// Spellings that differ only in ASCII case form one group, and the group with the most rows comes
// first. Four rows are read although two variants are kept, which leaves spares for rows that are
// dismissed or repeat another's tokens.
constexpr std::string_view kLongFormsSql =
    "SELECT long FROM acronyms\n"
    "WHERE short = ?1 COLLATE NOCASE\n"
    "GROUP BY lower(long)\n"
    "ORDER BY COUNT(*) DESC\n"
    "LIMIT 4";

// Hyphens become spaces on the stored side here and on the query side before binding, so
// "Phase-Locked loop" finds a stored "phase locked loop".
constexpr std::string_view kShortFormSql =
    "SELECT short FROM acronyms\n"
    "WHERE replace(long, '-', ' ') = ?1 COLLATE NOCASE\n"
    "GROUP BY upper(short)\n"
    "ORDER BY COUNT(*) DESC\n"
    "LIMIT 1";

}  // namespace

DbResult<std::vector<AcronymExpansion>> expand_acronyms(
    db::Connection& conn, const ParsedQuery& parsed,
    const std::vector<std::string>& dismissed_keys) {
  std::vector<AcronymExpansion> out;
  const std::vector<QueryToken>& terms = parsed.terms;
  if (terms.empty()) return out;
  const auto has_table =
      ask(conn, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'acronyms' LIMIT 1");
  if (!has_table) return std::unexpected(has_table.error());
  if (!*has_table) return out;

  // Set by both passes. The second pass leaves out any run that touches a covered word or a
  // quantity.
  std::vector<bool> covered(terms.size(), false);
  std::vector<bool> quantity(terms.size(), false);
  for (std::size_t i = 0; i < terms.size(); ++i) quantity[i] = is_quantity_word(terms[i].text);

  // Short form to long forms.
  auto long_forms = conn.prepare(kLongFormsSql);
  if (!long_forms) return std::unexpected(long_forms.error());
  for (std::size_t i = 0; i < terms.size(); ++i) {
    const std::string& text = terms[i].text;
    if (!is_acronym_candidate(text)) continue;
    // Forms are compared by their tokens, so "phase-locked loop" adds nothing after "phase locked
    // loop". Starting with the word's own tokens also drops a long form that merely repeats the
    // word.
    std::vector<std::vector<std::string>> seen{tokenize_query_text(text)};
    std::vector<AcronymVariant> variants;
    // SQLite refuses to bind to a statement that has been stepped and not reset, and the previous
    // word may have left it in that state.
    long_forms->reset();
    if (auto b = long_forms->bind(1, text); !b) return std::unexpected(b.error());
    while (variants.size() < 2) {
      auto row = long_forms->next_row<std::string_view>();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      std::string long_form(std::get<0>(**row));
      if (also_list_contains(dismissed_keys, long_form)) continue;
      std::vector<std::string> tokens = tokenize_query_text(long_form);
      if (tokens.empty() || std::find(seen.begin(), seen.end(), tokens) != seen.end()) continue;
      seen.push_back(std::move(tokens));
      variants.push_back(AcronymVariant{long_form, "also:" + long_form});
    }
    long_forms->reset();
    if (variants.empty()) continue;
    covered[i] = true;
    out.push_back(AcronymExpansion{std::move(variants), i, 1});
  }

  // Runs of words to a short form, longest windows first.
  auto short_form = conn.prepare(kShortFormSql);
  if (!short_form) return std::unexpected(short_form.error());
  // Longer runs claim their words first: "analog digital converter" becomes ADC before "analog
  // digital" could become AD. The loop stops at 1, so the unsigned length cannot wrap.
  for (std::size_t length = 5; length >= 2; --length) {
    if (length > terms.size()) continue;
    for (std::size_t start = 0; start + length <= terms.size(); ++start) {
      const std::size_t last = start + length - 1;
      bool skip = false;
      for (std::size_t k = start; k <= last && !skip; ++k) skip = covered[k] || quantity[k];
      for (const QueryPhrase& p : parsed.phrases) {
        // A phrase that begins between the first and last word of the run breaks it: in analog "x"
        // digital the two words are not neighbours.
        skip = skip || (p.start >= terms[start].start && p.start <= terms[last].start);
      }
      if (skip) continue;
      std::string joined;
      for (std::size_t k = start; k <= last; ++k) {
        if (k > start) joined.push_back(' ');
        joined.append(terms[k].text);
      }
      std::replace(joined.begin(), joined.end(), '-', ' ');
      short_form->reset();
      if (auto b = short_form->bind(1, joined); !b) return std::unexpected(b.error());
      auto row = short_form->next_row<std::string_view>();
      if (!row) return std::unexpected(row.error());
      if (!*row) continue;
      // Copied before the reset, because SQLite's column text does not outlive it.
      std::string short_text(std::get<0>(**row));
      short_form->reset();
      // A dismissed short form leaves its words uncovered, so shorter runs inside them can still
      // match.
      if (also_list_contains(dismissed_keys, short_text)) continue;
      for (std::size_t k = start; k <= last; ++k) covered[k] = true;
      out.push_back(
          AcronymExpansion{{AcronymVariant{short_text, "also:" + short_text}}, start, length});
    }
  }
  // The second pass appends after the first, so "analog digital ESR" would otherwise list ESR
  // ahead of AD.
  std::stable_sort(out.begin(), out.end(),
                   [](const AcronymExpansion& a, const AcronymExpansion& b) {
                     return a.first_term < b.first_term;
                   });
  return out;
}

// Tests for the newest column first, since a table with a figure column may have a context column
// too. A missing pages_fts table has no column rows and so ends at level 0 without an error. The
// tags come from the words and dismissed keys alone, whatever the level.
DbResult<KindTags> query_kind_tags(db::Connection& conn, const std::vector<QueryToken>& terms,
                                   const std::vector<std::string>& dismissed_keys) {
  KindTags out;
  const auto figure = ask(
      conn, "SELECT EXISTS (SELECT 1 FROM pragma_table_info('pages_fts') WHERE name = 'figure')");
  if (!figure) return std::unexpected(figure.error());
  if (*figure) {
    out.column_level = 2;
  } else {
    const auto context =
        ask(conn,
            "SELECT EXISTS (SELECT 1 FROM pragma_table_info('pages_fts') WHERE name = 'context')");
    if (!context) return std::unexpected(context.error());
    out.column_level = *context ? 1 : 0;
  }
  out.tags = kind_tags_of_terms(terms, dismissed_keys);
  return out;
}

}  // namespace marl_core::query
