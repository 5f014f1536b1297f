// The controller's shell handlers on their own (testing/controller_fixture.h):
// a real AppWindowApi and a window on the offscreen platform, a test home
// with a real index, no QML.

#include "controller/controller.h"

#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QTimer>

#include "controller/settings/settings_apply.h"
#include "db/index_db.h"
#include "query/keyword.h"
#include "testing/controller_fixture.h"
#include "testing/qt/signal_recorder.h"
#include "testing/window_callbacks.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {
namespace {

namespace fs = std::filesystem;
using marl_testing::SignalRecorder;
using marl_testing::window_callbacks;

using ControllerTest = marl_testing::ControllerFixture;

// The fixture's index: three generated PDFs read by the real workers.
TEST_F(ControllerTest, HomeHoldsARealIndexOfThreePdfs) {
  ASSERT_EQ(home_.index_library(), 3);
  auto conn =
      marl_core::db::open_index_db_read_only(marl_core::appdata::index_db_path(home_.dirs()));
  // Asserted rather than expected because the search below dereferences `conn`.
  ASSERT_TRUE(conn);
  marl_core::query::SearchRequest request;
  request.query = "ripple";
  request.limit = 10;
  auto hits = marl_core::query::keyword_search_fresh(*conn, request);
  ASSERT_TRUE(hits);
  // Exactly one hit is required before `front()` is read, since `front()` on an empty vector is
  // undefined. The limit of 10 leaves room for a second match, so a wrong extra hit would show up
  // here.
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_EQ(hits->front().file_name, "power-supply.pdf");
  EXPECT_EQ(hits->front().page_num, 2);
}

TEST_F(ControllerTest, StartReadsTheSettingsOnceAndPollsEveryQuarterSecond) {
  home_.write_settings([](auto& s) { s.keep_in_tray = false; });
  Controller& c = start();
  EXPECT_FALSE(read_current_settings(c.handle).keep_in_tray);
  // Changes only the file on disk. The handle still answers false, the value written before
  // `start()`.
  home_.write_settings([](auto& s) { s.keep_in_tray = true; });
  EXPECT_FALSE(read_current_settings(c.handle).keep_in_tray) << "read once, at start";
  ASSERT_NE(c.second_launch_timer, nullptr);
  EXPECT_TRUE(c.second_launch_timer->isActive());
  EXPECT_EQ(c.second_launch_timer->interval(), 250);
  EXPECT_EQ(c.tray, nullptr);
}

TEST_F(ControllerTest, TrayOpenRaisesTheWindowWhileItExists) {
  window_->hide();
  // A QPointer becomes null when its object is destroyed, so the same `weak` serves both calls. A
  // raw pointer would dangle after the reset.
  QPointer<QQuickWindow> weak = window_.get();
  on_tray_open(weak);
  EXPECT_TRUE(window_->isVisible());
  window_.reset();
  on_tray_open(weak);  // gone: nothing
}

TEST_F(ControllerTest, PollRaisesAndSearchesForValidRequests) {
  const fs::path data = home_.data_folder();
  fs::create_directories(data);
  struct Row {
    const char* name;
    std::string request;
    bool raised;
    QStringList callbacks;
  };
  // The byte 0xFF never occurs in valid UTF-8, so the last row is rejected whole and the window
  // stays hidden. Blank text is still a valid request: it raises the window but starts no search.
  const Row rows[] = {
      {"a text",
       "power supply",
       true,
       {"clear_scope", "query_edited", "submit_query", "save_search_history"}},
      {"no text: only the window", "", true, {}},
      {"white space only", " \t ", true, {}},
      {"invalid UTF-8", "bad \xff", false, {}},
  };
  QPointer<ui::AppWindowApi> api = api_.get();
  QPointer<QQuickWindow> window = window_.get();
  for (const auto& row : rows) {
    // Hidden again for each row. Otherwise the invalid row would find the window still visible
    // from the row before it and fail.
    window_->hide();
    // A new recorder per row, made before the poll, keeps one row's callbacks out of the next
    // row's comparison.
    SignalRecorder recorder(*api_);
    marl_testing::write_file_bytes(data / "show-window.request", row.request);
    poll_second_launch_request(data, api, window);
    EXPECT_EQ(window_->isVisible(), row.raised) << row.name;
    EXPECT_EQ(window_callbacks(recorder), row.callbacks) << row.name;
    // Checked for the invalid row too: a rejected request must not stay for the next poll to read
    // again.
    EXPECT_FALSE(fs::exists(data / "show-window.request")) << row.name;
  }
  // The window gone: the request is still consumed.
  window_.reset();
  marl_testing::write_file_bytes(data / "show-window.request", "text");
  SignalRecorder recorder(*api_);
  poll_second_launch_request(data, api, window);
  EXPECT_FALSE(fs::exists(data / "show-window.request"));
  // The interface object is still alive and "text" is a valid query, yet without the window no
  // search callback may fire.
  EXPECT_EQ(window_callbacks(recorder), QStringList{});
}

}  // namespace
}  // namespace marlpdf::controller
