#pragma once

// The pins at start-up and the pins panel's rows.

#include <vector>

#include "appdata/user_files.h"
#include "controller/core/handle.h"
#include "controller/core/state.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller::stage {

// The pins of pins.json as the start keeps them: of the first kMaxPins, each
// whose file is found in the index, with its id and file name. A pin whose
// file is gone from the index is dropped; when the lookup itself fails the
// pin is kept (a database error never costs the user a pin). pins.json is
// rewritten with the kept pins when their number differs from the number
// stored; a failed write is logged as WARN "failed to save pins: {}".
std::vector<PinRecord> load_pins_at_start(const marl_core::appdata::AppDirs& dirs,
                                          IndexDbReader& search_db);

// Rebuilds pin_rows (which side shows each pin) and the pinned flag of the
// sides considered (side 0, and side 1 in compare mode). UI thread.
void refresh_pins_model(const ControllerHandle& h, ui::AppWindowApi& window);

}  // namespace marlpdf::controller::stage
