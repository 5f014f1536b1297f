/*
 * Lets the user add a folder to the index or exclude one from it, and keeps the window's folder
 * lists in step. Each task opens the picker, and a chosen folder is queued as a job on
 * settings_saves, which changes the settings and asks the indexer for a rescan. The resulting
 * lists are then posted to the window, where the show functions replace the rows. A cancelled
 * picker changes nothing.
 */
#include "controller/settings/folders.h"

#include <fmt/format.h>

#include <span>

#include "controller/core/toasts.h"
#include "controller/core/ui_paths.h"
#include "controller/settings/settings_apply.h"
#include "indexer/indexer.h"
#include "indexer/roots.h"
#include "paths/folder_path.h"
#include "paths/path_key.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {

namespace fs = std::filesystem;
namespace idx = marl_core::indexer;

namespace {

// Compares two single folders by the rule used for whole root lists, by viewing each as a list of
// one.
bool same_path(const fs::path& a, const fs::path& b) {
  return idx::same_path_list(std::span(&a, 1), std::span(&b, 1));
}

}  // namespace

std::string folder_name(const fs::path& folder) {
  // Trailing separators go first because the filename of "/docs/" is empty, while that of "/docs"
  // is "docs". The root "/" still has no filename, so its whole path is shown.
  const std::string name = idx::trim_trailing_separators(folder).filename().string();
  return name.empty() ? marl_core::paths::path_display_text(folder)
                      : marl_core::paths::utf8_display_text(name);
}

std::vector<QString> folder_rows(const std::vector<fs::path>& folders) {
  std::vector<QString> rows;
  rows.reserve(folders.size());
  for (const auto& folder : folders) rows.push_back(shown_path(folder));
  return rows;
}

ui::CandidateFolder candidate_folder_row(std::string_view label, const fs::path& folder,
                                         bool checked) {
  return ui::CandidateFolder{shown_name(label), shown_path(folder), checked, folder};
}

void add_folder_to_index_task(const ControllerHandle& h, std::shared_ptr<FolderPicker> picker) {
  picker->pick("Add folder to index", std::nullopt, [h](std::optional<fs::path> chosen) {
    if (!chosen) return;
    h.settings_saves->post(*h.runtime, [h, folder = std::move(*chosen)] {
      const auto applied = apply_settings(h, [&](marl_core::appdata::AppSettings& s) {
        // The folder is appended first and the list normalized after, so the result may lack the
        // folder as it was picked; the own_root check below looks for that.
        s.roots.push_back(folder);
        s.roots = idx::normalize_root_list(s.roots);
      });
      // Always: the user asked for this folder to be looked at now.
      h.indexer->request_rescan();
      // Said only when another root's walk reaches the folder (the rule the
      // list was worked out by: roots ~ and ~/.papers are both walked), or
      // the folder is a root already under another spelling or link.
      const bool own_root = std::ranges::any_of(
          applied.roots, [&](const fs::path& root) { return same_path(root, folder); });
      std::optional<fs::path> indexed_as;
      if (!own_root) {
        // A covering root is preferred; only without one does the loop take the first root with
        // the same folder identity. If neither is found, no toast is posted.
        indexed_as = idx::covering_root(folder, applied.roots);
        const std::string id = idx::folder_identity(folder);
        for (const fs::path& root : applied.roots)
          if (!indexed_as && idx::folder_identity(root) == id) indexed_as = root;
      }
      if (indexed_as)
        post_toast(h, fmt::format("Already indexed as part of {}", shown_path_utf8(*indexed_as)));
      ui::post_to_window(h.window,
                         [h, folder, name = folder_name(folder), roots = applied.roots](
                             ui::AppWindowApi&) { show_added_folder(h, folder, name, roots); });
    });
  });
}

void exclude_folder_task(const ControllerHandle& h, std::shared_ptr<FolderPicker> picker) {
  picker->pick("Exclude folder from index", std::nullopt, [h](std::optional<fs::path> chosen) {
    if (!chosen) return;
    h.settings_saves->post(*h.runtime, [h, folder = std::move(*chosen)] {
      const auto applied = apply_settings(h, [&](marl_core::appdata::AppSettings& s) {
        // One entry per folder, however it was picked (through a link too).
        const std::string id = idx::folder_identity(folder);
        // The path comparison catches the same path and the identity comparison catches another
        // route to the folder. Either match leaves the list as it is, but the rescan is still
        // requested.
        const bool listed = std::ranges::any_of(s.exclude_roots, [&](const fs::path& skipped) {
          return same_path(skipped, folder) || idx::folder_identity(skipped) == id;
        });
        if (!listed) s.exclude_roots.push_back(marl_core::paths::normal_folder_path(folder));
      });
      h.indexer->request_rescan();
      ui::post_to_window(h.window, [h, skipped = applied.exclude_roots](ui::AppWindowApi&) {
        show_skipped_folders(h, skipped);
      });
    });
  });
}

void show_added_folder(const ControllerHandle& h, const fs::path& folder, const std::string& name,
                       const std::vector<fs::path>& roots) {
  ui::AppWindowApi* window = window_on_ui_thread(h);
  if (window == nullptr) return;
  if (window->onboarding_visible()) {
    std::vector<ui::CandidateFolder> rows = window->candidate_folder_rows()->rows();
    // Picking a folder that is already a candidate must not give it a second row. The match is on
    // the exact path, not on folder identity.
    const bool listed = std::ranges::any_of(
        rows, [&](const ui::CandidateFolder& row) { return row.folder == folder; });
    if (!listed) {
      // The new row starts out checked, since the user has just picked this folder.
      rows.push_back(
          candidate_folder_row(name, folder, true));
      window->candidate_folder_rows()->set_rows(std::move(rows));
    }
  }
  // Replaces all rows with the roots as applied, so roots that normalizing dropped disappear from
  // the list too.
  window->indexed_folder_rows()->set_rows(folder_rows(roots));
}

void show_skipped_folders(const ControllerHandle& h, const std::vector<fs::path>& exclude_roots) {
  // Without a window there is nothing to update, and the settings were already applied by the job.
  if (ui::AppWindowApi* window = window_on_ui_thread(h))
    window->skipped_folder_rows()->set_rows(folder_rows(exclude_roots));
}

}  // namespace marlpdf::controller
