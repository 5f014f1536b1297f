#include "db/connection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "testing/temp_dir.h"

namespace marl_core::db {
namespace {

class RowReader : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened =
        Connection::open((dir_ / "rows.db").string(),
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    ASSERT_TRUE(opened) << opened.error().message;
    conn_ = std::move(*opened);
    ASSERT_TRUE(conn_.execute_batch(
        "CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, r REAL, s TEXT, b BLOB);"
        "INSERT INTO t VALUES (1, 7, 2.5, 'seven', x'0102');"
        "INSERT INTO t VALUES (2, NULL, 3, NULL, NULL);"
        "INSERT INTO t VALUES (3, 'text', NULL, 9, x'');"));
  }

  Statement prepare(std::string_view sql) {
    auto stmt = conn_.prepare(sql);
    EXPECT_TRUE(stmt) << stmt.error().message;
    return std::move(*stmt);
  }

  marl_testing::TempDir dir_;
  Connection conn_;
};

TEST_F(RowReader, ReadsEachColumnAsItsTypeAndNullAsNone) {
  auto stmt = prepare("SELECT id, n, r, s, b FROM t ORDER BY id");
  using Row = std::tuple<std::int64_t, std::optional<std::int64_t>, double,
                         std::optional<std::string>, std::optional<std::vector<std::uint8_t>>>;
  auto first =
      stmt.next_row<std::int64_t, std::optional<std::int64_t>, double, std::optional<std::string>,
                    std::optional<std::vector<std::uint8_t>>>();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(**first, Row(1, 7, 2.5, "seven", std::vector<std::uint8_t>{1, 2}));

  // An integer reads as a real; NULLs read as none.
  auto second =
      stmt.next_row<std::int64_t, std::optional<std::int64_t>, double, std::optional<std::string>,
                    std::optional<std::vector<std::uint8_t>>>();
  ASSERT_TRUE(second && *second);
  EXPECT_EQ(**second, Row(2, std::nullopt, 3.0, std::nullopt, std::nullopt));

  // The views read without a check: a number as its text, an empty blob as
  // no bytes.
  auto views = stmt.step();
  ASSERT_TRUE(views && *views);
  auto third = stmt.columns<std::string_view, std::span<const std::uint8_t>>(3);
  ASSERT_TRUE(third);
  EXPECT_EQ(std::get<0>(*third), "9");
  EXPECT_TRUE(std::get<1>(*third).empty());
  auto nullable = stmt.columns<std::optional<std::string_view>, std::optional<std::string_view>>(2);
  ASSERT_TRUE(nullable);
  EXPECT_EQ(*nullable, std::make_tuple(std::optional<std::string_view>(),
                                       std::optional<std::string_view>("9")));

  auto done = stmt.next_row<std::int64_t>();
  ASSERT_TRUE(done);
  EXPECT_FALSE(*done);
}

TEST_F(RowReader, TheFirstColumnOfAWrongTypeIsTheError) {
  struct Case {
    const char* sql;
    int column;  // the column the error names
  };
  for (const Case& c :
       {Case{"SELECT n, s FROM t WHERE id = 3", 0}, Case{"SELECT id, s, n FROM t WHERE id = 3", 1},
        Case{"SELECT id, n, s FROM t WHERE id = 2", 1}}) {
    SCOPED_TRACE(c.sql);
    auto stmt = prepare(c.sql);
    auto row = stmt.next_row<std::int64_t, std::int64_t, std::string>();
    ASSERT_FALSE(row);
    EXPECT_EQ(row.error().kind, DbErrorKind::ColumnType);
    EXPECT_NE(row.error().message.find("Column " + std::to_string(c.column) + " "),
              std::string::npos)
        << row.error().message;
  }
}

TEST_F(RowReader, EveryRowIsVisitedUntilTheCallbackFails) {
  auto stmt = prepare("SELECT id, s FROM t ORDER BY id");
  std::vector<std::int64_t> ids;
  auto all = stmt.for_each_row<std::int64_t, std::string_view>(
      [&](std::int64_t id, std::string_view) { ids.push_back(id); });
  ASSERT_TRUE(all) << all.error().message;
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2, 3}));

  ids.clear();
  stmt.reset();
  auto stopped = stmt.for_each_row<std::int64_t>([&](std::int64_t id) -> DbStatus {
    ids.push_back(id);
    if (id == 2) return std::unexpected(no_row_error("the test"));
    return {};
  });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, DbErrorKind::NoRow);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2}));

  // A failing step ends the loop with SQLite's error.
  auto failing = prepare("SELECT id, CASE WHEN id = 2 THEN json('{') END FROM t ORDER BY id");
  ids.clear();
  auto broken = failing.for_each_row<std::int64_t>([&](std::int64_t id) { ids.push_back(id); });
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, DbErrorKind::Sqlite);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1}));
}

TEST_F(RowReader, ARawHandlePreparesOwnedStatements) {
  auto ok = prepare_statement(conn_.raw(), "SELECT count(*) FROM t");
  ASSERT_TRUE(ok) << ok.error().message;
  auto count = single_int64(*ok);
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 3);

  auto bad = prepare_statement(conn_.raw(), "SELECT FROM nowhere");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, DbErrorKind::Sqlite);
  EXPECT_EQ(bad.error().primary_code(), SQLITE_ERROR);
}

}  // namespace
}  // namespace marl_core::db
