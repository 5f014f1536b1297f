/*
 * Adds the current search text to the saved history and shows the updated list in the window.
 */
#include "controller/search_history.h"

#include "appdata/user_files.h"
#include "runtime/logging.h"
#include "text/unicode.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {

namespace appdata = marl_core::appdata;

void record_search_history(const ControllerHandle& h, ui::AppWindowApi& window) {
  // The trimmed query is copied into its own string, so the file work below does not depend on the
  // search state any more.
  const std::string query = h.search->with(
      [](const SearchState& s) { return std::string(marl_core::text::trim(s.query)); });
  if (query.empty()) return;
  appdata::SearchHistory history = appdata::load_search_history(*h.dirs);
  // False when the query is already the newest entry: nothing to write.
  if (!appdata::add_search_pattern(history, query)) return;
  // A failed save is only logged; the rows below still show the new entry from the list in memory.
  if (auto saved = appdata::save_search_history(*h.dirs, history); !saved)
    marl_core::runtime::logger_for("marlpdf::controller")
        ->warn("failed to save search history: {}", saved.error().message);
  std::vector<QString> rows;
  rows.reserve(history.patterns.size());
  for (const auto& pattern : history.patterns) rows.push_back(QString::fromStdString(pattern));
  window.recent_searches()->set_rows(std::move(rows));
}

}  // namespace marlpdf::controller
