#pragma once

// The pins at start-up and the pins panel's rows.

#include <vector>

#include "appdata/user_files.h"
#include "controller/handle.h"
#include "controller/state.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller::stage {

// The pins of pins.json as the start keeps them: the first kMaxPins, each
// with its file's id and name from the index. A pin is dropped only when its
// file is gone for good: not in the index and nothing at its path on disk. A
// pin whose file is not in the index yet (a new, rebuilt or moved-aside
// index) or whose lookup fails is kept with file id -1 and its path's file
// name, until resolve_pins_after_scan; a database error or an empty index
// never costs the user a pin. pins.json is rewritten with the kept pins when
// their number differs from the number stored; a failed write is logged as
// WARN "failed to save pins: {}".
std::vector<PinRecord> load_pins_at_start(const marl_core::appdata::AppDirs& dirs,
                                          IndexDbReader& search_db);

// After a full scan: looks the pins that have no file id yet up again (on
// the task pool). A pin whose file is now in the index takes its id and
// name; one whose file is neither in the index nor on disk is dropped and
// the pins are saved. The pins panel's rows are rebuilt. Any thread.
void resolve_pins_after_scan(const ControllerHandle& h);

// Rebuilds pin_rows (which side shows each pin) and the pinned flag of the
// sides considered (side 0, and side 1 in compare mode). UI thread.
void refresh_pins_model(const ControllerHandle& h, ui::AppWindowApi& window);

}  // namespace marlpdf::controller::stage
