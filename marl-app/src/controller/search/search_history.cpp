#include "controller/search/search_history.h"

#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "appdata/json_file.h"
#include "appdata/user_files.h"
#include "controller/core/toasts.h"
#include "controller/core/ui_post.h"
#include "runtime/logging.h"
#include "text/unicode.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {

namespace appdata = marl_core::appdata;

namespace {

// Adds `query` to history.json; the patterns to show when they changed.
// Loads and writes one at a time, so that two records never lose one.
// A failed write is logged and shown as a toast; the list shown still
// changes.
std::optional<std::vector<QString>> store_search_query(const ControllerHandle& h,
                                                       const std::string& query) {
  static std::mutex file_lock;
  std::lock_guard lock(file_lock);
  appdata::SearchHistory history = appdata::load_search_history(*h.dirs);
  for (std::string& refused : appdata::json_file::take_refused_reads())
    post_toast(h, std::move(refused));
  // False when the query is already the newest entry: nothing to write.
  if (!appdata::add_search_pattern(history, query)) return std::nullopt;
  if (auto saved = appdata::save_search_history(*h.dirs, history); !saved) {
    marl_core::runtime::logger_for("marlpdf::controller")
        ->warn("failed to save search history: {}", saved.error().message);
    post_toast(h, fmt::format("Could not save search history: {}", saved.error().message));
  }
  std::vector<QString> rows;
  rows.reserve(history.patterns.size());
  for (const auto& pattern : history.patterns) rows.push_back(QString::fromStdString(pattern));
  return rows;
}

std::string current_query(const ControllerHandle& h) {
  return h.search->with(
      [](const SearchState& s) { return std::string(marl_core::text::trim(s.query)); });
}

}  // namespace

void record_search_history_task(const ControllerHandle& h) {
  const std::string query = current_query(h);
  if (query.empty()) return;
  // In order: the query submitted last is the newest entry.
  h.history_saves->post(*h.runtime, [h, query] {
    if (auto rows = store_search_query(h, query))
      post_on_ui(h, [rows = std::move(*rows)](ui::AppWindowApi& window) mutable {
        window.recent_searches()->set_rows(std::move(rows));
      });
  });
}

}  // namespace marlpdf::controller
