#pragma once

// The fixture of the controller's tests: a test home (temporary XDG folders,
// a library folder, settings.json and a real index of generated PDFs on
// request, build/marlpdf as the workers' program), a QGuiApplication on the
// offscreen platform, the main window's interface object with a plain
// window (no QML), and the controller started on them on request. Watch the
// interface with marl_testing::SignalRecorder and wait with run_until.
//
//   class MyHandlers : public marl_testing::ControllerFixture {};
//   TEST_F(MyHandlers, ...) {
//     home_.write_settings();
//     home_.index_library();
//     auto& controller = start();
//     SignalRecorder recorder(*api_);
//     ...
//   }
//
// Header-only; the test links libmarlpdf_gui.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <memory>
#include <stdexcept>

#include "controller/controller.h"
#include "testing/app_process.h"
#include "testing/gui_home.h"
#include "ui/api/app_window_api.h"

namespace marl_testing {

class ControllerFixture : public ::testing::Test {
 protected:
  ControllerFixture() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    api_ = std::make_unique<marlpdf::ui::AppWindowApi>();
    window_ = std::make_unique<QQuickWindow>();
    window_->resize(400, 300);
  }
  ~ControllerFixture() override {
    controller_.reset();
    window_.reset();
    api_.reset();
    app_.reset();
  }

  // start_controller on the fixture's window and home, without a tray, with
  // build/marlpdf as the workers' program.
  marlpdf::controller::Controller& start(marlpdf::controller::ControllerOptions options = {}) {
    if (options.worker_exe.empty()) options.worker_exe = marlpdf_path();
    auto started =
        marlpdf::controller::start_controller(*api_, *window_, nullptr, std::move(options));
    if (!started) throw std::runtime_error(started.error());
    controller_ = std::move(*started);
    return *controller_;
  }

  GuiHome home_;
  int argc_ = 1;
  char name_[8] = "marlpdf";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
  std::unique_ptr<marlpdf::ui::AppWindowApi> api_;
  std::unique_ptr<QQuickWindow> window_;
  std::unique_ptr<marlpdf::controller::Controller> controller_;
};

}  // namespace marl_testing
