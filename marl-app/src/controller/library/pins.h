#pragma once

// The pinned pages: pinning (a toggle, at most kMaxPins), unpinning, the
// pin's label, saving pins.json, compare mode on and off, and the handlers
// of the pins panel and the viewer's pin controls.
//
// Everything here runs on the UI thread except the save, which runs on the
// controller's pool. The pin list and the viewer state are separate locks,
// never held together: each step copies out what it needs and lets go.

#include <cstdint>
#include <string>
#include <string_view>

#include "controller/core/handle.h"
#include "controller/core/state.h"

namespace marlpdf::controller {
class WindowCallbacks;
}

namespace marlpdf::controller::stage {

// The label of a pin without an outline entry: the last component of the
// display name without its final extension ("a.b.pdf" gives "a.b"); a name
// without a dot, one whose only dot leads, and ".." stay whole; a name with
// no last component stays as it is.
std::string file_stem_label(std::string_view display_name);

// `label` cut to its first 32 Unicode scalar values followed by "…" when it
// is longer; never splits a UTF-8 sequence (invalid bytes count as one
// value each).
std::string cut_pin_label(std::string_view label);

// The label of a new pin of `request`: the title of the outline entry the
// page lies in, from the outline a side holds for the same file (side 0
// first), else the file stem; then cut to 32 values.
std::string pin_label(const ControllerHandle& h, const ViewerPageRequest& request);

// Pins `request`'s page, or unpins it when it is pinned already. A ninth
// page is refused with a toast. A new pin is shown in the rows and saved,
// and announced as "Pinned {label}" once saved (see save_pins_task).
void pin_page(const ControllerHandle& h, ui::AppWindowApi& window,
              const ViewerPageRequest& request);

// Removes pin `row` (nothing when out of range), saves, and ends compare
// mode when no pin is left.
void unpin_page(const ControllerHandle& h, ui::AppWindowApi& window, int row);

// On: side 1 shows the first pin whose page differs from side 0's, else
// the first pin, else side 0's page; without pins and with nothing on side
// 0 nothing changes. Off: side 1 is emptied (work still running for it is
// dropped) and side 0 becomes the active side.
void set_compare_mode(const ControllerHandle& h, ui::AppWindowApi& window, bool on);

// The handlers. A side of 1 means side 1, any other side 0.
void on_pin_viewer_page(const ControllerHandle& h, ui::AppWindowApi& window, int side);
// Finds the file among the current hits, else on side 0, else on side 1;
// nothing when none shows it. The page is taken as given.
void on_pin_from_menu(const ControllerHandle& h, ui::AppWindowApi& window, int file_id, int page);
void on_unpin_page(const ControllerHandle& h, ui::AppWindowApi& window, int index);
// Opens pin `index` on `side` (side 1 turns compare mode on), makes that
// side active and puts the file first in the history.
void on_open_pinned_page(const ControllerHandle& h, ui::AppWindowApi& window, int index, int side);
void on_set_compare_mode(const ControllerHandle& h, ui::AppWindowApi& window, bool on);

// Installs the handlers above. UI thread.
void install_pin_handlers(WindowCallbacks& callbacks, const ControllerHandle& h);

}  // namespace marlpdf::controller::stage
