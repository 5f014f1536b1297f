#pragma once

// The settings page's update buttons: "Check now" and "Update". Both
// return at once; the work runs on a thread of its own and reports through
// closures posted to the window. UI thread.

#include <atomic>
#include <filesystem>
#include <memory>

#include "controller/core/handle.h"
#include "update/update_check.h"

namespace marlpdf::controller {

// Where an install comes from and what it replaces.
struct UpdateInstallTarget {
  marl_core::update::UpdateEndpoint endpoint = marl_core::update::default_update_endpoint();
  std::filesystem::path exe;  // the executable to replace; empty: the running one
};

// Installs one update at a time: a second request while one runs starts
// nothing. Two installs would both clear and fill the one ".update" staging
// folder, so one could delete what the other staged.
class UpdateInstaller {
 public:
  explicit UpdateInstaller(UpdateInstallTarget target = {});

  // Posts show_downloading, then starts a thread nobody joins that runs
  // update::update_install_thread: its progress, "Restarting…" and failure
  // are posted to the window, and a staged update ends the event loop (the
  // GUI stop applies it). Nothing while an install runs, nor once one has
  // staged its update.
  void start(const ControllerHandle& h);

  bool running() const { return running_->load(); }

 private:
  UpdateInstallTarget target_;
  std::shared_ptr<std::atomic<bool>> running_;
};

// "Check now": the update check asked for by the user.
void on_check_updates_now(const ControllerHandle& h);

}  // namespace marlpdf::controller
