/*
 * Clears the search in two layers: clear_search drops the query and the dismissed chips, lets
 * forget_search_results empty the results and their display, then resets the active viewer side.
 * Within both functions the search state changes before the window is written.
 */
#include "controller/search/clear_search.h"

#include "controller/core/toasts.h"
#include "controller/library/pin_list.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {

void forget_search_results(const ControllerHandle& h, ui::AppWindowApi& window) {
  h.search->with([&](SearchState& s) {
    bump_search_generation(h, s);
    s.forget_results();
    s.expanded_cards.clear();
    s.collapsed_cards.clear();
  });
  window.result_cards()->set_rows({});
  window.write_has_results(false);
  window.write_result_summary(QString());
  window.write_refining(false);
  window.write_result_timing(QString());
}

void clear_search(const ControllerHandle& h, ui::AppWindowApi& window) {
  h.search->with([&](SearchState& s) {
    s.query.clear();
    s.dismissed_keys.clear();
  });
  forget_search_results(h, window);
  window.write_query_text(QString());
  window.query_chips()->set_rows({});
  window.write_query_blank(true);
  window.write_published_query_text(QString());

  // The record is edited as a copy, so fields not reset here keep their values when it is assigned
  // back.
  const int side = active_viewer_side(window);
  ui::ViewerSideView* view = window.side(side);
  ui::ViewerSideRecord record = view->record();
  record.file_id = -1;
  record.open = false;
  record.loading = false;
  record.render_failed = false;
  record.title.clear();
  record.page = 1;
  record.page_count = 1;
  record.match_rects.clear();
  view->assign(record);

  h.side_requests->next(side);
  // A pending open request is dropped too, or it would outlive the page just closed.
  h.viewer->with([side](ViewerState& v) { v.sides[side].open_request.reset(); });
  stage::refresh_pins_model(h, window);
}

}  // namespace marlpdf::controller
