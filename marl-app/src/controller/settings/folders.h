#pragma once

// Adding folders to index and to skip, through a folder picker.

#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/core/handle.h"
#include "ui/api/row_models.h"

namespace marlpdf::controller {

// Asks the user for a folder. Called on the UI thread; answers later on the
// UI thread with the chosen folder, or none when the user cancelled. No
// thread waits while it is open.
class FolderPicker {
 public:
  using Answer = std::function<void(std::optional<std::filesystem::path>)>;
  virtual ~FolderPicker() = default;
  // `start` none: the picker's own start folder.
  virtual void pick(const std::string& title, const std::optional<std::filesystem::path>& start,
                    Answer answer) = 0;
};

// The desktop's folder chooser: the portal's where the desktop runs one
// (see portal_theme_requested), Qt's own dialog otherwise; non-modal, in the
// home folder unless the caller names a start; it answers with the folder's
// exact bytes (folder_picker.h).
std::shared_ptr<FolderPicker> default_folder_picker();

// "Add folder": asks "Add folder to index"; appends the folder to the
// folders to index and normalises the list (a folder already covered is
// dropped again, a folder inside the new one gives way to it); wakes the
// indexer for a rescan in every case; shows "Already indexed as part of {}"
// when the folder did not become a folder of its own; posts
// show_added_folder. Cancel changes nothing. Starts on the UI thread; the
// settings change runs on the task pool.
void add_folder_to_index_task(const ControllerHandle& h, std::shared_ptr<FolderPicker> picker);

// "Skip a folder": asks "Exclude folder from index"; appends it to the
// folders to skip unless an equal path is there; wakes the indexer; posts
// show_skipped_folders. No message either way.
void exclude_folder_task(const ControllerHandle& h, std::shared_ptr<FolderPicker> picker);

// UI thread, when the window exists: with the first-run card shown, a
// checked candidate row named `name` for `folder` (once); then
// indexed_folder_rows.
void show_added_folder(const ControllerHandle& h, const std::filesystem::path& folder,
                       const std::string& name, const std::vector<std::filesystem::path>& roots);

// The name of a chosen folder: its last component as text, or the whole
// path as text when it has none.
std::string folder_name(const std::filesystem::path& folder);

// UI thread, when the window exists: skipped_folder_rows.
void show_skipped_folders(const ControllerHandle& h,
                          const std::vector<std::filesystem::path>& exclude_roots);

// The rows of a folder list: each path as shown text (shown_path).
std::vector<QString> folder_rows(const std::vector<std::filesystem::path>& folders);

// A folder row of the first-run card: `label` and the folder's path as shown
// text, `folder` itself for indexing.
ui::CandidateFolder candidate_folder_row(std::string_view label,
                                         const std::filesystem::path& folder, bool checked);

}  // namespace marlpdf::controller
