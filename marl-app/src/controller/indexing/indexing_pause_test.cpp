// Indexing on a disk that runs full, as the window shows it: the pause where
// the progress is shown, and gone once the index can be written again. A
// real controller on a test home (real index, real workers); the disk fills
// through the SQLite layer (testing/full_disk.h).

#include <gtest/gtest.h>

#include <chrono>

#include "controller/indexing/status_pump.h"
#include "testing/controller_fixture.h"
#include "testing/full_disk.h"
#include "testing/indexed_library.h"
#include "testing/pdf_fixtures.h"
#include "testing/qt/run_until.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {
namespace {

namespace ev = marl_core::indexer::event;
using marl_testing::run_until;

class IndexingPause : public marl_testing::ControllerFixture {};

TEST_F(IndexingPause, TheEventsSetAndClearTheWindowsPauseText) {
  show_indexer_event(*api_, ev::IndexingPaused{"Indexing is paused because the disk is full."});
  EXPECT_EQ(api_->indexing_paused_text(), "Indexing is paused because the disk is full.");
  show_indexer_event(*api_, ev::IndexingResumed{});
  EXPECT_TRUE(api_->indexing_paused_text().isEmpty());
}

// The fault as it was: the engine paused and said why in its log, while
// the window went on showing the progress it had before.
TEST_F(IndexingPause, AFullDiskIsShownUntilTheIndexCanBeWrittenAgain) {
  marl_testing::FullDisk disk;  // before the index is opened
  ASSERT_EQ(home_.index_library(), 3);
  home_.write_settings();
  start();
  EXPECT_TRUE(api_->indexing_paused_text().isEmpty());

  disk.fill();
  // Saved right after the start, while its scans run and its watches are
  // being placed: whichever comes first finds the file (a scan that ran
  // before the watches were in place is followed by one more).
  marl_testing::write_pdf(home_.library() / "added.pdf",
                          marl_testing::three_pdf_library()[0].doc);
  ASSERT_TRUE(run_until(
      [&] {
        return api_->indexing_paused_text() == "Indexing is paused because the disk is full.";
      },
      std::chrono::seconds(60)));

  disk.make_room();
  ASSERT_TRUE(run_until([&] { return api_->indexing_paused_text().isEmpty(); },
                        std::chrono::seconds(120)));
  EXPECT_TRUE(run_until([&] { return api_->indexed_file_count() == 4; }, std::chrono::seconds(60)))
      << "the file waited for the disk, it was not lost";
}

}  // namespace
}  // namespace marlpdf::controller
