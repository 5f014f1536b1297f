/*
 * Looks up a completion on the task pool and shows it on the UI thread. The text travels with the
 * task and is compared with the current query before the lookup and again before the writes, so a
 * late answer is discarded.
 */
#include "controller/search/completions.h"

#include "controller/core/ui_post.h"
#include "query/completions.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {

void suggest_completions_task(const ControllerHandle& h, std::string text) {
  h.runtime->spawn([h, text = std::move(text)] {
    if (h.search->with([&](const SearchState& s) { return s.query != text; })) return;
    auto completion = h.search_db->with([&](marl_core::db::Connection& conn) {
      return marl_core::query::suggest_completions(conn, text);
    });
    // Finding no suggestion is not a failure: the empty optional is still posted and clears an
    // earlier suffix.
    if (!completion) return;
    post_on_ui(h, [text, completion = *completion](ui::AppWindowApi& window) {
      show_completions(window, text, completion);
    });
  });
}

void show_completions(ui::AppWindowApi& window, const std::string& text,
                      const std::optional<std::string>& completion) {
  const QString base = QString::fromStdString(text);
  if (window.query_text() != base) return;
  window.write_completion_base_length(static_cast<int>(base.size()));
  window.write_completion_base(base);
  window.write_completion_suffix(completion ? QString::fromStdString(*completion) : QString());
}

}  // namespace marlpdf::controller
