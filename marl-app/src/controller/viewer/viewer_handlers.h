#pragma once

// The handlers of a viewer side's page, zoom and contents callbacks, and
// of handing a shown or listed PDF to the external viewer or the file
// manager. UI thread, inside the window's callback frame; slow work is
// spawned (the page opener renders on the pool, the copies are looked up
// by spawn_open_file). A side number of 1 means side 1, any other side 0.

#include <QString>

#include "controller/core/handle.h"

namespace marlpdf::controller {

class WindowCallbacks;

void on_show_file_in_folder(const ControllerHandle& h, ui::AppWindowApi& window,
                            const QString& path);
void on_open_file_in_viewer(const ControllerHandle& h, ui::AppWindowApi& window,
                            const QString& path, int page);
void on_open_side_in_viewer(const ControllerHandle& h, ui::AppWindowApi& window, int side);
void on_show_side_in_folder(const ControllerHandle& h, ui::AppWindowApi& window, int side);
void on_open_externally(const ControllerHandle& h, ui::AppWindowApi& window, const QString& path,
                        int page, bool reveal);
// Opens page `page` of the side's document, within 1..page count, afresh
// and without the hit's word boxes.
void on_go_to_page(const ControllerHandle& h, ui::AppWindowApi& window, int side, int page);
// The page `step` away, within the document; nothing at either end.
void on_step_page(const ControllerHandle& h, ui::AppWindowApi& window, int side, int step);
// Renders the side again when its zoom needs a finer bitmap than the one
// on screen (by more than 10 %) and none at that resolution is on its way.
void on_zoom_viewer_side(const ControllerHandle& h, ui::AppWindowApi& window, int side, float zoom);
// Lists the outline entries whose titles hold `filter`.
void on_filter_contents(const ControllerHandle& h, ui::AppWindowApi& window, int side,
                        const QString& filter);

// Exchanges what the two sides show; each renders and reads its words
// again for its new place, without a selection.
void on_swap_viewer_sides(const ControllerHandle& h, ui::AppWindowApi& window);

// Installs the handlers above. UI thread.
void install_viewer_handlers(WindowCallbacks& callbacks, const ControllerHandle& h);

}  // namespace marlpdf::controller
