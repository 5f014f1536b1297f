#pragma once

// A real index file for search tests, filled only through the index's own
// write paths: extracted files (with copies and names that are not UTF-8),
// OCR pages, document facts and figures. Header-only so that any module
// test that links the index can use it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "db/extracted_file.h"
#include "db/figures.h"
#include "db/file_info.h"
#include "db/index_db.h"
#include "paths/path_key.h"
#include "records/records.h"
#include "testing/index_writes.h"
#include "testing/temp_dir.h"

namespace marl_testing {

struct SearchFile {
  std::filesystem::path path;       // any absolute path; bytes need not be UTF-8
  std::vector<std::string> pages;   // page texts, page 1 first
  std::vector<std::uint32_t> ocr_pages;  // pages stored empty, then filled by an OCR result
  std::vector<marl_core::records::OutlineEntry> outline;
  std::int64_t mtime = 1'700'000'000;
  std::int64_t size = 10'000;
};

class SearchFixture {
 public:
  SearchFixture() : SearchFixture(std::filesystem::path()) {}
  // An index at `db_path` (created when missing); empty: one of its own.
  explicit SearchFixture(const std::filesystem::path& db_path) {
    const auto path = db_path.empty() ? dir_.path() / "index_v2.db" : db_path;
    std::filesystem::create_directories(path.parent_path());
    auto opened = marl_core::db::open_index_db(path);
    if (!opened) throw std::runtime_error(opened.error().message);
    db_ = std::move(*opened);
  }

  marl_core::db::Connection& writer() { return db_.connection; }
  const std::filesystem::path& db_path() const { return db_.path; }
  std::filesystem::path library() const { return dir_.path() / "library"; }

  // A fresh read-only connection, as searches use.
  marl_core::db::Connection reader() {
    auto r = marl_core::db::open_index_db_read_only(db_.path);
    if (!r) throw std::runtime_error(r.error().message);
    return std::move(*r);
  }

  std::int64_t add_file(const SearchFile& desc) {
    std::vector<marl_core::records::ExtractedPage> pages;
    for (std::size_t i = 0; i < desc.pages.size(); ++i) {
      const auto n = static_cast<std::uint32_t>(i + 1);
      const bool ocr = is_ocr(desc, n);
      pages.push_back(
          marl_core::records::ExtractedPage{n, ocr ? std::string() : desc.pages[i], ocr});
    }
    auto id =
        marl_testing::store_extracted(writer(), marl_core::paths::make_path_key(desc.path),
                                      desc.mtime, desc.size, std::move(pages), desc.outline, 0);
    if (!id) throw std::runtime_error(id.error().message);
    for (auto n : desc.ocr_pages) {
      marl_core::records::OcrPageOutput out;
      out.page_num = n;
      out.text = desc.pages.at(n - 1);
      auto stored = marl_testing::store_ocr_result(writer(), *id, out);
      if (!stored) throw std::runtime_error(stored.error().message);
    }
    return *id;
  }

  // Shorthand: a file under the fixture's library folder.
  std::int64_t add(const std::string& relative, std::vector<std::string> pages) {
    SearchFile f;
    f.path = library() / relative;
    f.pages = std::move(pages);
    return add_file(f);
  }

  void set_info(std::int64_t file_id, std::optional<std::string> author,
                std::optional<std::int64_t> created, std::optional<std::string> title = {}) {
    auto r = marl_core::db::store_file_info(writer(), file_id,
                                            marl_core::records::PdfInfo{author, created, title});
    if (!r) throw std::runtime_error(r.error().message);
  }

  std::int64_t page_rowid(std::int64_t file_id, std::uint32_t page) {
    auto stmt = writer().prepare("SELECT rowid FROM pages_meta WHERE file_id = ?1 AND page_num = ?2");
    if (!stmt || !stmt->bind_all(file_id, static_cast<std::int64_t>(page))) {
      throw std::runtime_error("page lookup failed");
    }
    auto v = marl_core::db::single_int64(*stmt);
    if (!v) throw std::runtime_error(v.error().message);
    return *v;
  }

  // Stores a page's layout result through the figures pass.
  void add_figures(std::int64_t file_id, std::uint32_t page,
                   std::vector<marl_core::records::FigureBox> boxes) {
    marl_core::db::LayoutCandidates c;
    c.file_id = file_id;
    marl_core::db::LayoutCandidatePage p;
    p.rowid = page_rowid(file_id, page);
    p.page_num = page;
    c.pages.push_back(p);
    marl_core::records::PageFigures result{page, std::move(boxes)};
    auto r = marl_testing::store_figure_results(writer(), c, std::span(&result, 1));
    if (!r) throw std::runtime_error(r.error().message);
  }

 private:
  static bool is_ocr(const SearchFile& desc, std::uint32_t n) {
    for (auto p : desc.ocr_pages) {
      if (p == n) return true;
    }
    return false;
  }

  TempDir dir_;
  marl_core::db::IndexDb db_;
};

}  // namespace marl_testing
