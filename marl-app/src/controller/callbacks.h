#pragma once

// The handlers on the main window's callbacks. register_window_callbacks is
// the one place they are installed: one connection per callback of
// AppWindowApi, held by the controller; installing again replaces the
// handler the callback had (its captures are released). Handlers run on the
// UI thread, and only while the window's interface object exists.

#include <QPointer>
#include <functional>
#include <memory>

#include "controller/core/handle.h"
#include "controller/core/window_callbacks.h"

class QQuickWindow;

namespace marlpdf::controller {

class FolderPicker;

// Installs the handlers of the search input, the scope and the result
// cards; "Folder…" asks `folder_picker`. UI thread.
void install_search_handlers(WindowCallbacks& callbacks, const ControllerHandle& h,
                             std::shared_ptr<FolderPicker> folder_picker);

// Installs every handler of the main window on the controller's
// `callbacks` (again: replacing them). The handlers hold `h`; the clips
// board and the close request also hold the main `window`; the close
// request keeps the application in the tray only while `has_tray` says
// there is one (the tray comes after the window's first frame); "Add
// folder" and "Skip a folder" ask `folder_picker`. UI thread.
void register_window_callbacks(WindowCallbacks& callbacks, const ControllerHandle& h,
                               const QPointer<QQuickWindow>& window,
                               std::function<bool()> has_tray,
                               const std::shared_ptr<FolderPicker>& folder_picker);

// The main window's close request (the window has hidden itself; hidden
// here too): with keep_in_tray on and a tray to come back through, the
// interactive worker is recycled and the application stays in the tray;
// otherwise the event loop is asked to quit.
void on_close_window(const ControllerHandle& h, const QPointer<QQuickWindow>& window,
                     bool has_tray);

}  // namespace marlpdf::controller
