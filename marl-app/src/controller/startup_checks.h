#pragma once

// The start's one pass over the window: the settings copied into the
// window's properties, the lists filled, the index counts, the running
// version stored, the automatic update check, and the start-up notice.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "appdata/settings.h"
#include "controller/core/handle.h"
#include "db/file_rows.h"

namespace marl_core::indexer {
class IndexDbWriter;
}

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {

// What the window shows from the index at start: the counts, and how many
// files were extracted by an older version (none when the query failed).
struct StartupIndexReads {
  marl_core::db::IndexCounts counts;
  std::optional<std::int64_t> stale;
};

// Reads them through the index's writer connection, before the indexer's
// loop runs (nothing else waits for the writer then). Any thread but the UI
// thread, which does no database work.
StartupIndexReads read_startup_index(marl_core::indexer::IndexDbWriter& index_db);

// Runs once on the UI thread inside start_controller, on the main window,
// with the settings as loaded there and the controller's startup_reads.
// Sets settings_loaded at the end.
void run_startup_checks(ui::AppWindowApi& window, const ControllerHandle& h,
                        const StartupIndexReads& reads,
                        const marl_core::appdata::AppSettings& settings);

// The command that starts a clipboard lookup with the executable at `exe`:
// the path in double quotes (with ", \, ` and $ escaped by a backslash) and
// " --query-clipboard"; "marlpdf --query-clipboard" without a path.
std::string quick_lookup_command_for(const std::optional<std::filesystem::path>& exe);

}  // namespace marlpdf::controller
