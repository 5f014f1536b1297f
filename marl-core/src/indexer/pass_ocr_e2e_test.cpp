// A folder holding an image-only PDF is indexed by the real main task; the
// background OCR pass reads its pages with the real models in the real
// background worker, and a keyword search finds a word that exists only in
// the scanned image.

#include <gtest/gtest.h>

#include <thread>

#include "indexer/main_task.h"
#include "indexer/pass_cycles.h"
#include "indexer/pass_test_support.h"
#include "query/keyword.h"
#include "testing/scan_fixtures.h"

namespace marl_core::indexer {
namespace {

using namespace std::chrono_literals;

TEST(OcrEndToEnd, AScannedPageBecomesSearchable) {
  testing::IndexerHarness h;
  ASSERT_TRUE(h.workers);
  std::filesystem::create_directories(h.tmp.path() / "fixture");
  const auto scan = marl_testing::make_scanned_pdf(h.tmp.path() / "fixture");
  std::filesystem::copy_file(scan.scanned_pdf, h.root / "harbour-scan.pdf");
  h.settings->update([&](appdata::AppSettings& s) {
    s.semantic_enabled = false;  // no embedding models here
  });
  h.ix->passes = make_background_passes();

  auto probe = std::make_shared<MainTaskProbe>();
  MainTaskOptions options;
  options.probe = probe;
  auto task = spawn_indexer_main_task(h.ix, options);

  auto ocr_pages = [&] {
    return h.int_value("SELECT COUNT(*) FROM pages_meta WHERE source = 'ocr'");
  };
  auto queued = [&] { return h.int_value("SELECT COUNT(*) FROM ocr_queue"); };
  // A generous limit that only a failing run reaches.
  const auto deadline = std::chrono::steady_clock::now() + 300s;
  while (std::chrono::steady_clock::now() < deadline &&
         !(ocr_pages() == static_cast<std::int64_t>(scan.pages.size()) && queued() == 0)) {
    std::this_thread::sleep_for(100ms);
  }
  h.ix->request_stop();
  task.join();

  EXPECT_EQ(ocr_pages(), static_cast<std::int64_t>(scan.pages.size()));
  EXPECT_EQ(queued(), 0);
  EXPECT_EQ(h.strings("SELECT status FROM files"), std::vector<std::string>{"indexed"});
  // "lighthouse" is printed on the first page only, as pixels.
  const std::string match =
      " FROM pages_fts JOIN pages_meta m ON m.rowid = pages_fts.rowid WHERE pages_fts MATCH "
      "'lighthouse'";
  EXPECT_EQ(h.int_value("SELECT COUNT(*)" + match), 1);
  EXPECT_EQ(h.int_value("SELECT m.page_num" + match), 1);
  {
    query::SearchRequest request;
    request.query = "lighthouse";
    request.limit = 10;
    auto hits = h.writer->with(
        [&](db::Connection& conn) { return query::keyword_search_fresh(conn, request); });
    ASSERT_TRUE(hits) << hits.error().message;
    ASSERT_EQ(hits->size(), 1u);
    EXPECT_EQ(hits->front().file_name, "harbour-scan.pdf");
    EXPECT_EQ(hits->front().page_num, 1u);
  }
  const auto progress = testing::events_of<event::OcrProgress>(h.drain());
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front().file_name, "harbour-scan.pdf");
  EXPECT_EQ(progress.back().pages_queued, 0u);
}

}  // namespace
}  // namespace marl_core::indexer
