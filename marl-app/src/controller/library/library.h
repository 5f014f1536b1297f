#pragma once

// library/ owns the user's own lists of files: History and Favourites (this
// header and library_handlers.h), the pins (pins.h, pin_list.h), opening a
// file and offering its duplicate copies (file_open.h), and opening outside
// in the desktop's PDF reader (external_open.h).
//
// The History (recently opened PDFs) and Favourites (starred PDFs) lists:
// kept in memory behind the handle's `library`, saved to library.json on the
// task pool after each change, shown as the window's history_rows and
// favourite_rows. Paths compare by path key.

#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

#include "appdata/user_files.h"
#include "controller/core/handle.h"
#include "paths/path_key.h"
#include "ui/api/row_models.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller::library {

// Puts `path` first in the history; when that changed the list, saves it
// and refreshes both window lists. UI thread.
void update_library_entry(const ControllerHandle& h, ui::AppWindowApi& window,
                          const std::filesystem::path& path);

// Stars or unstars `path`, saves, refreshes both lists, and sets the star
// of each viewer side that shows the same file. Returns the new state. UI
// thread.
bool toggle_library_favourite(const ControllerHandle& h, ui::AppWindowApi& window,
                              const std::filesystem::path& path);

// Writes the library as it is then to library.json on the task pool; a
// failure is logged as WARN "failed to save library: {}" and shown as the
// toast "Could not save library: {}". Any thread.
void save_library_task(const ControllerHandle& h);

// Rebuilds history_rows and favourite_rows (rows changed in place). UI
// thread.
void refresh_library_model(const ControllerHandle& h, ui::AppWindowApi& window);

// One row: the file name, the folder breadcrumb (relative to `home`), the
// path, and the favourite flag.
ui::LibraryEntry library_row(const std::filesystem::path& path,
                             const std::optional<marl_core::paths::PathRecord>& home,
                             bool favourite);

// The breadcrumb of the folder holding `pdf`: its folder names joined with
// " › ", without the part of the home folder when it lies inside it; "Home"
// for the home folder itself; empty when the path has no folder.
std::string folder_breadcrumb(const std::filesystem::path& pdf,
                              const std::optional<marl_core::paths::PathRecord>& home);

// One row of the duplicate-copy picker per path, in order: the file name,
// the folder breadcrumb (relative to the home folder) and the path.
std::vector<ui::CopyEntry> copy_picker_rows(const std::vector<std::filesystem::path>& paths);

}  // namespace marlpdf::controller::library
