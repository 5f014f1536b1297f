/*
 * Checks how typed column reads behave and how database damage is reported, on real SQLite files
 * in temporary folders. The RowReader tests share one small table whose rows mix plain values,
 * NULLs and mismatched types, and read it through next_row, columns and for_each_row. The
 * DamageListener tests fill a larger table, close it, overwrite part of the file and open it
 * again, so that a full read meets the damage. They then check how often a connection's listener
 * is called and with which error.
 */
#include "db/connection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "testing/damaged_file.h"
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
    // Column affinity decides what is stored: 'text' stays text in the INTEGER column n because it
    // is no number, the 3 of row 2 becomes 3.0 in r, and the 9 of row 3 becomes the text '9' in s.
    // The type error tests rely on these mismatches.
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

  // Members are destroyed in reverse order, so the connection closes before the folder that holds
  // its file goes away.
  marl_testing::TempDir dir_;
  Connection conn_;
};

TEST_F(RowReader, ReadsEachColumnAsItsTypeAndNullAsNone) {
  auto stmt = prepare("SELECT id, n, r, s, b FROM t ORDER BY id");
  using Row = std::tuple<std::int64_t, std::optional<std::int64_t>, double,
                         std::optional<std::string>, std::optional<std::vector<std::uint8_t>>>;
  // The template arguments must follow the order of the SELECT list, since next_row maps them to
  // columns 0, 1, ... by position.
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
  // columns reads without stepping, so this call and the one below see the same row 3. Starting at
  // column 3 it takes s and b.
  auto third = stmt.columns<std::string_view, std::span<const std::uint8_t>>(3);
  ASSERT_TRUE(third);
  EXPECT_EQ(std::get<0>(*third), "9");
  EXPECT_TRUE(std::get<1>(*third).empty());
  // Starting at column 2 it takes r, which is NULL and gives none, and then s.
  auto nullable = stmt.columns<std::optional<std::string_view>, std::optional<std::string_view>>(2);
  ASSERT_TRUE(nullable);
  EXPECT_EQ(*nullable, std::make_tuple(std::optional<std::string_view>(),
                                       std::optional<std::string_view>("9")));

  // Past the last row the outer result still succeeds and only the inner optional is empty; the
  // end is not an error.
  auto done = stmt.next_row<std::int64_t>();
  ASSERT_TRUE(done);
  EXPECT_FALSE(*done);
}

TEST_F(RowReader, TheFirstColumnOfAWrongTypeIsTheError) {
  struct Case {
    const char* sql;
    int column;  // the column the error names
  };
  // In the first case n is 'text' and fails at once, and the third type is never read although the
  // query has only two columns. In the second, id reads well and s fails as an integer. In the
  // third, the NULL n fails at column 1 before the NULL s at column 2 can, because the plain types
  // reject NULL.
  for (const Case& c :
       {Case{"SELECT n, s FROM t WHERE id = 3", 0}, Case{"SELECT id, s, n FROM t WHERE id = 3", 1},
        Case{"SELECT id, n, s FROM t WHERE id = 2", 1}}) {
    SCOPED_TRACE(c.sql);
    auto stmt = prepare(c.sql);
    auto row = stmt.next_row<std::int64_t, std::int64_t, std::string>();
    ASSERT_FALSE(row);
    EXPECT_EQ(row.error().kind, DbErrorKind::ColumnType);
    // The space after the number keeps column 1 from matching a message about column 10.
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
  // Rewinds the cursor, so the second loop starts again at id 1.
  stmt.reset();
  // A callback that returns DbStatus can stop the loop: the error for id 2 is returned before row
  // 3 is stepped to.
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
  // json('{') is malformed and is evaluated for id 2 alone, so row 1 reaches the callback before
  // the step fails.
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
  // The stored code is the extended one; primary_code masks it to its low byte for the comparison.
  EXPECT_EQ(bad.error().primary_code(), SQLITE_ERROR);
}

// A file of a few hundred pages: damage in its middle leaves it opening.
Connection fill_table(const std::filesystem::path& file) {
  auto opened =
      Connection::open(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
  EXPECT_TRUE(opened) << opened.error().message;
  EXPECT_TRUE(opened->execute_batch(
      "CREATE TABLE t (id INTEGER PRIMARY KEY, s TEXT);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
      "INSERT INTO t SELECT i, printf('row %d of the table, with some words', i) FROM n;"));
  return std::move(*opened);
}

Connection open_again(const std::filesystem::path& file) {
  // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new, empty database.
  auto opened = Connection::open(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
  EXPECT_TRUE(opened) << opened.error().message;
  return std::move(*opened);
}

DbResult<std::int64_t> read_every_row(Connection& conn) {
  // length(s) needs the text of each row, so the scan has to visit the table's pages and cannot
  // miss a damaged one.
  auto stmt = conn.prepare("SELECT sum(length(s)) FROM t");
  if (!stmt) return std::unexpected(stmt.error());
  return single_int64(*stmt);
}

// Pages written over inside a file that still opens: the statement that
// meets them tells the listener of its connection, once per failure, and no
// other connection's; a connection that closed tells nobody any more.
TEST(DamageListener, TheStatementThatMeetsDamageTellsItsConnectionsListener) {
  marl_testing::TempDir dir;
  const auto file = dir / "damaged.db";
  { Connection filled = fill_table(file); }
  // The filling connection was closed at the end of its block, so the readers below start with no
  // pages cached from before the damage.
  marl_testing::overwrite_pages(file, 4, 12);

  Connection watched = open_again(file);
  Connection other = open_again(file);
  std::vector<DbError> told;
  // The listener only copies the error, which keeps to the rule that it must not use the
  // connection.
  watched.on_damage([&](const DbError& e) { told.push_back(e); });
  int told_other = 0;

  auto failed = read_every_row(watched);
  ASSERT_FALSE(failed) << "the damage is met";
  EXPECT_EQ(failed.error().primary_code(), SQLITE_CORRUPT) << failed.error().message;
  ASSERT_EQ(told.size(), 1u);
  // The listener and the caller get the same error, code and message alike.
  EXPECT_EQ(told[0].code, failed.error().code);
  EXPECT_EQ(told[0].message, failed.error().message);

  EXPECT_FALSE(read_every_row(other)) << "another connection meets it too";
  EXPECT_EQ(told.size(), 1u) << "and tells nobody: it has no listener";
  other.on_damage([&](const DbError&) { ++told_other; });
  EXPECT_FALSE(read_every_row(other));
  EXPECT_EQ(told_other, 1);

  // Errors that are not damage are not told.
  EXPECT_FALSE(watched.prepare("SELECT FROM nowhere"));
  EXPECT_FALSE(read_every_row(watched));
  // One call from the first read and one from the read just above; the syntax error added none.
  EXPECT_EQ(told.size(), 2u);

  // Moving in an empty Connection closes the old handle, and its deleter forgets the listener.
  watched = Connection();
  EXPECT_FALSE(read_every_row(watched)) << "a closed connection fails every statement";
  EXPECT_EQ(read_every_row(watched).error().primary_code(), SQLITE_MISUSE);
  Connection reopened = open_again(file);
  EXPECT_FALSE(read_every_row(reopened));
  EXPECT_EQ(told.size(), 2u) << "the listener went with its connection";
}

// The whole file unreadable as a database: the first statement says so.
TEST(DamageListener, AFileThatIsNoDatabaseIsDamageToo) {
  marl_testing::TempDir dir;
  const auto file = dir / "noise.db";
  { Connection filled = fill_table(file); }
  marl_testing::overwrite_pages(file, 0, 1);
  // Opening still succeeds because SQLite reads the file header only when a statement first needs
  // it.
  Connection conn = open_again(file);
  int told = 0;
  conn.on_damage([&](const DbError& e) {
    EXPECT_EQ(e.primary_code(), SQLITE_NOTADB);
    ++told;
  });
  // The schema must be loaded to prepare the query, so the failure comes from prepare, before any
  // step, and still reaches the listener once.
  EXPECT_FALSE(read_every_row(conn));
  EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace marl_core::db
