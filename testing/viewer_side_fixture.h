#pragma once

// The fixture of the viewer side's tests: a started controller whose page
// renders go through the real interactive worker (build/marlpdf), a
// generated three-page manual with an outline, and a helper that opens a
// page on side 0 and waits for its frame or its failure.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "controller/viewer/viewer_render.h"
#include "testing/controller_fixture.h"
#include "testing/pdf_fixtures.h"
#include "testing/qt/run_until.h"
#include "ui/api/app_window_api.h"

namespace marl_testing {

class ViewerSideFixture : public ControllerFixture {
 protected:
  void SetUp() override {
    home_.write_settings([](auto& s) { s.check_updates = false; });
    marlpdf::controller::ControllerOptions options;
    options.viewer_tasks = tasks_;
    start(std::move(options));
  }
  const marlpdf::controller::ControllerHandle& h() { return controller_->handle; }

  std::filesystem::path manual(const std::string& name, const std::string& second_line) {
    marl_testing::DocSpec doc;
    doc.pages.push_back(marl_testing::text_page({"Relay coil voltage", second_line}));
    doc.pages.push_back(marl_testing::text_page({"Contact ratings", "Relay life"}));
    doc.pages.push_back(marl_testing::text_page({"Index"}));
    doc.outline = {{"Basics", 1, false, {}}, {"Ratings", 2, false, {{"Contacts", 2, false, {}}}}};
    return marl_testing::write_pdf(home_.library() / name, doc);
  }

  static marlpdf::controller::ViewerPageRequest request(const std::filesystem::path& path,
                                                        std::int64_t file_id, int page) {
    marlpdf::controller::ViewerPageRequest r;
    r.path = path;
    r.file_name = path.filename().string();
    r.file_id = file_id;
    r.page = page;
    return r;
  }

  // Opens `r` on side 0 and waits for the frame (or the failure).
  bool show(const marlpdf::controller::ViewerPageRequest& r) {
    marlpdf::ui::ViewerSideRecord cleared = api_->side(0)->record();
    cleared.open = false;
    api_->side(0)->assign(cleared);
    const int toasts = api_->toast_serial();
    marlpdf::controller::open_page_in_viewer(h(), *api_, 0, r);
    return marl_testing::run_until([&] {
      return api_->side(0)->open() ||
             (api_->toast_serial() != toasts && api_->toast_text().startsWith("Preview failed"));
    });
  }

  // Holds every thread of the controller's pool until the returned release
  // is called, so that tasks spawned meanwhile wait in its queue.
  std::function<void()> hold_pool() {
    auto gate = std::make_shared<std::promise<void>>();
    auto opened = gate->get_future().share();
    auto running = std::make_shared<std::atomic<int>>(0);
    const int threads = static_cast<int>(std::max(4u, std::thread::hardware_concurrency()));
    for (int i = 0; i < threads; ++i) {
      h().runtime->spawn([opened, running] {
        ++*running;
        opened.wait();
      });
    }
    marl_testing::run_until([&] { return running->load() == threads; });
    return [gate] { gate->set_value(); };
  }

  std::shared_ptr<marlpdf::controller::PageRenderTasks> tasks_ =
      std::make_shared<marlpdf::controller::PageRenderTasks>();
};

}  // namespace marl_testing
