#pragma once

// The handlers of the History and Favourites rows and of the viewer's
// favourite entry, on the library of library.h.

#include <QString>

#include "controller/core/handle.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {
class WindowCallbacks;
}

namespace marlpdf::controller::library {

// The handlers of the History and Favourites rows and of the viewer's
// favourite entry. Paths arrive in the window's path form (ui_paths.h).
// Opening looks the file up on the pool (no window needed until the
// answer); the star and the viewer entry toggle on the UI thread; a side of
// 1 means side 1, any other side 0, and a side that shows nothing does
// nothing.
void on_open_library_file(const ControllerHandle& h, const QString& path);
void on_toggle_favourite_path(const ControllerHandle& h, ui::AppWindowApi& window,
                              const QString& path);
void on_favourite_viewer_file(const ControllerHandle& h, ui::AppWindowApi& window, int side);

// Installs the three handlers above. UI thread.
void install_library_handlers(WindowCallbacks& callbacks, const ControllerHandle& h);

}  // namespace marlpdf::controller::library
