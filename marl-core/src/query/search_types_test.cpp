/*
 * Checks the filter SQL as exact text together with its values, then the two helpers that shape
 * author and folder values. Clause order, spacing and placeholder numbers are all part of the
 * expected strings, so a change to any of them in the builder shows up here.
 */
#include "query/search_types.h"

#include <gtest/gtest.h>

namespace marl_core::query {
namespace {

TEST(FilterSql, NoFilterGivesNothing) {
  const auto f = build_filter_sql(SearchFilters{}, 4);
  EXPECT_EQ(f.sql, "");
  EXPECT_TRUE(f.values.empty());
}

TEST(FilterSql, ClausesInFixedOrderWithNumberedPlaceholders) {
  // Nine filters give ten values, ?4 to ?13, because the folder needs two bounds. The sizes are
  // set after the page counts, as in the expected SQL.
  SearchFilters all;
  all.modified_from = 10;
  all.created_from = 20;
  all.author = "Ann";
  all.pages_min = 1;
  all.pages_max = 9;
  all.size_min = 100;
  all.size_max = 200;
  all.folder = FolderScope{"/docs", "/docs"};
  all.file_id = 7;

  // Unset filters between the two leave no gap in the numbering: the folder bounds follow at ?5
  // and ?6.
  SearchFilters two;
  two.modified_from = 5;
  two.folder = FolderScope{"/a/b", "/a/b"};

  SearchFilters one;
  one.file_id = 3;

  struct Case {
    const char* name;
    SearchFilters filters;
    unsigned first;
    std::string sql;
    std::vector<SqlValue> values;
  };
  const Case cases[] = {
      {"every filter from 4", all, 4,
       " AND f.mtime_secs >= ?4 AND f.created_secs >= ?5 AND f.author LIKE ?6 ESCAPE '\\' AND "
       "f.page_count >= ?7 AND f.page_count <= ?8 AND f.size_bytes >= ?9 AND f.size_bytes <= ?10 AND "
       "f.path_key >= ?11 AND f.path_key < ?12 AND f.id = ?13",
       {std::int64_t{10}, std::int64_t{20}, std::string("%Ann%"), std::int64_t{1}, std::int64_t{9},
        std::int64_t{100}, std::int64_t{200}, std::string("/docs/"), std::string("/docs0"), std::int64_t{7}}},
      {"modified and folder from 4", two, 4,
       " AND f.mtime_secs >= ?4 AND f.path_key >= ?5 AND f.path_key < ?6",
       {std::int64_t{5}, std::string("/a/b/"), std::string("/a/b0")}},
      {"first index 1", one, 1, " AND f.id = ?1", {std::int64_t{3}}},
  };
  for (const auto& c : cases) {
    const auto f = build_filter_sql(c.filters, c.first);
    EXPECT_EQ(f.sql, c.sql) << c.name;
    EXPECT_EQ(f.values, c.values) << c.name;
  }
}

TEST(FilterSql, AuthorEscapingAndFolderBounds) {
  struct Author {
    std::string in, out;
  };
  // In plain characters the first input is 50%_a\b, and each of its three special characters gains
  // a backslash.
  const Author authors[] = {{"50%_a\\b", "%50\\%\\_a\\\\b%"}, {"", "%%"}, {"plain", "%plain%"}};
  for (const auto& a : authors) EXPECT_EQ(author_like_pattern(a.in), a.out) << a.in;

  struct Folder {
    std::string key, lower, upper;
  };
  // A closing slash makes no difference to the bounds, and an empty key gives the same range as
  // "/".
  const Folder folders[] = {
      {"c:/docs", "c:/docs/", "c:/docs0"}, {"c:/docs/", "c:/docs/", "c:/docs0"}, {"", "/", "0"}, {"/", "/", "0"}};
  for (const auto& f : folders) {
    EXPECT_EQ(folder_key_range(f.key), std::make_pair(f.lower, f.upper)) << f.key;
  }
}

}  // namespace
}  // namespace marl_core::query
