/*
 * Keeps the history and favourites in one shared, locked library and turns them into window rows
 * and a saved file. A change is made in memory first; the queued save and the row rebuild then
 * each read the library again, so both see that change or a newer one. Rows, breadcrumbs and the
 * copy picker share the same row builder, which keeps text for display apart from the path that
 * identifies the file.
 */
#include "controller/library/library.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <unordered_set>

#include "controller/core/toasts.h"
#include "controller/core/ui_paths.h"
#include "controller/viewer/viewer_open.h"
#include "indexer/roots.h"
#include "runtime/logging.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller::library {

namespace appdata = marl_core::appdata;
namespace idx = marl_core::indexer;

namespace {

// The tests capture warnings under this name, so their check that no save failed depends on it
// staying the same.
constexpr std::string_view kLogTarget = "marlpdf::controller::library";
constexpr std::string_view kCrumbSeparator = " \u203A ";

// The path's names, without the root, "." and "..", as bytes.
std::vector<std::string> raw_components(const std::filesystem::path& path) {
  // Iterating "/home/u/./docs/" gives "/", "home", "u", ".", "docs" and an empty last name for the
  // trailing slash; "home", "u" and "docs" are kept.
  std::vector<std::string> parts;
  for (const auto& part : path) {
    const std::string& name = part.native();
    if (name.empty() || name == "/" || name == "." || name == "..") continue;
    parts.push_back(name);
  }
  return parts;
}

}  // namespace

std::string folder_breadcrumb(const std::filesystem::path& pdf,
                              const std::optional<marl_core::paths::PathRecord>& home) {
  const std::filesystem::path folder = pdf.parent_path();
  // A bare file name such as "x.pdf" has no parent.
  if (folder.empty()) return {};
  std::vector<std::string> parts = raw_components(folder);
  if (home) {
    // Whole names are compared, not text prefixes, so "/home/u2" does not count as lying inside
    // "/home/u".
    const std::vector<std::string> home_parts = raw_components(home->path);
    // The size check must come first: std::equal reads as many elements from `parts` as the home
    // folder has.
    if (parts.size() >= home_parts.size() &&
        std::equal(home_parts.begin(), home_parts.end(), parts.begin())) {
      // With "/home/u" as home, "/home/u/x.pdf" gives "Home", "/home/u/docs/pumps/x.pdf" gives
      // "docs › pumps", and "/data/a/x.pdf" keeps its full "data › a".
      if (parts.size() == home_parts.size()) return "Home";
      parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(home_parts.size()));
    }
  }
  std::string crumb;
  for (const auto& part : parts) {
    if (!crumb.empty()) crumb += kCrumbSeparator;
    // Names are made displayable only here, after the comparison on raw bytes, so replaced
    // characters cannot affect the match with the home folder.
    crumb += shown_name_utf8(marl_core::paths::utf8_display_text(part));
  }
  return crumb;
}

ui::LibraryEntry library_row(const std::filesystem::path& path,
                             const std::optional<marl_core::paths::PathRecord>& home,
                             bool favourite) {
  // The name and folder are for reading only and may have lost bytes; the third field is the form
  // that path_from_ui turns back into the path.
  return ui::LibraryEntry{shown_name(marl_core::paths::utf8_display_text(path.filename().native())),
                          QString::fromStdString(folder_breadcrumb(path, home)), ui_path_text(path),
                          favourite};
}

void refresh_library_model(const ControllerHandle& h, ui::AppWindowApi& window) {
  const std::optional<marl_core::paths::PathRecord>& home = idx::home_folder_record();
  std::vector<ui::LibraryEntry> history;
  std::vector<ui::LibraryEntry> favourites;
  h.library->with([&](const appdata::Library& lib) {
    // The favourites' keys are collected once, so each history row needs one set lookup instead of
    // a pass over all favourites.
    std::unordered_set<std::string> starred;
    for (const auto& path : lib.favourites)
      starred.insert(marl_core::paths::make_path_key(path).key);
    history.reserve(lib.history.size());
    for (const auto& path : lib.history)
      history.push_back(
          library_row(path, home, starred.contains(marl_core::paths::make_path_key(path).key)));
    favourites.reserve(lib.favourites.size());
    for (const auto& path : lib.favourites) favourites.push_back(library_row(path, home, true));
  });
  // The rows are handed over after the lock is released, so nothing that reacts to the new rows
  // runs while the library is held.
  window.history_rows()->set_rows(std::move(history));
  window.favourite_rows()->set_rows(std::move(favourites));
}

void save_library_task(const ControllerHandle& h) {
  // The task takes what it needs by value, since the handle passed by reference may be gone when
  // it runs.
  h.runtime->spawn([dirs = h.dirs, library = h.library, window = window_ref(h)] {
    // Written under the lock, so the newest of several queued saves wins.
    std::optional<std::string> failure;
    library->with([&](const appdata::Library& lib) {
      if (auto saved = appdata::save_library(*dirs, lib); !saved) failure = saved.error().message;
    });
    if (!failure) return;
    marl_core::runtime::logger_for(kLogTarget)->warn("failed to save library: {}", *failure);
    post_toast(window, fmt::format("Could not save library: {}", *failure));
  });
}

void update_library_entry(const ControllerHandle& h, ui::AppWindowApi& window,
                          const std::filesystem::path& path) {
  const bool changed =
      h.library->with([&](appdata::Library& lib) { return appdata::push_recent_file(lib, path); });
  // An unchanged list costs neither a write nor a rebuild.
  if (!changed) return;
  save_library_task(h);
  refresh_library_model(h, window);
}

bool toggle_library_favourite(const ControllerHandle& h, ui::AppWindowApi& window,
                              const std::filesystem::path& path) {
  const bool starred =
      h.library->with([&](appdata::Library& lib) { return appdata::toggle_favourite(lib, path); });
  save_library_task(h);
  refresh_library_model(h, window);
  for (int side : {0, 1}) {
    // Both sides are checked because compare mode can show the same file twice; a side with
    // nothing open is skipped.
    auto open = take_viewer_side_page(h, side);
    if (open && appdata::same_path_key(open->path, path))
      window.side(side)->write_favourite(starred);
  }
  return starred;
}

std::vector<ui::CopyEntry> copy_picker_rows(const std::vector<std::filesystem::path>& paths) {
  const auto& home = marl_core::indexer::home_folder_record();
  std::vector<ui::CopyEntry> rows;
  rows.reserve(paths.size());
  for (const auto& path : paths) {
    // The favourite flag is a filler here, as the picker's rows do not carry it. The full path is
    // added so that copies with equal names can be told apart.
    ui::LibraryEntry row = library_row(path, home, false);
    rows.push_back(ui::CopyEntry{row.name, row.folder, row.path, shown_path(path)});
  }
  return rows;
}

}  // namespace marlpdf::controller::library
