#include "query/fts_phrases.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

namespace marl_core::query {
namespace {

using Keys = std::optional<std::vector<std::string>>;

struct PhraseCase {
  std::string match;
  Keys keys;
};

// Column sets: body 1, context 2, chrome 4, file_name 8, tags 16, figure 32;
// 255 is no filter.
TEST(FtsPhraseKeys, ExpressionsThisProgramWrites) {
  const PhraseCase cases[] = {
      {"{body} : (\"voltage\"*)", Keys{{"1*voltage"}}},
      {"{body context chrome tags figure} : ((\"ldo\"* AND \"regulator\"*) NOT (\"switching\"*))",
       Keys{{"55*ldo", "55*regulator", "55*switching"}}},
      {"({body context chrome} : (\"table\"*)) AND ({body context chrome tags figure} : (\"layout\"*))",
       Keys{{"7*table", "55*layout"}}},
      {"{body context chrome file_name tags figure} : (\"low dropout\" OR \"ldo\"*)",
       Keys{{"63=low dropout", "63*ldo"}}},
      {"{body} : NEAR(\"op amp\" \"comparator\", 40)", Keys{{"1=op amp", "1=comparator"}}},
      {"{body} : ((\"20ma\" OR \"5 ma\") NOT (\"noise\"*))", Keys{{"1=20ma", "1=5 ma", "1*noise"}}},
      // Nested filters intersect; no filter is every column.
      {"{body context} : ({context chrome} : \"x\" OR \"y\")", Keys{{"2=x", "3=y"}}},
      {"\"a\" \"b\"", Keys{{"255=a", "255=b"}}},
      {"\"say \"\"hi\"\"\"", Keys{{"255=say \"hi\""}}},
      // Forms this program never writes: the caller counts as usual.
      {"voltage", std::nullopt},
      {"{body} : \"a\" + \"b\"", std::nullopt},
      {"{nosuchcolumn} : \"a\"", std::nullopt},
      {"{body} : (\"a\"", std::nullopt},
      {"\"\"", std::nullopt},
      {"NEAR(\"a\" \"b\", )", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(fts_phrase_keys(c.match), c.keys) << c.match;
}

// Which pages match, from the phrases they hold (bit i: phrase i), in the
// index's precedence: OR, then AND, then NOT, then phrases side by side.
struct ShapeCase {
  std::string match;
  bool disjunction;
  std::vector<std::uint64_t> matching;  // of all combinations of the phrases
};

TEST(FtsExpressionShape, PrecedenceAndDisjunctions) {
  const ShapeCase cases[] = {
      {"{body} : (\"voltage\"*)", true, {1}},
      {"{body context} : (\"a\"* OR \"b\" OR \"c\"*)", true, {1, 2, 3, 4, 5, 6, 7}},
      {"({body} : (\"a\")) OR ({body context} : (\"b\"*))", true, {1, 2, 3}},
      {"{body} : ((\"a\" OR \"b\") AND (\"c\"))", false, {5, 6, 7}},
      {"\"a\" OR \"b\" AND \"c\"", false, {1, 3, 5, 6, 7}},
      {"\"a\" AND \"b\" NOT \"c\"", false, {3}},
      {"\"a\" \"b\" NOT \"c\"", false, {3}},
      {"\"a\" NOT \"b\" \"c\"", false, {1, 3, 5}},
      {"{body} : ((\"a\" AND \"b\") NOT (\"c\"))", false, {3}},
      {"{body} : NEAR(\"a\" \"b\", 5)", false, {}},
      {"\"a\" OR NEAR(\"b\" \"c\")", false, {1, 3, 5, 7}},
  };
  // The index agrees: one page per combination of the words a, b and c.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> owner(db, sqlite3_close);
  ASSERT_EQ(sqlite3_exec(db, "CREATE VIRTUAL TABLE t USING fts5(body, context)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  for (int held = 0; held < 8; ++held) {
    std::string words = "x";
    for (int w = 0; w < 3; ++w) {
      if (held >> w & 1) words += std::string(" ") + char('a' + w);
    }
    const std::string sql = "INSERT INTO t(rowid, body) VALUES (" + std::to_string(held) + ", '" + words + "')";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  }
  for (const auto& c : cases) {
    if (c.match.find("NEAR") != std::string::npos) continue;
    sqlite3_stmt* raw = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT rowid FROM t WHERE t MATCH ?1 ORDER BY rowid", -1, &raw, nullptr),
              SQLITE_OK);
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw, sqlite3_finalize);
    sqlite3_bind_text(raw, 1, c.match.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::uint64_t> rows;
    while (sqlite3_step(raw) == SQLITE_ROW) rows.push_back(static_cast<std::uint64_t>(sqlite3_column_int64(raw, 0)));
    // Only expressions whose phrases are a, b and c in that order.
    const auto keys = fts_phrase_keys(c.match);
    if (keys && keys->size() == 3) EXPECT_EQ(rows, c.matching) << "index: " << c.match;
  }

  for (const auto& c : cases) {
    const auto parsed = parse_fts_expression(c.match);
    ASSERT_TRUE(parsed.has_value()) << c.match;
    EXPECT_EQ(is_disjunction(parsed->root), c.disjunction) << c.match;
    std::vector<std::uint64_t> matching;
    for (std::uint64_t held = 0; held < (std::uint64_t{1} << parsed->keys.size()); ++held) {
      if (counted_phrases(parsed->root, held) != 0) matching.push_back(held);
    }
    EXPECT_EQ(matching, c.matching) << c.match;
  }
  // Only phrases whose every enclosing group matches count.
  const auto mixed = parse_fts_expression("(\"a\" AND \"b\") OR \"c\" OR (\"d\" NOT \"e\")");
  ASSERT_TRUE(mixed.has_value());
  EXPECT_EQ(counted_phrases(mixed->root, 0b00101), 0b00100u);
  EXPECT_EQ(counted_phrases(mixed->root, 0b00111), 0b00111u);
  EXPECT_EQ(counted_phrases(mixed->root, 0b11000), 0u);
  EXPECT_EQ(counted_phrases(mixed->root, 0b01001), 0b01000u);
  // A group in parentheses does not join its neighbour without an operator.
  EXPECT_FALSE(parse_fts_expression("\"a\" (\"b\")").has_value());
}

}  // namespace
}  // namespace marl_core::query
