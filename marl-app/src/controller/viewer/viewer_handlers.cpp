/*
 * Turns the window's viewer callbacks into work on the two sides. The page, zoom and swap handlers
 * copy a side's open request out of the viewer state, adjust it where needed and hand it to
 * open_page_in_viewer, which updates state and view and starts the render. The contents filter
 * changes the side's view record alone. Opening or revealing a PDF elsewhere needs just a path and
 * a page, passed to spawn_open_file or open_externally_or_reveal.
 */
#include "controller/viewer/viewer_handlers.h"

#include <algorithm>
#include <array>

#include "controller/core/ui_paths.h"
#include "controller/core/window_callbacks.h"
#include "controller/library/external_open.h"
#include "controller/library/file_open.h"
#include "controller/library/pin_list.h"
#include "controller/viewer/outline_rows.h"
#include "controller/viewer/page_words.h"
#include "controller/viewer/selection.h"
#include "controller/viewer/viewer_open.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {

namespace {

// Folds the UI's number to 0 or 1, which the handlers rely on when they index the sides directly:
// 1 stays 1, while -1 or 7 becomes 0.
int side_of(int side) { return static_cast<int>(SideRequests::side_index(side)); }

// The side's request and its page count (1 while unknown).
std::optional<std::pair<ViewerPageRequest, std::int32_t>> side_page(const ControllerHandle& h,
                                                                    int side) {
  return h.viewer->with([&](const ViewerState& v) {
    const ViewerSideState& s = v.sides[SideRequests::side_index(side)];
    std::optional<std::pair<ViewerPageRequest, std::int32_t>> out;
    // The count is at least 1, so the range 1..count that the callers clamp to is valid before the
    // page count is known.
    if (s.open_request)
      out.emplace(*s.open_request,
                  std::max<std::int32_t>(1, static_cast<std::int32_t>(s.page_count)));
    return out;
  });
}

// The native bytes of a path from the UI; empty for an empty text, which
// would otherwise name the working folder.
std::string native_path(const QString& text) {
  if (text.isEmpty()) return {};
  return path_from_ui(text).string();
}

}  // namespace

void on_show_file_in_folder(const ControllerHandle& h, ui::AppWindowApi&, const QString& path) {
  if (std::string native = native_path(path); !native.empty())
    spawn_open_file(h, std::move(native), 1, true);
}

void on_open_file_in_viewer(const ControllerHandle& h, ui::AppWindowApi&, const QString& path,
                            int page) {
  // The page is raised to 1 before the unsigned cast; -1 would otherwise turn into 4294967295.
  if (std::string native = native_path(path); !native.empty())
    spawn_open_file(h, std::move(native), static_cast<std::uint32_t>(std::max(page, 1)), false);
}

void on_open_side_in_viewer(const ControllerHandle& h, ui::AppWindowApi&, int side) {
  if (auto request = take_viewer_side_page(h, side_of(side)))
    spawn_open_file(h, request->path.string(), static_cast<std::uint32_t>(request->page), false);
}

void on_show_side_in_folder(const ControllerHandle& h, ui::AppWindowApi&, int side) {
  if (auto request = take_viewer_side_page(h, side_of(side)))
    spawn_open_file(h, request->path.string(), static_cast<std::uint32_t>(request->page), true);
}

void on_open_externally(const ControllerHandle& h, ui::AppWindowApi& window, const QString& path,
                        int page, bool reveal) {
  if (path.isEmpty()) return;
  open_externally_or_reveal(h, window, path_from_ui(path),
                            static_cast<std::uint32_t>(std::max(page, 1)), reveal);
}

void on_go_to_page(const ControllerHandle& h, ui::AppWindowApi& window, int side, int page) {
  side = side_of(side);
  auto shown = side_page(h, side);
  if (!shown) return;
  auto& [request, count] = *shown;
  // With 12 pages, 0 gives page 1 and 99 gives page 12. Opening the page already shown still goes
  // through, so it is rendered again.
  request.page = std::min(std::max(page, 1), count);
  request.highlight_words.reset();
  open_page_in_viewer(h, window, side, request);
}

void on_step_page(const ControllerHandle& h, ui::AppWindowApi& window, int side, int step) {
  side = side_of(side);
  auto shown = side_page(h, side);
  if (!shown) return;
  auto& [request, count] = *shown;
  // The sum is taken in 64 bits, so a huge step cannot overflow before the clamp. On page 3 of 10,
  // a step of -5 lands on 1 and a step of 20 on 10.
  const std::int64_t target =
      std::clamp<std::int64_t>(static_cast<std::int64_t>(request.page) + step, 1, count);
  if (target == request.page) return;
  request.page = static_cast<std::int32_t>(target);
  open_page_in_viewer(h, window, side, request);
}

// The zoom value is not read here: side_zoom works out the resolution, just as it does for
// open_page_in_viewer, so the two figures can be compared.
void on_zoom_viewer_side(const ControllerHandle& h, ui::AppWindowApi& window, int side, float) {
  side = side_of(side);
  std::optional<ViewerPageRequest> request;
  float long_side_pt = 0;
  std::optional<std::uint32_t> in_flight;
  std::uint32_t bitmap_px = 0;
  h.viewer->with([&](const ViewerState& v) {
    const ViewerSideState& s = v.sides[static_cast<std::size_t>(side)];
    request = s.open_request;
    long_side_pt = s.page_long_side_pt;
    in_flight = s.render_resolution;
    bitmap_px = s.rendered_max_px;
  });
  if (!request) return;
  const std::uint32_t dpi = h.viewer_tasks->side_zoom(h, window, side, long_side_pt).resolution;
  // A page of L points needs L * dpi / 72 pixels along its longer side. For 842 points at 144 dpi
  // that is 1684: a bitmap of 1600 passes, as 1760 covers it, while one of 1500 reaches 1650 and
  // is rendered again. With the page size still unknown (0), a request at the same resolution is
  // the one thing that stops a new render.
  const bool good_enough =
      in_flight == dpi ||
      (long_side_pt > 0 && bitmap_px * 1.1 >= long_side_pt * static_cast<double>(dpi) / 72.0);
  if (!good_enough) open_page_in_viewer(h, window, side, *request);
}

void on_filter_contents(const ControllerHandle& h, ui::AppWindowApi& window, int side,
                        const QString& filter) {
  side = side_of(side);
  auto rows =
      h.viewer->with([&](const ViewerState& v) -> std::optional<std::vector<ui::ContentsRow>> {
        const ViewerSideState& s = v.sides[static_cast<std::size_t>(side)];
        // No outline differs from an outline without matching rows: the former leaves the view
        // untouched, the latter empties the list.
        if (!s.outline) return std::nullopt;
        return filter_outline_rows(s.outline->entries, filter.toStdString());
      });
  if (!rows) return;
  ui::ViewerSideView* view = window.side(side);
  ui::ViewerSideRecord r = view->record();
  r.outline_rows = std::move(*rows);
  // Filtering shifts the rows, so the current entry is found again by its outline index; -1 stays
  // when the filter hides it.
  r.current_row = -1;
  for (std::size_t row = 0; row < r.outline_rows.size(); ++row) {
    if (r.outline_rows[row].outline_index == r.current_outline_index) {
      r.current_row = static_cast<int>(row);
      break;
    }
  }
  view->assign(r);
}

void on_swap_viewer_sides(const ControllerHandle& h, ui::AppWindowApi& window) {
  std::array<std::optional<ViewerPageRequest>, 2> requests;
  h.viewer->with([&](ViewerState& v) {
    // The whole state moves, page size included, so the opens below ask side_zoom with the size of
    // the page that is now on that side.
    std::swap(v.sides[0], v.sides[1]);
    for (std::size_t side = 0; side < 2; ++side) {
      ViewerSideState& s = v.sides[side];
      // open_page_in_viewer finds the page unchanged on its new side and would keep the words, so
      // they and their key are dropped here.
      s.render_resolution.reset();
      s.words.reset();
      s.words_key = {};
      requests[side] = s.open_request;
    }
  });
  // A copy, because the next line overwrites side 0's record.
  const ui::ViewerSideRecord left = window.side(0)->record();
  window.side(0)->assign(window.side(1)->record());
  window.side(1)->assign(left);
  for (int side : {0, 1}) {
    // Cleared by hand for the same reason: reopening an unchanged page leaves its selection alone.
    stage::clear_side_selection(h, window, side);
    if (!requests[side]) {
      // Results still on their way for the old content are dropped.
      h.side_requests->next(side);
      continue;
    }
    open_page_in_viewer(h, window, side, *requests[side]);
    // The task runs later on another thread, so it holds its own copies of the handle, side and
    // request.
    h.runtime->spawn(
        [h, side, request = *requests[side]] { stage::read_page_words(h, side, request); });
  }
  // The opens above refresh the pins model only on a page change, which a swap does not count as.
  stage::refresh_pins_model(h, window);
}

void install_viewer_handlers(WindowCallbacks& cb, const ControllerHandle& h) {
  using Api = ui::AppWindowApi;
  cb.install(&Api::show_file_in_folder, window_bound(h, on_show_file_in_folder));
  cb.install(&Api::open_file_in_viewer, window_bound(h, on_open_file_in_viewer));
  cb.install(&Api::open_side_in_viewer, window_bound(h, on_open_side_in_viewer));
  cb.install(&Api::show_side_in_folder, window_bound(h, on_show_side_in_folder));
  cb.install(&Api::open_externally, window_bound(h, on_open_externally));
  cb.install(&Api::go_to_page, window_bound(h, on_go_to_page));
  cb.install(&Api::step_page, window_bound(h, on_step_page));
  cb.install(&Api::zoom_viewer_side, window_bound(h, on_zoom_viewer_side));
  cb.install(&Api::filter_contents, window_bound(h, on_filter_contents));
  cb.install(&Api::swap_viewer_sides, window_bound(h, on_swap_viewer_sides));
}

}  // namespace marlpdf::controller
