/*
 * Runs the update check on its own thread and turns its outcome, and the stages of an install,
 * into status text and flags on the window. The show_ functions write to the window directly and
 * so belong on the UI thread; worker threads reach them only through closures passed to
 * post_on_ui. A check posts its busy state, starts the thread and later posts one result that ends
 * the busy state. An install gets its closures from install_ui_poster, where a failure ends the
 * busy state but a restart does not.
 */
#include "controller/updates/update_status.h"

#include <fmt/format.h>

#include <system_error>
#include <thread>

#include "controller/core/ui_post.h"
#include "controller/updates/update_threads.h"
#include "runtime/logging.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {

namespace update = marl_core::update;

namespace {

// Runs fn(window) on the UI thread later, when the window still exists.
void post_on_ui(const WindowRef& ref, std::function<void(ui::AppWindowApi&)> fn) {
  ui::post_to_window(ref.window,
                     [ui_thread = ref.ui_thread, fn = std::move(fn)](ui::AppWindowApi& w) {
                       // A closure that arrives on another thread is dropped without a trace, so
                       // fn never touches the window from there.
                       if (std::this_thread::get_id() == ui_thread) fn(w);
                     });
}

}  // namespace

void show_checking(ui::AppWindowApi& window, bool asked) {
  window.write_update_busy(true);
  if (asked) window.write_update_status_text(QStringLiteral("Checking\u2026"));
}

void show_update_check_result(ui::AppWindowApi& window, const update::CheckOutcome& outcome,
                              bool asked) {
  window.write_update_busy(false);
  switch (outcome.kind) {
    case update::CheckOutcome::Kind::Newer: {
      const std::string& version = update::offered_version(outcome.latest);
      window.write_update_available(true);
      window.write_update_status_text(
          QString::fromStdString(fmt::format("Version {} is available.", version)));
      if (!asked)
        window.show_toast(
            QString::fromStdString(fmt::format("MarlPdf {} is available. See Settings.", version)));
      break;
    }
    // update_available is not written here or for a failure, so a newer version found by an
    // earlier check stays on offer.
    case update::CheckOutcome::Kind::NotNewer:
      window.write_update_status_text(QStringLiteral("You are up to date."));
      break;
    case update::CheckOutcome::Kind::Failed:
      window.write_update_status_text(asked ? QStringLiteral("Could not check. Are you online?")
                                            : QString());
      break;
  }
}

void spawn_update_check_thread(const ControllerHandle& h, bool asked) {
  const WindowRef ref = window_ref(h);
  // Posted before the thread starts, so that it is queued ahead of any result. In the other order
  // a quick result could be overtaken, and the window would stay busy.
  post_on_ui(ref, [asked](ui::AppWindowApi& w) { show_checking(w, asked); });
  // The thread holds only what it posts through, so that it never keeps
  // the engine alive past the application's end; its request ends when the
  // GUI stops (stop_update_threads).
  update::UpdateEndpoint endpoint = update::default_update_endpoint();
  // Has to be set before endpoint is moved into the thread's closure, which keeps its own copy.
  endpoint.stop = update_stop_flag();
  try {
    start_update_thread([ref, asked, endpoint = std::move(endpoint)] {
      // The callback's reference is to the closure's own copy of ref, which lives until
      // update_check_thread returns.
      update::update_check_thread(endpoint, asked,
                                  [&ref](const update::CheckOutcome& outcome, bool asked_by_user) {
                                    // Logged on the check's thread rather than in the posted
                                    // closure, so the warning appears even when the window is
                                    // already gone.
                                    if (outcome.kind == update::CheckOutcome::Kind::Failed)
                                      marl_core::runtime::logger_for("marlpdf::controller")
                                          ->warn("update check failed: {}", outcome.failure);
                                    // The outcome is captured by value, because the closure runs
                                    // later on the UI thread, when the callback's argument may no
                                    // longer exist.
                                    post_on_ui(ref, [outcome, asked_by_user](ui::AppWindowApi& w) {
                                      show_update_check_result(w, outcome, asked_by_user);
                                    });
                                  });
    });
  } catch (const std::system_error& e) {
    // No thread, no check: the window is told, as by a check that failed,
    // so that it does not wait on one that never runs; the next check tries
    // again.
    marl_core::runtime::logger_for("marlpdf::controller")
        ->warn("update check failed: {}", e.what());
    update::CheckOutcome failed;
    failed.kind = update::CheckOutcome::Kind::Failed;
    failed.failure = e.what();
    post_on_ui(ref, [failed = std::move(failed), asked](ui::AppWindowApi& w) {
      show_update_check_result(w, failed, asked);
    });
  }
}

void show_update_progress(ui::AppWindowApi& window, std::uint64_t percent) {
  window.write_update_status_text(
      QString::fromStdString(fmt::format("Downloading\u2026 {}%", percent)));
}

void show_downloading(ui::AppWindowApi& window) {
  window.write_update_busy(true);
  window.write_update_status_text(QStringLiteral("Downloading\u2026"));
}

void show_restarting(ui::AppWindowApi& window) {
  window.write_update_status_text(QStringLiteral("Restarting\u2026"));
}

void show_update_failed(ui::AppWindowApi& window, const std::string& message) {
  window.write_update_busy(false);
  window.write_update_needs_download(true);
  // The message sits inside the sentence, so it should have no full stop of its own: "the download
  // was cut short" gives "Could not update (the download was cut short). Download it from the
  // website."
  window.write_update_status_text(QString::fromStdString(
      fmt::format("Could not update ({}). Download it from the website.", message)));
}

// The returned function owns a copy of the WindowRef, since the install thread calls it long after
// this function has returned.
update::ProgressFn update_progress_poster(const WindowRef& window) {
  return [window](unsigned percent) {
    post_on_ui(window, [percent](ui::AppWindowApi& w) { show_update_progress(w, percent); });
  };
}

update::InstallUi install_ui_poster(const WindowRef& window) {
  update::InstallUi ui;
  ui.show_progress = update_progress_poster(window);
  ui.show_restarting = [window] {
    post_on_ui(window, [](ui::AppWindowApi& w) { show_restarting(w); });
  };
  // The text is copied into the posted closure, as the reference is good only during the call.
  ui.show_failure = [window](const std::string& failure) {
    post_on_ui(window, [failure](ui::AppWindowApi& w) { show_update_failed(w, failure); });
  };
  // Runs on the thread that calls it, unlike the three closures above, which hand their work to
  // the UI thread.
  ui.quit_event_loop = [] { on_tray_quit(); };
  return ui;
}

}  // namespace marlpdf::controller
