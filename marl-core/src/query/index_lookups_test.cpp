/*
 * Checks the acronym and column lookups against small SQLite files made for each test. A fixture
 * fills the acronyms table with pairs whose row counts decide their rank, then compares whole
 * expansion lists for many queries. Further tests cover an absent table, a table with the wrong
 * columns, and several layouts of the full-text table. Expected results depend on the exact counts
 * in the fixture, so changing one pair can change the outcome of several queries.
 */
#include "query/index_lookups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace marl_core::query {
namespace {

// A real index file holding only the tables these lookups read.
class IndexFile {
 public:
  // Uses EXPECT because gtest's ASSERT macros return from the function, which a constructor does
  // not allow. The schema runs through exec(), where ASSERT is possible.
  explicit IndexFile(const std::string& schema) {
    auto opened = db::Connection::open((dir_ / "index.db").string(),
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    EXPECT_TRUE(opened) << opened.error().message;
    if (opened) conn_ = std::move(*opened);
    exec(schema);
  }
  db::Connection& get() { return conn_; }
  void exec(const std::string& sql) {
    auto done = conn_.execute_batch(sql);
    ASSERT_TRUE(done) << done.error().message;
  }
  void add_acronym(int file_id, const std::string& short_form, const std::string& long_form) {
    auto added = conn_.execute("INSERT INTO acronyms(file_id, short, long) VALUES (?1, ?2, ?3)",
                               file_id, short_form, long_form);
    EXPECT_TRUE(added) << added.error().message;
  }

 private:
  // Declared before the connection so that it is destroyed after it: the database is closed before
  // its directory goes away.
  marl_testing::TempDir dir_;
  db::Connection conn_;
};

// The key allows a pair only once per file, so a pair's row count is the number of files that hold
// it. The key compares case exactly, so "ESR" can have two long forms that differ only in
// capitals.
constexpr const char* kAcronymSchema =
    "CREATE TABLE acronyms (file_id INTEGER NOT NULL, short TEXT NOT NULL, long TEXT NOT NULL, "
    "PRIMARY KEY(file_id, short, long));"
    "CREATE INDEX idx_acronyms_short ON acronyms(short COLLATE NOCASE);"
    "CREATE INDEX idx_acronyms_long ON acronyms(long COLLATE NOCASE);";

// One expansion: the index of its first query word, how many words it replaces, and its variants
// in rank order.
struct Expected {
  std::size_t first_term;
  std::size_t term_count;
  std::vector<std::string> texts;
};

class ExpandAcronyms : public ::testing::Test {
 protected:
  // Several pairs exist to be turned down: "10uF" is a quantity, "ABCDEFGHI" has nine bytes where
  // eight are allowed, and "!!" yields no tokens. The four PLL forms have counts 4, 3, 2 and 1,
  // which fixes their order and just fills the query's four-row limit.
  void SetUp() override {
    // (short, long) pairs, each from as many files as its count.
    const std::vector<std::tuple<std::string, std::string, int>> pairs = {
        {"ESR", "equivalent series resistance", 3},
        {"ESR", "Equivalent Series Resistance", 1},
        {"ESR", "electron spin resonance", 1},
        {"THE", "total harmonic emission", 1},
        {"per", "packet error rate", 1},
        {"10uF", "ten microfarad", 1},
        {"ABCDEFGHI", "nine letters", 1},
        {"PLL", "phase locked loop", 4},
        {"PLL", "phase-locked loop", 3},
        {"PLL", "Phase Lock Loop", 2},
        {"PLL", "P L L", 1},
        {"LDO", "low dropout", 1},
        {"LR", "LDO regulator", 1},
        {"VS", "5V supply", 1},
        {"AD", "analog digital", 1},
        {"ADC", "analog digital converter", 1},
        {"ABC", "!!", 1},
    };
    // One transaction around the inserts saves SQLite a commit for each row.
    index_.exec("BEGIN");
    for (const auto& [s, l, count] : pairs) {
      // File ids start again at 1 for each pair, so a count of 3 means files 1, 2 and 3.
      for (int f = 1; f <= count; ++f) index_.add_acronym(f, s, l);
    }
    index_.exec("COMMIT");
  }

  // The size check uses ASSERT because the loop below indexes the result by the expected list.
  // Every variant's key must also be its text behind "also:".
  void expect(const std::string& query, const std::vector<std::string>& dismissed,
              const std::vector<Expected>& want) {
    SCOPED_TRACE(query);
    const auto got = expand_acronyms(index_.get(), parse_query(query), dismissed);
    ASSERT_TRUE(got) << got.error().message;
    ASSERT_EQ(got->size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ((*got)[i].first_term, want[i].first_term);
      EXPECT_EQ((*got)[i].term_count, want[i].term_count);
      std::vector<std::string> texts;
      for (const AcronymVariant& v : (*got)[i].items) {
        texts.push_back(v.text);
        EXPECT_EQ(v.key, "also:" + v.text);
      }
      EXPECT_EQ(texts, want[i].texts);
    }
  }

  IndexFile index_{kAcronymSchema};
};

TEST_F(ExpandAcronyms, FindsLongAndShortForms) {
  using S = std::vector<std::string>;
  // The two spellings of the first form fall into one group of 3 + 1 = 4 rows, ahead of the single
  // row for "electron spin resonance".
  expect("ESR ripple", {}, {{0, 1, {"equivalent series resistance", "electron spin resonance"}}});
  expect("esr", {}, {{0, 1, {"equivalent series resistance", "electron spin resonance"}}});
  // Both are stored short forms, but in lower case they are stop words.
  expect("the per", {}, {});
  expect("THE", {}, {{0, 1, {"total harmonic emission"}}});
  expect("10uF ABCDEFGHI \u00C9SR", {}, {});
  // The second-ranked "phase-locked loop" has the same tokens as the first, so the third-ranked
  // form takes the second place.
  expect("PLL", {}, {{0, 1, {"phase locked loop", "Phase Lock Loop"}}});
  // Dismissal goes by the text, not the tokens: with the unhyphenated form gone, the hyphenated
  // one is no longer a repeat and moves up.
  expect("PLL", S{"also:phase locked loop"}, {{0, 1, {"phase-locked loop", "Phase Lock Loop"}}});
  // One key can dismiss several forms, separated by bars. The forms with counts 3 and 1 remain.
  expect("PLL", S{"also:x|phase locked loop|Phase Lock Loop"},
         {{0, 1, {"phase-locked loop", "P L L"}}});
  expect("equivalent series resistance value", {}, {{0, 3, {"ESR"}}});
  expect("Phase-Locked loop", {}, {{0, 2, {"PLL"}}});
  // "LDO regulator" is stored as the long form of LR, but the first pass has already covered LDO,
  // so the run is not looked up.
  expect("LDO regulator", {}, {{0, 1, {"low dropout"}}});
  // "5V supply" is stored for VS, yet the quantity "5V" keeps the run from being tried.
  expect("5V supply", {}, {});
  expect("5 V supply", {}, {});
  expect("analog \"x\" digital", {}, {});
  expect("analog digital", {}, {{0, 2, {"AD"}}});
  // The only matching short form is dismissed, and nothing replaces it.
  expect("analog digital", S{"also:AD"}, {});
  expect("analog digital converter", {}, {{0, 3, {"ADC"}}});
  expect("ripple ESR analog digital", {},
         {{0 + 1, 1, {"equivalent series resistance", "electron spin resonance"}}, {2, 2, {"AD"}}});
  expect("ABC", {}, {});
  expect("\"only a phrase\" -x < 5V", {}, {});
  expect("", {}, {});
}

TEST(ExpandAcronymsWithoutTable, GivesNothing) {
  IndexFile index("CREATE TABLE other(x);");
  const auto got = expand_acronyms(index.get(), parse_query("ESR"), {});
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->empty());
}

// The table exists, so the lookup goes on to prepare its query, which fails for want of the named
// columns. Masking with 0xff reduces an extended SQLite code to its primary one.
TEST(ExpandAcronymsWithBrokenTable, ReportsTheDatabaseError) {
  IndexFile index("CREATE TABLE acronyms(x);");
  const auto got = expand_acronyms(index.get(), parse_query("ESR"), {});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().code & 0xff, SQLITE_ERROR);
  EXPECT_FALSE(got.error().message.empty());
}

TEST(QueryKindTags, ReadsTheColumnLevelAndTheTags) {
  struct Case {
    std::string schema;
    std::string query;
    std::vector<std::string> dismissed;
    std::uint8_t level;
    std::vector<std::string> tags;
  };
  const std::string v5 =
      "CREATE VIRTUAL TABLE pages_fts USING fts5(body, context, chrome, file_name, tags, figure, "
      "tokenize = 'unicode61 remove_diacritics 2', prefix = '2 3');";
  const std::string v4 =
      "CREATE VIRTUAL TABLE pages_fts USING fts5(body, context, chrome, file_name, tags, "
      "tokenize = 'unicode61 remove_diacritics 2');";
  const std::string v3 = "CREATE VIRTUAL TABLE pages_fts USING fts5(body, file_name);";
  // Four kind words give three tags in the first case. With figure dismissed only table and chart
  // remain, so "graph" adds no tag of its own. "tables" is held back by the key for table, and the
  // last schema has no pages_fts at all.
  const std::vector<Case> cases = {
      {v5, "table figure chart graph", {}, 2, {"table", "figure", "chart"}},
      {v5, "table figure chart graph", {"facet:figure"}, 2, {"table", "chart"}},
      {v4, "tables layout", {"facet:table"}, 1, {}},
      {v3, "methods", {}, 0, {"methods"}},
      {"CREATE TABLE other(x);", "figure", {}, 0, {"figure"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema + " / " + c.query);
    IndexFile index(c.schema);
    const auto got = query_kind_tags(index.get(), parse_query(c.query).terms, c.dismissed);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->column_level, c.level);
    EXPECT_EQ(got->tags, c.tags);
  }
}

}  // namespace
}  // namespace marl_core::query
