#include "controller/messages.h"

#include "controller/stage.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {

WindowRef window_ref(const ControllerHandle& h) { return WindowRef{h.ui_thread, h.window}; }

void post_toast(const WindowRef& window, std::string text) {
  ui::post_to_window(window.window, [ui_thread = window.ui_thread,
                                     text = QString::fromStdString(text)](ui::AppWindowApi& w) {
    if (std::this_thread::get_id() == ui_thread) w.show_toast(text);
  });
}

void post_toast(const ControllerHandle& h, std::string text) {
  post_toast(window_ref(h), std::move(text));
}

int active_viewer_side(const ui::AppWindowApi& window) {
  return window.compare_mode() && window.active_side() == 1 ? 1 : 0;
}

void clear_search(const ControllerHandle& h, ui::AppWindowApi& window) {
  h.search->with([&](SearchState& s) {
    s.query.clear();
    bump_search_generation(h, s);
    s.forget_results();
    s.dismissed_keys.clear();
    s.expanded_cards.clear();
    s.collapsed_cards.clear();
  });

  window.result_cards()->set_rows({});
  window.write_query_text(QString());
  window.query_chips()->set_rows({});
  window.write_query_blank(true);
  window.write_has_results(false);
  window.write_published_query_text(QString());
  window.write_result_summary(QString());
  window.write_refining(false);
  window.write_result_timing(QString());

  const int side = active_viewer_side(window);
  ui::ViewerSideView* view = window.side(side);
  ui::ViewerSideRecord record = view->record();
  record.file_id = -1;
  record.open = false;
  record.title.clear();
  record.page = 1;
  record.page_count = 1;
  record.match_rects.clear();
  view->assign(record);

  h.side_requests->next(side);
  h.viewer->with([side](ViewerState& v) { v.sides[side].open_request.reset(); });
  stage::refresh_pins_model(h, window);
}

}  // namespace marlpdf::controller
