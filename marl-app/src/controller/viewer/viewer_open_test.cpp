// Opening a page in a viewer side on a started controller: what the side
// keeps and drops, the highlight terms, and the renders it starts (recorded
// by a stand-in for the viewer's render work).

#include "controller/viewer/viewer_open.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/controller_fixture.h"
#include "testing/qt/reading_order.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {
namespace {

// A zoom that asks for a higher resolution on every call; the renders are
// recorded, not run.
class RecordingViewerTasks : public ViewerTasks {
 public:
  SideZoom side_zoom(const ControllerHandle&, ui::AppWindowApi&, int, float) override {
    resolution += 24;
    return SideZoom{resolution, 1.0f};
  }
  void start_render(const ControllerHandle&, RenderPageJob job) override {
    jobs.push_back(std::move(job));
  }
  std::uint32_t resolution = 72;
  std::vector<RenderPageJob> jobs;
};

class ViewerOpen : public marl_testing::ControllerFixture {
 protected:
  void SetUp() override {
    home_.write_settings([](auto& s) { s.check_updates = false; });
    ControllerOptions options;
    options.viewer_tasks = tasks_;
    start(std::move(options));
  }
  const ControllerHandle& h() { return controller_->handle; }
  static ViewerPageRequest page(std::int64_t file_id, std::int32_t number) {
    ViewerPageRequest r;
    r.file_id = file_id;
    r.page = number;
    r.path = "/home/u/f" + std::to_string(file_id) + ".pdf";
    r.file_name = "f" + std::to_string(file_id) + ".pdf";
    return r;
  }
  void select_something(int side) {
    ui::ViewerSideRecord r = api_->side(side)->record();
    r.has_selection = true;
    r.selected_count = 3;
    api_->side(side)->assign(r);
  }
  std::shared_ptr<RecordingViewerTasks> tasks_ = std::make_shared<RecordingViewerTasks>();
};

TEST_F(ViewerOpen, WhatASideKeepsAndDrops) {
  open_page_in_viewer(h(), *api_, 0, page(1, 2));
  select_something(0);
  h().viewer->with([](ViewerState& v) { v.sides[0].outline = OutlineCache{{1, {}}, {{"Intro", 1, 0}}}; });
  {
    ui::ViewerSideRecord r = api_->side(0)->record();
    r.has_outline = true;
    r.contents_shown = true;
    api_->side(0)->assign(r);
  }

  // The same page again: the selection stays, a new render with the new
  // resolution starts.
  open_page_in_viewer(h(), *api_, 0, page(1, 2));
  EXPECT_TRUE(api_->side(0)->record().has_selection);
  EXPECT_EQ(api_->side(0)->record().selected_count, 3);
  ASSERT_EQ(tasks_->jobs.size(), 2u);
  EXPECT_GT(tasks_->jobs[1].zoom.resolution, tasks_->jobs[0].zoom.resolution);
  EXPECT_EQ(h().viewer->with([](ViewerState& v) { return v.sides[0].render_resolution; }),
            std::optional(tasks_->jobs[1].zoom.resolution));

  // Another page of the same file: the selection goes, the outline stays.
  open_page_in_viewer(h(), *api_, 0, page(1, 5));
  EXPECT_FALSE(api_->side(0)->record().has_selection);
  EXPECT_EQ(api_->side(0)->record().selected_count, 0);
  EXPECT_TRUE(api_->side(0)->record().has_outline);
  EXPECT_TRUE(api_->side(0)->record().contents_shown);
  EXPECT_TRUE(h().viewer->with([](ViewerState& v) { return v.sides[0].outline.has_value(); }));
  EXPECT_EQ(api_->side(0)->record().page, 5);

  // Another file: the contents panel closes.
  open_page_in_viewer(h(), *api_, 0, page(2, 5));
  EXPECT_FALSE(api_->side(0)->record().contents_shown);
  EXPECT_FALSE(api_->side(0)->record().has_outline);
  EXPECT_EQ(api_->side(0)->record().title, "f2.pdf");
  EXPECT_FALSE(h().viewer->with([](ViewerState& v) { return v.sides[0].outline.has_value(); }));

  // Side 1 is its own.
  EXPECT_FALSE(take_viewer_side_page(h(), 1));
  EXPECT_EQ(take_viewer_side_page(h(), 0)->file_id, 2);
}

// The viewer's title shows a name with a right-to-left override in the
// order it was typed ("reportfdp.exe", never "reportexe.pdf").
TEST_F(ViewerOpen, TheTitleReadsInTheOrderTyped) {
  ViewerPageRequest request = page(1, 1);
  request.file_name = "report\u202Efdp.exe";
  open_page_in_viewer(h(), *api_, 0, request);
  const QString title = api_->side(0)->record().title;
  EXPECT_TRUE(marl_testing::reads_in_typed_order(title)) << title.toStdString();
}

TEST_F(ViewerOpen, OnlyTheNewestRequestOfASideCounts) {
  open_page_in_viewer(h(), *api_, 1, page(1, 1));
  open_page_in_viewer(h(), *api_, 1, page(1, 2));
  ASSERT_EQ(tasks_->jobs.size(), 2u);
  EXPECT_EQ(tasks_->jobs[1].side, 1);
  EXPECT_EQ(tasks_->jobs[1].request_number, h().side_requests->current(1));
  EXPECT_LT(tasks_->jobs[0].request_number, h().side_requests->current(1))
      << "a render result carrying the older number is dropped";
  EXPECT_EQ(h().side_requests->current(0), 0u) << "the other side's counter does not move";
}

TEST_F(ViewerOpen, HighlightTermsComeFromTheHitOfThatPage) {
  marl_core::query::SearchHit hit;
  hit.file_id = 1;
  hit.page_num = 2;
  hit.snippet = "a \xEE\x80\x80voltage\xEE\x80\x81 b";
  h().search->with([&](SearchState& s) {
    s.query = "volt";
    s.hits = {hit};
    s.highlight_terms = {"ripple"};
  });
  open_page_in_viewer(h(), *api_, 0, page(1, 2));
  // A library open: no published hit for the page.
  open_page_in_viewer(h(), *api_, 0, page(3, 1));
  ASSERT_EQ(tasks_->jobs.size(), 2u);
  EXPECT_EQ(tasks_->jobs[0].highlight_terms, (std::vector<std::string>{"ripple", "voltage"}));
  EXPECT_EQ(tasks_->jobs[1].highlight_terms, (std::vector<std::string>{"volt", "ripple"}));
}

}  // namespace
}  // namespace marlpdf::controller
