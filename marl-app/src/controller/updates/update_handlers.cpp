#include "controller/updates/update_handlers.h"

#include <system_error>

#include "controller/updates/update_status.h"
#include "controller/updates/update_threads.h"
#include "runtime/logging.h"
#include "ui/api/app_window_api.h"
#include "update/update_install.h"

namespace marlpdf::controller {

namespace update = marl_core::update;

UpdateInstaller::UpdateInstaller(UpdateInstallTarget target)
    : target_(std::move(target)), running_(std::make_shared<std::atomic<bool>>(false)) {}

void UpdateInstaller::start(const ControllerHandle& h) {
  if (running_->exchange(true)) return;
  const WindowRef ref = window_ref(h);
  ui::post_to_window(ref.window, [](ui::AppWindowApi& w) { show_downloading(w); });
  // The thread holds only what it posts through and its flag, so it never
  // keeps the engine alive past the application's end; its transfers end
  // when the GUI stops (stop_update_threads).
  UpdateInstallTarget target = target_;
  target.endpoint.stop = update_stop_flag();
  try {
    start_update_thread(
        [target = std::move(target), install_ui = install_ui_poster(ref), running = running_] {
          update::update_install_thread(target.endpoint, install_ui, target.exe);
          // A staged update stays the only one: another install would first
          // remove the staging folder that the GUI stop is about to apply.
          if (!update::pending_update()) running->store(false);
        });
  } catch (const std::system_error& e) {
    running_->store(false);
    marl_core::runtime::logger_for("marlpdf::controller")->warn("update failed: {}", e.what());
    ui::post_to_window(ref.window, [message = std::string(e.what())](ui::AppWindowApi& w) {
      show_update_failed(w, message);
    });
  }
}

void on_check_updates_now(const ControllerHandle& h) { spawn_update_check_thread(h, true); }

}  // namespace marlpdf::controller
