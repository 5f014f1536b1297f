/*
 * Turns the window's library callbacks into calls on the library and the file opener, converting
 * each path from its window form first. Opening needs only the handle, as its answer comes later;
 * both toggles also take the window, whose rows and stars they update before returning.
 */
#include "controller/library/library_handlers.h"

#include "controller/core/ui_paths.h"
#include "controller/core/window_callbacks.h"
#include "controller/library/file_open.h"
#include "controller/library/library.h"
#include "controller/viewer/viewer_open.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller::library {

void on_open_library_file(const ControllerHandle& h, const QString& path) {
  open_library_file_task(h, path_from_ui(path));
}

void on_toggle_favourite_path(const ControllerHandle& h, ui::AppWindowApi& window,
                              const QString& path) {
  toggle_library_favourite(h, window, path_from_ui(path));
}

void on_favourite_viewer_file(const ControllerHandle& h, ui::AppWindowApi& window, int side) {
  // The path comes from the page the side has open, not from a list row.
  if (auto shown = take_viewer_side_page(h, side == 1 ? 1 : 0))
    toggle_library_favourite(h, window, shown->path);
}

void install_library_handlers(WindowCallbacks& cb, const ControllerHandle& h) {
  using Api = ui::AppWindowApi;
  cb.install(&Api::open_library_file, handle_only(h, on_open_library_file));
  cb.install(&Api::toggle_favourite_path, window_bound(h, on_toggle_favourite_path));
  cb.install(&Api::favourite_viewer_file, window_bound(h, on_favourite_viewer_file));
}

}  // namespace marlpdf::controller::library
