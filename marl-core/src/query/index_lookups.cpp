#include "query/index_lookups.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "query/term_groups.h"
#include "query/text_basics.h"

namespace marl_core::query {
namespace {

struct StatementDeleter {
  void operator()(sqlite3_stmt* s) const noexcept { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

QueryDbError error_of(sqlite3* db, int rc) {
  return QueryDbError{sqlite3_extended_errcode(db) ? sqlite3_extended_errcode(db) : rc,
                      std::string("The index could not be read: ") + sqlite3_errmsg(db) + "."};
}

QueryDbResult<Statement> prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(error_of(db, rc));
  return Statement(raw);
}

int bind_text(sqlite3_stmt* s, int index, std::string_view text) {
  return sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string column_text(sqlite3_stmt* s, int col) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, col))) : std::string();
}

// Runs a one-row query that yields a boolean in column 0.
QueryDbResult<bool> ask(sqlite3* db, std::string_view sql) {
  auto stmt = prepare(db, sql);
  if (!stmt) return std::unexpected(stmt.error());
  const int rc = sqlite3_step(stmt->get());
  if (rc == SQLITE_ROW) return sqlite3_column_int64(stmt->get(), 0) != 0;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(error_of(db, rc));
}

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

constexpr std::string_view kLongFormsSql =
    "SELECT long FROM acronyms\n"
    "WHERE short = ?1 COLLATE NOCASE\n"
    "GROUP BY lower(long)\n"
    "ORDER BY COUNT(*) DESC\n"
    "LIMIT 4";

constexpr std::string_view kShortFormSql =
    "SELECT short FROM acronyms\n"
    "WHERE replace(long, '-', ' ') = ?1 COLLATE NOCASE\n"
    "GROUP BY upper(short)\n"
    "ORDER BY COUNT(*) DESC\n"
    "LIMIT 1";

}  // namespace

QueryDbResult<std::vector<AcronymExpansion>> expand_acronyms(
    sqlite3* db, const ParsedQuery& parsed, const std::vector<std::string>& dismissed_keys) {
  std::vector<AcronymExpansion> out;
  const std::vector<QueryToken>& terms = parsed.terms;
  if (terms.empty()) return out;
  const auto has_table =
      ask(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'acronyms' LIMIT 1");
  if (!has_table) return std::unexpected(has_table.error());
  if (!*has_table) return out;

  std::vector<bool> covered(terms.size(), false);
  std::vector<bool> quantity(terms.size(), false);
  for (std::size_t i = 0; i < terms.size(); ++i) quantity[i] = is_quantity_word(terms[i].text);

  // Short form to long forms.
  auto long_forms = prepare(db, kLongFormsSql);
  if (!long_forms) return std::unexpected(long_forms.error());
  sqlite3_stmt* lf = long_forms->get();
  for (std::size_t i = 0; i < terms.size(); ++i) {
    const std::string& text = terms[i].text;
    if (!is_acronym_candidate(text)) continue;
    std::vector<std::vector<std::string>> seen{tokenize_query_text(text)};
    std::vector<AcronymVariant> variants;
    sqlite3_reset(lf);
    if (int rc = bind_text(lf, 1, text); rc != SQLITE_OK) return std::unexpected(error_of(db, rc));
    while (variants.size() < 2) {
      const int rc = sqlite3_step(lf);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) return std::unexpected(error_of(db, rc));
      std::string long_form = column_text(lf, 0);
      if (also_list_contains(dismissed_keys, long_form)) continue;
      std::vector<std::string> tokens = tokenize_query_text(long_form);
      if (tokens.empty() || std::find(seen.begin(), seen.end(), tokens) != seen.end()) continue;
      seen.push_back(std::move(tokens));
      variants.push_back(AcronymVariant{long_form, "also:" + long_form});
    }
    sqlite3_reset(lf);
    if (variants.empty()) continue;
    covered[i] = true;
    out.push_back(AcronymExpansion{std::move(variants), i, 1});
  }

  // Runs of words to a short form, longest windows first.
  auto short_form = prepare(db, kShortFormSql);
  if (!short_form) return std::unexpected(short_form.error());
  sqlite3_stmt* sf = short_form->get();
  for (std::size_t length = 5; length >= 2; --length) {
    if (length > terms.size()) continue;
    for (std::size_t start = 0; start + length <= terms.size(); ++start) {
      const std::size_t last = start + length - 1;
      bool skip = false;
      for (std::size_t k = start; k <= last && !skip; ++k) skip = covered[k] || quantity[k];
      for (const QueryPhrase& p : parsed.phrases) {
        skip = skip || (p.start >= terms[start].start && p.start <= terms[last].start);
      }
      if (skip) continue;
      std::string joined;
      for (std::size_t k = start; k <= last; ++k) {
        if (k > start) joined.push_back(' ');
        joined.append(terms[k].text);
      }
      std::replace(joined.begin(), joined.end(), '-', ' ');
      sqlite3_reset(sf);
      if (int rc = bind_text(sf, 1, joined); rc != SQLITE_OK) {
        return std::unexpected(error_of(db, rc));
      }
      const int rc = sqlite3_step(sf);
      if (rc == SQLITE_DONE) continue;
      if (rc != SQLITE_ROW) return std::unexpected(error_of(db, rc));
      std::string short_text = column_text(sf, 0);
      sqlite3_reset(sf);
      if (also_list_contains(dismissed_keys, short_text)) continue;
      for (std::size_t k = start; k <= last; ++k) covered[k] = true;
      out.push_back(
          AcronymExpansion{{AcronymVariant{short_text, "also:" + short_text}}, start, length});
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const AcronymExpansion& a, const AcronymExpansion& b) {
                     return a.first_term < b.first_term;
                   });
  return out;
}

QueryDbResult<KindTags> query_kind_tags(sqlite3* db, const std::vector<QueryToken>& terms,
                                        const std::vector<std::string>& dismissed_keys) {
  KindTags out;
  const auto figure =
      ask(db, "SELECT EXISTS (SELECT 1 FROM pragma_table_info('pages_fts') WHERE name = 'figure')");
  if (!figure) return std::unexpected(figure.error());
  if (*figure) {
    out.column_level = 2;
  } else {
    const auto context = ask(
        db, "SELECT EXISTS (SELECT 1 FROM pragma_table_info('pages_fts') WHERE name = 'context')");
    if (!context) return std::unexpected(context.error());
    out.column_level = *context ? 1 : 0;
  }
  out.tags = kind_tags_of_terms(terms, dismissed_keys);
  return out;
}

}  // namespace marl_core::query
