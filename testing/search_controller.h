#pragma once

// The search side of the controller on its own, for its tests: a test home
// with a real index (filled through the index's write paths before the
// start, testing/search_fixture.h), the engine on it (the real `marlpdf
// --worker` processes, the indexer without its loop, so nothing changes the
// index behind the test's back), the main window's interface object on the
// offscreen platform, and a ControllerHandle over them as the controller
// builds it. The search loop runs on request; the window's callbacks are
// connected as the controller connects them.
//
//   class MySearchTest : public marl_testing::SearchController {};
//   TEST_F(MySearchTest, ...) {
//     index_.add("a.pdf", {"Power supply voltage"});
//     start();
//     start_search_loop();
//     api_->run_search_for_text("voltage");
//     ASSERT_TRUE(run_until([&] { return api_->has_results(); }));
//   }
//
// Header-only; the test links libmarlpdf_gui.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include "app_services.h"
#include "appdata/app_dirs.h"
#include "controller/callbacks.h"
#include "controller/folders.h"
#include "controller/handle.h"
#include "controller/search_loop.h"
#include "controller/search_run.h"
#include "controller/viewer_open.h"
#include "testing/app_process.h"
#include "testing/gui_home.h"
#include "testing/qt/run_until.h"
#include "testing/search_fixture.h"
#include "ui/api/app_window_api.h"

namespace marl_testing {

class SearchController : public ::testing::Test {
 protected:
  SearchController() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    api_ = std::make_unique<marlpdf::ui::AppWindowApi>();
  }
  ~SearchController() override {
    stop();
    api_.reset();
    app_.reset();
  }

  // The engine and the handle, with the settings `edit` gives (search by
  // meaning off unless it turns it on). Call once the index is filled.
  marlpdf::controller::ControllerHandle& start(
      const std::function<void(marl_core::appdata::AppSettings&)>& edit = {}) {
    namespace ctl = marlpdf::controller;
    const auto dirs = home_.dirs();
    marl_core::appdata::AppSettings settings;
    settings.roots = {home_.library()};
    settings.semantic_enabled = false;
    if (edit) edit(settings);
    marlpdf::AppServicesConfig config;
    config.db_path = marl_core::appdata::index_db_path(dirs);
    config.models_dir = marl_core::appdata::models_dir(dirs);
    config.settings = settings;
    config.worker_exe = marlpdf_path();
    config.open_readers = true;
    auto started = marlpdf::AppServices::start(std::move(config));
    if (!started) throw std::runtime_error(started.error().message);
    engine_ = std::move(*started);

    ctl::ControllerHandle& h = h_;
    h.ui_thread = std::this_thread::get_id();
    h.window = api_.get();
    h.runtime = std::make_shared<ctl::TaskRuntime>();
    ctl::share_engine_parts(h, engine_);
    h.running_generation = std::make_shared<std::atomic<std::uint64_t>>(0);
    h.search_interrupt = std::make_shared<const ctl::SearchInterrupt>(h.search_db, h.running_generation);
    h.dirs = std::make_shared<const marl_core::appdata::AppDirs>(dirs);
    h.apply_lock = std::make_shared<std::mutex>();
    ctl::SearchState search;
    search.limit = settings.max_results;
    search.search_profile = settings.search_profile;
    h.search = std::make_shared<ctl::Locked<ctl::SearchState>>(std::move(search));
    h.viewer = std::make_shared<ctl::Locked<ctl::ViewerState>>();
    h.side_requests = std::make_shared<ctl::SideRequests>();
    h.roots_changed = std::make_shared<std::atomic<bool>>(false);
    h.search_trigger = std::make_shared<ctl::TriggerChannel>();
    h.chunk_index = std::make_shared<ctl::Locked<marl_core::query::ChunkIndex>>();
    h.query_vector_cache = std::make_shared<ctl::Locked<std::optional<ctl::QueryEmbeddingCache>>>();
    h.rerank_cache = std::make_shared<ctl::Locked<std::optional<ctl::RerankCache>>>();
    h.landing_cache = std::make_shared<ctl::Locked<std::optional<ctl::LandingCache>>>();
    h.pins = std::make_shared<ctl::Locked<std::vector<ctl::PinRecord>>>();
    h.library = std::make_shared<ctl::Locked<marl_core::appdata::Library>>();
    h.viewer_tasks = std::make_shared<ctl::ViewerTasks>();
    return h;
  }

  // The search loop on a thread of its own, running `run` (the real search
  // by default) for each batch of triggers.
  void start_search_loop(std::function<void(std::uint8_t)> run = {}) {
    if (!run) run = [this](std::uint8_t level) { marlpdf::controller::run_search(h_, level); };
    loop_ = std::jthread([this, run = std::move(run)] {
      marlpdf::controller::run_search_loop(*h_.search_trigger, run);
    });
  }

  // The search handlers on the window's callbacks, as the controller
  // connects them.
  void connect_handlers() {
    callbacks_ = std::make_unique<marlpdf::controller::WindowCallbacks>(*api_);
    marlpdf::controller::install_search_handlers(*callbacks_, h_,
                                                 marlpdf::controller::default_folder_picker());
  }

  // Ends the loop and the pool, lets posted closures run, drops the engine.
  void stop() {
    if (h_.search_trigger) h_.search_trigger->close();
    if (loop_.joinable()) loop_.join();
    if (h_.runtime) h_.runtime->shutdown();
    drain_events();
    callbacks_.reset();
    h_ = {};
    engine_.reset();
  }

  GuiHome home_;
  SearchFixture index_{marl_core::appdata::index_db_path(home_.dirs())};
  int argc_ = 1;
  char name_[8] = "marlpdf";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
  std::unique_ptr<marlpdf::ui::AppWindowApi> api_;
  std::shared_ptr<marlpdf::AppServices> engine_;
  marlpdf::controller::ControllerHandle h_;
  std::unique_ptr<marlpdf::controller::WindowCallbacks> callbacks_;
  std::jthread loop_;
};

}  // namespace marl_testing
