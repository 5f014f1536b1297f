#pragma once

// The pin list: loaded at start-up, resolved once a scan has found the
// files of waiting pins, saved to pins.json, and shown as the pins panel's
// rows.

#include <filesystem>
#include <functional>
#include <cstdint>
#include <optional>
#include <vector>

#include "appdata/user_files.h"
#include "controller/core/handle.h"
#include "controller/core/state.h"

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

// After a full scan: looks the pins that have no file id yet, and the pages
// the viewer sides show without one, up again (on the task pool). A pin
// whose file is now in the index takes its id and name, and so does a side
// (give_viewer_file_id); a pin whose file is neither in the index nor on
// disk is dropped and the pins are saved. The pins panel's rows are
// rebuilt. Any thread.
// `also_waiting` names other files that wait for an id (a viewer side's),
// looked up in the same pass; `found` is told of each waiting file the index
// now holds, with its id.
void resolve_pins_after_scan(
    const ControllerHandle& h, std::vector<std::filesystem::path> also_waiting = {},
    std::function<void(const std::filesystem::path&, std::int64_t)> found = {});

// Rebuilds pin_rows (which side shows each pin) and the pinned flag of the
// sides considered (side 0, and side 1 in compare mode). UI thread.
void refresh_pins_model(const ControllerHandle& h, ui::AppWindowApi& window);

// Writes the pin list to pins.json on the pool. Saves run one at a time and
// each writes the list as it is when it starts, so the file ends with the
// newest list whatever order queued saves run in. A failure is logged as
// WARN "failed to save pins: {}" and shown as the toast "Could not save
// pins: {}"; the list in memory then goes back to the pins last saved, and
// the rows and the sides' pin buttons follow. A new pin given as `pinned` is
// announced as "Pinned {label}" once a written file holds it: never after a
// failure, nor when it was unpinned before the save ran.
void save_pins_task(const ControllerHandle& h, std::optional<PinRecord> pinned = {});

}  // namespace marlpdf::controller::stage
