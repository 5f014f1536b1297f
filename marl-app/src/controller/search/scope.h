#pragma once

// Limiting the search to one PDF or one folder.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "controller/core/handle.h"
#include "controller/core/search_scope.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {
class FolderPicker;
}

namespace marlpdf::controller::search_ux {

// Makes `scope` the search's scope (none: search everything). The same
// scope again changes nothing and sends nothing. Otherwise the generation
// is raised (a running query of another generation is interrupted), the
// window's scope_kind, scope_name, scope_path, scope_folder_path (a folder's
// ui_path_text, else empty) and scope_file_id (the low 32 bits of the file
// id; -1 for a folder and for none) show it, and trigger 1 is sent. UI
// thread.
void set_search_scope(const ControllerHandle& h, ui::AppWindowApi& window,
                      std::optional<SearchScope> scope);

// A PDF scope for `file_id`: from the first published hit of that file,
// else from the page open on side 0, then side 1; none otherwise. Any
// thread (takes `search`, then `viewer`, never both).
std::optional<PdfScope> find_pdf_scope(const ControllerHandle& h, std::int64_t file_id);

// After a reset of the index: a one-PDF scope forgets its file id (-1, as
// the window's scope_file_id), which the next search looks up again by the
// PDF's path key (take_scope_file_id). Any thread.
void forget_scope_file_id(const ControllerHandle& h);

// A search found `id` for the PDF scope of `path_key` that had none: the
// scope keeps it, and the window's scope_file_id follows on the UI thread.
// The generation is not raised (the search is the same). Any thread.
void take_scope_file_id(const ControllerHandle& h, const std::string& path_key, std::int64_t id);

// The folder scope of a path: its path key, and its folder_name; the whole
// path as text when the last name is not valid UTF-8.
FolderScope folder_scope_from_path(const std::filesystem::path& folder);

// "Search in a folder": asks for a folder (starting at the first folder to
// index), refuses one outside the folders to index ("That folder isn't one
// of your indexed folders") or inside a skipped one ("That folder is
// excluded from the index"), and otherwise makes it the scope on the UI
// thread (set_scope_from_task). Starts from the UI thread and never waits.
void search_in_folder_task(const ControllerHandle& h, std::shared_ptr<FolderPicker> picker);

// The UI-thread step: the folder scope of `folder` through set_search_scope,
// when the window still exists.
void set_scope_from_task(const ControllerHandle& h, const std::filesystem::path& folder);

}  // namespace marlpdf::controller::search_ux
