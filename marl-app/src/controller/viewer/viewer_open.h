#pragma once

// viewer/ owns the two viewer sides: opening a page (this header), the
// render (viewer_render.h), the file stamp of the render key, the page's
// words (page_words.h), the contents rows (outline_rows.h), the preview
// highlights and their steps, selection and copy (selection.h,
// selection_image.h), the floating clips board (clips_board.h), and the
// handlers of the viewer.
//
// Opening a page in one of the two viewer sides (0 the main viewer, 1 the
// compare side), and the comparisons the highlight and render code share.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/core/file_ref.h"
#include "controller/core/handle.h"
#include "controller/core/state.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {

// The render resolution (dots per inch) and the second render figure that
// the side's zoom asks for.
struct SideZoom {
  std::uint32_t resolution = 0;
  float figure = 0;
};

// One page render for a side, as open_page_in_viewer starts it.
struct RenderPageJob {
  ViewerPageRequest request;
  std::vector<std::string> highlight_terms;
  int side = 0;
  std::uint64_t request_number = 0;  // the side's counter when the open began
  SideZoom zoom;
  bool case_sensitive = false;
  bool flag = false;
};

// The viewer's render work, provided by the viewer code. The defaults do
// nothing: no zoom figures, no render.
class ViewerTasks {
 public:
  virtual ~ViewerTasks() = default;
  // The zoom of `side` for a page whose longer side was `page_long_side_pt`
  // points (0 before the first page). UI thread.
  virtual SideZoom side_zoom(const ControllerHandle& h, ui::AppWindowApi& window, int side,
                             float page_long_side_pt);
  // Starts the render of `job` in the background. UI thread; must not wait.
  virtual void start_render(const ControllerHandle& h, RenderPageJob job);
};

// Shows `request` on `side`: takes the side's next request number, works
// out the highlight terms, records the page in the viewer state (dropping
// the rendered page when the page changes and the outline when the file
// changes), updates the side's view at once (file, page, pin and star; the
// selection when the page changed; the contents when the file changed),
// refreshes the pins model when the page changed, and starts the render.
// UI thread.
void open_page_in_viewer(const ControllerHandle& h, ui::AppWindowApi& window, int side,
                         const ViewerPageRequest& request);


// After a reset of the index: every file reference the sides hold (the
// open page, the shown page, the outline and its request, the words) takes
// id -1 and is told by its path until give_viewer_file_id, so that no side
// names whichever file takes its old id. The sides' views follow on the UI
// thread. Any thread.
void forget_viewer_file_ids(const ControllerHandle& h);

// A file at `path` got `id` in the index: each side's references to it that
// wait for an id take it, and the side's view follows on the UI thread.
// Any thread.
void give_viewer_file_id(const ControllerHandle& h, const std::filesystem::path& path,
                         std::int64_t id);

// The results list files of the current index: a side whose references
// wait for an id and name one of those files by its path take that file's
// id at once (give_viewer_file_id), so the rows and the card of the page the
// side shows are marked as for any other file. Any thread.
void give_viewer_file_ids_from_hits(const ControllerHandle& h,
                                    const std::vector<marl_core::query::SearchHit>& hits);

// After a scan: the pins and the sides that wait for their files' ids look
// them up (resolve_pins_after_scan); a page opened from a waiting pin, or
// shown across a reset of the index, waits with it even once the pin is
// gone. Any thread.
void resolve_waiting_files_after_scan(const ControllerHandle& h);

// A copy of what `side` shows, or none. Any thread.
std::optional<ViewerPageRequest> take_viewer_side_page(const ControllerHandle& h, int side);

// The highlight terms of a page: the query's terms, then the published
// highlight terms, a term dropped when a longer snippet term begins with it,
// then the snippet terms. Terms compare byte for byte with `case_sensitive`,
// else after lower-casing. When they are together longer than a render
// request takes, they are cut at whole terms, the snippet's terms kept first.
std::vector<std::string> page_highlight_terms(std::string_view query,
                                              const std::vector<std::string>& published,
                                              const std::vector<std::string>& snippet_terms,
                                              bool case_sensitive);

// False when some snippet term longer than `term` begins with it (compared
// byte for byte when case-sensitive, else lower-cased).
bool is_not_prefix_of_longer_term(const std::vector<std::string>& snippet_terms,
                                  bool case_sensitive, std::string_view term);

// Whether two render keys describe different renders.
bool render_key_differs(const RenderKey& a, const RenderKey& b);

}  // namespace marlpdf::controller
