#pragma once

// The start's pass over the window: the settings copied into the window's
// properties and the lists filled (before the window's objects exist), then
// the index counts, the running version stored, the automatic update check,
// and the start-up notice.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "appdata/app_dirs.h"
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

// The window's values that come from the settings and the user's files
// alone: the options, the theme choice, mole and tips, the folder lists, the
// recent searches, the update notes, and the first-run card with its
// candidate folders. Once per start on the UI thread, before
// run_startup_checks; the GUI start writes them before the window's objects
// are made, so the first frame is made with them (and the first-run card
// with it) and nothing is made twice.
void show_start_settings(ui::AppWindowApi& window, const marl_core::appdata::AppDirs& dirs,
                         const marl_core::appdata::AppSettings& settings);

// dark_mode from the theme setting; with a System theme it waits for the
// desktop's answer, asked since the start began. Apart from the rest, so the
// GUI start can write it as late as possible before the objects are made.
void show_start_theme(ui::AppWindowApi& window, const marl_core::appdata::AppSettings& settings);

// Runs once on the UI thread inside start_controller, on the main window,
// with the settings as loaded there and the controller's startup_reads:
// what needs the engine (the model's state, the index counts, the version
// notices). Sets settings_loaded at the end. The update check at the start
// is part of the controller's background work (start_background_work).
void run_startup_checks(ui::AppWindowApi& window, const ControllerHandle& h,
                        const StartupIndexReads& reads,
                        const marl_core::appdata::AppSettings& settings);

// The command that starts a clipboard lookup with the executable at `exe`:
// the path in double quotes (with ", \, ` and $ escaped by a backslash) and
// " --query-clipboard"; "marlpdf --query-clipboard" without a path.
std::string quick_lookup_command_for(const std::optional<std::filesystem::path>& exe);

}  // namespace marlpdf::controller
