// What the benchmarks of the running application share beyond the window's
// helpers (ui_bench_support.h): the application object of a program whose
// main is Google Benchmark's own, and the controller started as the
// application starts it.
#pragma once

#include <QGuiApplication>
#include <QQuickWindow>
#include <memory>
#include <stdexcept>

#include "bench/ui_bench_support.h"
#include "controller/controller.h"
#include "testing/app_process.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::bench {

// The process's application object, offscreen, made on the first call and
// ended when the program exits. Call it before making any other Qt object.
inline QGuiApplication& offscreen_app() {
  struct Made {
    int argc = 1;
    char name[8] = "marlpdf";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QGuiApplication> app;
    Made() {
      qputenv("QT_QPA_PLATFORM", "offscreen");
      app = std::make_unique<QGuiApplication>(argc, argv);
    }
  };
  static Made made;
  return *made.app;
}

// The controller started as the application starts it, with the real
// workers (build/marlpdf --worker), on the home the environment names
// (marl_testing::GuiHome), over a window that is never shown. Throws
// std::runtime_error with the start's error. The application object must
// exist first; the controller is dropped before its window and interface
// object.
struct StartedController {
  StartedController() {
    controller::ControllerOptions options;
    options.worker_exe = marl_testing::marlpdf_path();
    auto started = controller::start_controller(*api, *window, nullptr, std::move(options));
    if (!started) throw std::runtime_error(started.error());
    controller = std::move(*started);
  }
  const controller::ControllerHandle& h() const { return controller->handle; }

  std::unique_ptr<ui::AppWindowApi> api = std::make_unique<ui::AppWindowApi>();
  std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
  std::unique_ptr<controller::Controller> controller;
};

}  // namespace marlpdf::bench
