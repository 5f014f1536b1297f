/*
 * Turns the file-level filters of a search into SQL text with numbered placeholders and a separate
 * list of values, then binds that list to a statement. Clause text and values grow together, so
 * the n-th value belongs to the n-th placeholder. Building and binding must be given the same
 * first index.
 */
#include "query/search_types.h"

#include <fmt/format.h>

namespace marl_core::query {

void push_filter_clause(FilterBuilder& builder, std::string_view column, std::string_view suffix,
                        SqlValue value) {
  // Read before the value is appended: with first index 4 and two values held, the next
  // placeholder is ?6. Column and suffix enter the SQL as they stand; just the value is bound.
  const auto index = builder.first_index + static_cast<unsigned>(builder.values.size());
  builder.sql += fmt::format(" AND {} ?{}{}", column, index, suffix);
  builder.values.push_back(std::move(value));
}

std::string author_like_pattern(std::string_view author) {
  std::string out = "%";
  for (char c : author) {
    // The backslash is escaped too, because it is the escape character itself.
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  out += '%';
  return out;
}

std::pair<std::string, std::string> folder_key_range(std::string_view folder_key) {
  std::string lower(folder_key);
  // An empty key becomes "/", and a key that already ends in "/" gets no second one.
  if (lower.empty() || lower.back() != '/') lower += '/';
  std::string upper = lower;
  upper.back() = '0';  // the character after '/' in code-point order
  return {lower, upper};
}

FilterSql build_filter_sql(const SearchFilters& f, unsigned first_index) {
  FilterBuilder b;
  b.first_index = first_index;
  // Presence is tested, not the value, so a limit of 0 still adds its clause.
  if (f.modified_from) push_filter_clause(b, "f.mtime_secs >=", "", *f.modified_from);
  if (f.created_from) push_filter_clause(b, "f.created_secs >=", "", *f.created_from);
  if (f.author) push_filter_clause(b, "f.author LIKE", " ESCAPE '\\'", author_like_pattern(*f.author));
  if (f.pages_min) push_filter_clause(b, "f.page_count >=", "", std::int64_t{*f.pages_min});
  if (f.pages_max) push_filter_clause(b, "f.page_count <=", "", std::int64_t{*f.pages_max});
  if (f.size_min) push_filter_clause(b, "f.size_bytes >=", "", *f.size_min);
  if (f.size_max) push_filter_clause(b, "f.size_bytes <=", "", *f.size_max);
  if (f.folder) {
    auto [lower, upper] = folder_key_range(f.folder->path_key);
    // A folder takes two placeholders, lower bound first.
    push_filter_clause(b, "f.path_key >=", "", std::move(lower));
    push_filter_clause(b, "f.path_key <", "", std::move(upper));
  }
  if (f.file_id) push_filter_clause(b, "f.id =", "", *f.file_id);
  return FilterSql{std::move(b.sql), std::move(b.values)};
}

db::DbStatus bind_filter_values(db::Statement& stmt, const FilterSql& filter, unsigned first_index) {
  int index = static_cast<int>(first_index);
  // The first failed bind ends the loop and is returned.
  for (const auto& v : filter.values) {
    db::DbStatus s = std::holds_alternative<std::int64_t>(v)
                         ? stmt.bind(index, std::get<std::int64_t>(v))
                         : stmt.bind(index, std::string_view(std::get<std::string>(v)));
    if (!s) return s;
    ++index;
  }
  return {};
}

}  // namespace marl_core::query
