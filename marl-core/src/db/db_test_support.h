/*
 * Opens a new index for each test that uses the fixture and turns database errors into gtest
 * failures that carry their message. SetUp keeps the opened index in db_, and the readers, exec
 * and add_file reach it through conn(). The readers take SQL text and prepare it uncached;
 * page_rowid and status_of build theirs around a file id.
 */
#pragma once

// Helpers shared by the index database tests: a fresh index in a temporary
// folder, and small readers for checking rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/extracted_file.h"
#include "db/index_db.h"
#include "testing/index_writes.h"
#include "testing/temp_dir.h"

namespace marl_core::db::testing {

// Unwraps a result inside a test, failing the test with the error's message.
template <typename T>
T must(DbResult<T> r) {
  // ADD_FAILURE is used because the fatal ASSERT_ macros cannot appear in a function that returns
  // a value.
  if (!r) ADD_FAILURE() << r.error().message;
  EXPECT_TRUE(r.has_value());
  return std::move(*r);
}
// DbStatus also matches DbResult<void>, but a plain function is preferred to the template, whose
// final move has no meaning for void.
inline void must(DbStatus r) {
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message);
}

class IndexFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_index_db(dir_ / "data" / "index_v2.db");
    ASSERT_TRUE(opened) << opened.error().message;
    db_ = std::move(*opened);
  }
  Connection& conn() { return db_.connection; }

  std::int64_t int_value(const std::string& sql) {
    auto stmt = conn().prepare(sql);
    EXPECT_TRUE(stmt) << (stmt ? "" : stmt.error().message);
    auto v = single_int64(*stmt);
    EXPECT_TRUE(v) << (v ? "" : v.error().message) << " for " << sql;
    // After a failure has been recorded, -999 lets the caller's own comparison run, and fail too
    // unless it expects that number.
    return v ? *v : -999;
  }
  std::optional<std::string> text_value(const std::string& sql) {
    auto stmt = conn().prepare(sql);
    EXPECT_TRUE(stmt) << (stmt ? "" : stmt.error().message);
    auto has = stmt->step();
    EXPECT_TRUE(has && *has) << sql;
    // NULL and a missing row both give nullopt, but only the missing row also fails the test.
    if (!has || !*has || stmt->is_null(0)) return std::nullopt;
    // The text is copied because the view ends with the statement, which is finalized on return.
    return std::string(stmt->text_view(0));
  }
  std::vector<std::string> text_column(const std::string& sql) {
    std::vector<std::string> out;
    auto stmt = conn().prepare(sql);
    EXPECT_TRUE(stmt) << (stmt ? "" : stmt.error().message);
    while (true) {
      auto has = stmt->step();
      EXPECT_TRUE(has);
      // Leaves the loop at the end of the rows and also on an error, which would otherwise repeat
      // without end.
      if (!has || !*has) break;
      out.emplace_back(stmt->text_view(0));
    }
    return out;
  }
  void exec(const std::string& sql) { must(conn().execute_batch(sql)); }

  // Stores a file through the real extraction path: one page per text, the
  // pages listed in `ocr_pages` marked as needing OCR.
  std::int64_t add_file(const std::string& path, const std::vector<std::string>& texts,
                        const std::vector<std::uint32_t>& ocr_pages = {}, std::int64_t size = 1000,
                        std::int32_t priority = 0) {
    std::vector<records::ExtractedPage> pages;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      // Pages count from 1, and so do the entries of ocr_pages: two texts with ocr_pages {2} give
      // page 1 without the mark and page 2 with it.
      const auto n = static_cast<std::uint32_t>(i + 1);
      const bool ocr = std::find(ocr_pages.begin(), ocr_pages.end(), n) != ocr_pages.end();
      pages.push_back(records::ExtractedPage{n, texts[i], ocr});
    }
    return must(marl_testing::store_extracted(conn(), paths::make_path_key(path), 100, size,
                                              std::move(pages), {}, priority));
  }
  std::int64_t page_rowid(std::int64_t file_id, std::uint32_t page_num) {
    return int_value("SELECT rowid FROM pages_meta WHERE file_id = " + std::to_string(file_id) +
                     " AND page_num = " + std::to_string(page_num));
  }
  std::string status_of(std::int64_t file_id) {
    return text_value("SELECT status FROM files WHERE id = " + std::to_string(file_id)).value_or("");
  }

  // Declared before db_ so that the index is closed before the folder is destroyed.
  marl_testing::TempDir dir_;
  IndexDb db_;
};

}  // namespace marl_core::db::testing
