/*
 * Changes the user's settings as one locked sequence of copy, change, hand-over and save, so that
 * each change starts from the result of the one before.
 */
#include "controller/settings/settings_apply.h"

#include <fmt/format.h>

#include <mutex>

#include "controller/core/toasts.h"
#include "indexer/indexer.h"
#include "runtime/logging.h"

namespace marlpdf::controller {

namespace appdata = marl_core::appdata;
namespace idx = marl_core::indexer;

void report_settings_save_failure(const WindowRef& window, const std::string& error) {
  marl_core::runtime::logger_for("marlpdf::controller")->warn("failed to save settings: {}", error);
  post_toast(window, fmt::format("Could not save settings: {}", error));
}

appdata::AppSettings apply_settings(const ControllerHandle& h, const SettingsChange& change) {
  std::lock_guard apply(*h.apply_lock);
  appdata::AppSettings next = read_current_settings(h);
  // Copied before the change runs, because the change edits next in place.
  const auto old_roots = next.roots;
  if (change) change(next);
  if (!idx::same_path_list(old_roots, next.roots)) h.roots_changed->exchange(true);
  // Still under apply_lock, so the snapshot of the next change already holds this one.
  idx::set_index_roots(*h.indexer, next);
  // Comes after the hand-over, so a failed write takes nothing back.
  if (auto saved = appdata::save_settings(*h.dirs, next); !saved)
    report_settings_save_failure(window_ref(h), saved.error().message);
  return next;
}

appdata::AppSettings read_current_settings(const ControllerHandle& h) {
  return h.settings->snapshot();
}

}  // namespace marlpdf::controller
