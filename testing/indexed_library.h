#pragma once

// A folder of generated PDFs and a real index of it, built the way the
// application builds one: the indexer's scan, with the text read by the real
// `marlpdf --worker` processes of the build tree. Header-only, so that a test
// linking the indexer (the GUI's tests do) can use it without making every
// other test link it too.
//
//   marl_testing::TempDir dir;
//   auto count = marl_testing::build_index(dir / "pdfs", dir / "index_v2.db",
//                                          marl_testing::three_pdf_library());

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/file_rows.h"
#include "db/index_db.h"
#include "indexer/full_scan.h"
#include "indexer/indexer.h"
#include "testing/app_process.h"
#include "testing/pdf_fixtures.h"
#include "worker/worker_pool.h"

namespace marl_testing {

struct LibraryPdf {
  std::string name;  // file name inside the library folder
  DocSpec doc;
};

// Three small PDFs with words that appear in one file each:
//   power-supply.pdf  "Power supply voltage 2.7 V to 5.5 V" (page 1), "Ripple" (page 2)
//   sensor-notes.pdf  "Photonic sensor calibration"
//   meeting.pdf       "Quarterly meeting minutes"
inline std::vector<LibraryPdf> three_pdf_library() {
  std::vector<LibraryPdf> pdfs(3);
  pdfs[0].name = "power-supply.pdf";
  pdfs[0].doc.pages = {text_page({"Power supply voltage 2.7 V to 5.5 V"}),
                       text_page({"Ripple rejection at low frequencies"})};
  pdfs[0].doc.info["Title"] = "Power supply";
  pdfs[1].name = "sensor-notes.pdf";
  pdfs[1].doc.pages = {text_page({"Photonic sensor calibration"})};
  pdfs[2].name = "meeting.pdf";
  pdfs[2].doc.pages = {text_page({"Quarterly meeting minutes"})};
  return pdfs;
}

// Indexes the PDFs already in `roots` into the index file at `db_path`
// (created when missing) through one full scan, the roots in this order.
// Returns the number of files the index holds as indexed afterwards. Throws
// std::runtime_error when the index or the workers cannot be started.
inline std::int64_t index_folders(const std::vector<std::filesystem::path>& roots,
                                  const std::filesystem::path& db_path) {
  namespace idx = marl_core::indexer;
  std::filesystem::create_directories(db_path.parent_path());
  auto opened = marl_core::db::open_index_db(db_path);
  if (!opened) throw std::runtime_error(opened.error().message);
  auto writer = std::make_shared<idx::IndexDbWriter>(std::move(opened->connection));
  auto pool = marl_core::worker::create_worker_pool(marlpdf_path());
  if (!pool) throw std::runtime_error(pool.error().message);

  auto indexer =
      idx::new_indexer(writer, *pool, idx::EventSender(), std::make_shared<idx::SharedSettings>(),
                       db_path.parent_path() / "models");
  marl_core::appdata::AppSettings settings;
  settings.roots = roots;
  idx::set_index_roots(*indexer, settings);
  if (auto scanned = idx::plan_and_scan(*indexer); !scanned)
    throw std::runtime_error(scanned.error());
  return writer->with(
      [](marl_core::db::Connection& conn) { return marl_core::db::count_indexed_files(conn); });
}

// Writes `pdfs` into `folder` and indexes the folder into the index file at
// `db_path` (index_folders).
inline std::int64_t build_index(const std::filesystem::path& folder,
                                const std::filesystem::path& db_path,
                                const std::vector<LibraryPdf>& pdfs) {
  std::filesystem::create_directories(folder);
  for (const auto& pdf : pdfs) write_pdf(folder / pdf.name, pdf.doc);
  return index_folders({folder}, db_path);
}

}  // namespace marl_testing
