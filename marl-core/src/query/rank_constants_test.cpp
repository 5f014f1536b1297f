#include "query/rank_constants.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "db/connection.h"

namespace marl_core::query {
namespace {

// The ranked statement carries the constants as SQL text; the fast order
// multiplies the doubles themselves. SQLite must read the text back as the
// very same double, and as a real.
TEST(RankConstants, SqlNumbersReadBackAsTheSameDouble) {
  auto conn = db::Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY);
  ASSERT_TRUE(conn) << conn.error().message;
  const auto read_back = [&](double value) {
    auto stmt = conn->prepare("SELECT typeof(" + sql_number(value) + "), " + sql_number(value));
    EXPECT_TRUE(stmt) << sql_number(value);
    auto row = stmt->next_row<std::string, double>();
    EXPECT_TRUE(row && *row) << sql_number(value);
    return **row;
  };
  const struct {
    double value;
    const char* text;  // empty: only the reading back is checked
  } cases[] = {{1.0, "1.0"},    {0.6, "0.6"}, {kKindBoost, "1.3"}, {2.0, "2.0"},
               {0.1 + 0.2, ""}, {1e-7, ""},   {123456789.125, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(sql_number(c.value));
    if (*c.text != '\0') {
      EXPECT_EQ(sql_number(c.value), c.text);
    }
    EXPECT_EQ(read_back(c.value), std::make_tuple(std::string("real"), c.value));
  }
  for (const double w : kColumnWeights) {
    EXPECT_EQ(read_back(w), std::make_tuple(std::string("real"), w));
  }
}

}  // namespace
}  // namespace marl_core::query
