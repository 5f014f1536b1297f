#pragma once

// The handlers of the settings page's folder lists, index controls and
// quick-lookup command, and of its opening and closing. All run on the UI
// thread. The folder pickers and the index reset continue on the task pool;
// the stop handlers block the UI thread on one apply_settings step.

#include <memory>

#include "controller/core/handle.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {

class FolderPicker;
class WindowCallbacks;

// Fills both folder lists and ocr_enabled from the settings in effect and
// indexed_count_text from indexed_file_count (the count last posted; no
// index read), then settings_open := true, last, so the page shows filled.
void on_settings_opened(const ControllerHandle& h, ui::AppWindowApi& window);

// settings_open := false while the window exists; then, when the folders to
// index changed since the flag was last taken, one rescan request.
void on_close_settings(const ControllerHandle& h);

// "Add folder" and "Skip a folder": the pickers of controller/folders.h.
void on_add_folder(const ControllerHandle& h, const std::shared_ptr<FolderPicker>& picker);
void on_skip_folder(const ControllerHandle& h, const std::shared_ptr<FolderPicker>& picker);

// Removes entry `index` of the folders to index (or to skip) when it is in
// range, rebuilds that list on the window from the stored settings and
// requests a rescan, also when nothing was removed.
void on_stop_indexing_folder(const ControllerHandle& h, ui::AppWindowApi& window, int index);
void on_stop_skipping_folder(const ControllerHandle& h, ui::AppWindowApi& window, int index);

// A rescan request to the indexer; nothing else.
void on_rescan_now(const ControllerHandle& h);

// Clears the search at once (while the window exists), then resets the
// index on the task pool (controller/index_reset.h). No confirmation.
void on_delete_index(const ControllerHandle& h);

// Puts quick_lookup_command, as shown, on the clipboard: "Command copied",
// or "Clipboard unavailable: {}" with the clipboard's sentence.
void on_copy_quick_lookup_command(const ControllerHandle& h, ui::AppWindowApi& window);

// Forgets a failed model download and wakes the indexer, whose embedding
// pass then tries the download again (none starts while one runs).
void on_retry_model_download(const ControllerHandle& h);

// Installs the handlers above; `picker` answers "Add folder" and "Skip a
// folder". UI thread.
void install_settings_page_handlers(WindowCallbacks& callbacks, const ControllerHandle& h,
                                    std::shared_ptr<FolderPicker> picker);

}  // namespace marlpdf::controller
