#pragma once

// Test helper: a small real FTS5 index with the columns and tokenizer options
// of the application's page table, to check that built expressions are
// accepted by SQLite's FTS5 parser and match what they should.

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace marl_core::query::testing {

class FtsIndex {
 public:
  FtsIndex() {
    sqlite3* raw = nullptr;
    if (sqlite3_open(":memory:", &raw) != SQLITE_OK) throw std::runtime_error("open failed");
    db_.reset(raw);
    exec(
        "CREATE VIRTUAL TABLE pages_fts USING fts5(body, context, chrome, file_name, tags, "
        "figure, tokenize = 'unicode61 remove_diacritics 2', prefix = '2 3')");
  }

  // Adds a page with the given body (and optional tags); returns its rowid.
  sqlite3_int64 add_page(std::string_view body, std::string_view tags = {}) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_.get(),
                       "INSERT INTO pages_fts (body, context, chrome, file_name, tags, figure) "
                       "VALUES (?1, '', '', '', ?2, '')",
                       -1, &s, nullptr);
    sqlite3_bind_text(s, 1, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, tags.data(), static_cast<int>(tags.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(s);
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) throw std::runtime_error("insert failed");
    return sqlite3_last_insert_rowid(db_.get());
  }

  struct MatchResult {
    bool accepted = false;
    std::string error;
    std::vector<sqlite3_int64> rows;
  };

  // Runs `expression` through MATCH and reads every matching row.
  MatchResult match(std::string_view expression) const {
    MatchResult out;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_.get(),
                           "SELECT rowid FROM pages_fts WHERE pages_fts MATCH ?1 ORDER BY rowid",
                           -1, &s, nullptr) != SQLITE_OK) {
      out.error = sqlite3_errmsg(db_.get());
      return out;
    }
    sqlite3_bind_text(s, 1, expression.data(), static_cast<int>(expression.size()),
                      SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) out.rows.push_back(sqlite3_column_int64(s, 0));
    out.accepted = rc == SQLITE_DONE;
    if (!out.accepted) out.error = sqlite3_errmsg(db_.get());
    sqlite3_finalize(s);
    return out;
  }

 private:
  void exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string message = err ? err : "exec failed";
      sqlite3_free(err);
      throw std::runtime_error(message);
    }
  }
  struct Close {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
  };
  std::unique_ptr<sqlite3, Close> db_;
};

}  // namespace marl_core::query::testing
