#pragma once

// Test helper: a real index file in a temporary folder, filled only through
// the index's own write paths (extraction, OCR pages, document facts,
// figures, chunk vectors), with a read-only connection for the searches.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/embeddings.h"
#include "db/extracted_file.h"
#include "db/figures.h"
#include "db/file_info.h"
#include "db/index_db.h"
#include "db/ocr_page.h"
#include "paths/path_key.h"
#include "query/semantic.h"
#include "query/text_basics.h"
#include "testing/index_writes.h"
#include "records/records.h"
#include "testing/temp_dir.h"

namespace marl_core::query::testing {

struct FileSpec {
  FileSpec(std::string p, std::vector<std::string> texts, std::int64_t m = 100,
           std::int64_t s = 1000, std::vector<std::uint32_t> ocr = {})
      : path(std::move(p)), pages(std::move(texts)), mtime(m), size(s), ocr_pages(std::move(ocr)) {}

  std::string path;  // absolute, inside the index's fake library
  std::vector<std::string> pages;
  std::int64_t mtime = 100;
  std::int64_t size = 1000;
  std::vector<std::uint32_t> ocr_pages;  // pages stored as needing OCR
  std::vector<records::OutlineEntry> outline;
  // OCR word boxes per OCR page (same order as ocr_pages); may be shorter.
  std::vector<std::vector<records::OcrWordBox>> ocr_words;
};

// A unit vector pointing mostly along axis `axis`, with `mix` of axis
// `other`: the dot products order by closeness to the axis.
inline std::vector<float> axis_vector(std::size_t axis, float mix = 0.0f, std::size_t other = 0) {
  std::vector<float> v(kChunkDims, 0.0f);
  v[axis] = 1.0f;
  if (mix != 0.0f) v[other] += mix;
  float norm = 0.0f;
  for (float x : v) norm += x * x;
  norm = std::sqrt(norm);
  for (float& x : v) x /= norm;
  return v;
}

// The stored form of a vector: the query's own quantisation.
inline std::vector<std::uint8_t> stored_vector(const std::vector<float>& v) {
  const auto q = quantize_query_vector(v);
  return std::vector<std::uint8_t>(q.begin(), q.end());
}

class SmartIndex {
 public:
  SmartIndex() {
    auto opened = db::open_index_db(dir_ / "data" / "index_v2.db");
    if (!opened) throw std::runtime_error(opened.error().message);
    db_ = std::move(*opened);
  }

  db::Connection& rw() { return db_.connection; }
  const std::filesystem::path& db_path() const { return db_.path; }

  db::Connection open_reader() {
    auto r = db::open_index_db_read_only(db_.path);
    if (!r) throw std::runtime_error(r.error().message);
    return std::move(*r);
  }

  std::int64_t add_file(const FileSpec& desc) {
    std::vector<records::ExtractedPage> pages;
    for (std::size_t i = 0; i < desc.pages.size(); ++i) {
      const auto n = static_cast<std::uint32_t>(i + 1);
      bool ocr = false;
      for (auto p : desc.ocr_pages) ocr = ocr || p == n;
      pages.push_back(records::ExtractedPage{n, ocr ? std::string() : desc.pages[i], ocr});
    }
    auto id = marl_testing::store_extracted(rw(), paths::make_path_key(desc.path), desc.mtime,
                                            desc.size, std::move(pages), desc.outline, 0);
    if (!id) throw std::runtime_error(id.error().message);
    for (std::size_t i = 0; i < desc.ocr_pages.size(); ++i) {
      const auto p = desc.ocr_pages[i];
      records::OcrPageOutput out;
      out.page_num = p;
      out.text = desc.pages[p - 1];
      if (i < desc.ocr_words.size()) out.words = desc.ocr_words[i];
      auto stored = marl_testing::store_ocr_result(rw(), *id, out);
      if (!stored) throw std::runtime_error(stored.error().message);
    }
    return *id;
  }

  void set_info(std::int64_t file_id, std::optional<std::string> author,
                std::optional<std::int64_t> created, std::optional<std::string> title) {
    auto r = db::store_file_info(rw(), file_id, records::PdfInfo{author, created, title});
    if (!r) throw std::runtime_error(r.error().message);
  }

  std::int64_t page_rowid(std::int64_t file_id, std::uint32_t page) {
    auto stmt = rw().prepare("SELECT rowid FROM pages_meta WHERE file_id = ?1 AND page_num = ?2");
    if (!stmt || !stmt->bind_all(file_id, static_cast<std::int64_t>(page))) {
      throw std::runtime_error("page lookup failed");
    }
    auto v = db::single_int64(*stmt);
    if (!v) throw std::runtime_error(v.error().message);
    return *v;
  }

  struct Chunk {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::vector<std::uint8_t> vec;
  };

  // Replaces the page's vectors (as the embedding pass does).
  void embed(std::string_view model, std::int64_t file_id, std::uint32_t page,
             std::vector<Chunk> chunks) {
    db::PageChunkVectors pv;
    pv.page_rowid = page_rowid(file_id, page);
    for (auto& c : chunks) pv.chunks.push_back(db::ChunkVector{c.start, c.end, std::move(c.vec)});
    auto r = db::store_page_embeddings(rw(), model, std::span(&pv, 1));
    if (!r) throw std::runtime_error(r.error().message);
  }

  // Stores layout results for one page through the figures pass.
  void add_figures(std::int64_t file_id, std::uint32_t page,
                   std::vector<records::FigureBox> boxes) {
    db::LayoutCandidates c;
    c.file_id = file_id;
    db::LayoutCandidatePage p;
    p.rowid = page_rowid(file_id, page);
    p.page_num = page;
    c.pages.push_back(p);
    records::PageFigures result{page, std::move(boxes)};
    auto r = marl_testing::store_figure_results(rw(), c, std::span(&result, 1));
    if (!r) throw std::runtime_error(r.error().message);
  }

 private:
  marl_testing::TempDir dir_;
  db::IndexDb db_;
};

}  // namespace marl_core::query::testing
