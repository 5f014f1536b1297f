/*
 * Turns the settings page's actions into settings changes, indexer requests and window updates.
 * The two stop handlers share one path: apply_settings edits the stored list, the settings it
 * returns rebuild the rows, and the indexer is asked for a rescan. Adding or skipping a folder and
 * resetting the index are passed on to task functions. Closing the page takes the shared
 * roots_changed flag and turns it into at most one rescan request.
 */
#include "controller/settings/settings_page_handlers.h"

#include <fmt/format.h>

#include "clipboard/clipboard.h"
#include "controller/core/toasts.h"
#include "controller/core/window_callbacks.h"
#include "controller/indexing/index_counts.h"
#include "controller/indexing/index_reset.h"
#include "controller/search/clear_search.h"
#include "controller/settings/folders.h"
#include "controller/settings/settings_apply.h"
#include "indexer/indexer.h"
#include "indexer/pass_embed.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {

namespace appdata = marl_core::appdata;
namespace fs = std::filesystem;

namespace {

// Removes entry `index` of `list` when it is one.
void remove_entry(std::vector<fs::path>& list, int index) {
  // Erasing outside the list would be undefined behaviour, hence both bounds. With three entries,
  // index 2 removes the last one, while 3 and -1 leave the list as it is.
  if (index >= 0 && static_cast<std::size_t>(index) < list.size()) list.erase(list.begin() + index);
}

}  // namespace

void on_settings_opened(const ControllerHandle& h, ui::AppWindowApi& window) {
  const appdata::AppSettings settings = read_current_settings(h);
  window.indexed_folder_rows()->set_rows(folder_rows(settings.roots));
  window.skipped_folder_rows()->set_rows(folder_rows(settings.exclude_roots));
  window.write_ocr_enabled(settings.ocr_enabled);
  window.write_indexed_count_text(
      QString::fromStdString(indexed_count_text(window.indexed_file_count())));
  window.write_settings_open(true);
}

void on_close_settings(const ControllerHandle& h) {
  if (ui::AppWindowApi* window = window_on_ui_thread(h)) window->write_settings_open(false);
  // Reading and clearing are one exchange, so a change flagged in between is not lost, and a
  // second close without a new change requests nothing. This stands outside the window test: the
  // rescan is due even when the window is gone.
  if (h.roots_changed->exchange(false)) h.indexer->request_rescan();
}

void on_add_folder(const ControllerHandle& h, const std::shared_ptr<FolderPicker>& picker) {
  add_folder_to_index_task(h, picker);
}

void on_skip_folder(const ControllerHandle& h, const std::shared_ptr<FolderPicker>& picker) {
  exclude_folder_task(h, picker);
}

void on_stop_indexing_folder(const ControllerHandle& h, ui::AppWindowApi& window, int index) {
  // The row's index is used directly as a position in the stored list, so folder_rows must keep
  // one row per folder, in stored order.
  const auto stored =
      apply_settings(h, [index](appdata::AppSettings& s) { remove_entry(s.roots, index); });
  window.indexed_folder_rows()->set_rows(folder_rows(stored.roots));
  h.indexer->request_rescan();
}

void on_stop_skipping_folder(const ControllerHandle& h, ui::AppWindowApi& window, int index) {
  const auto stored =
      apply_settings(h, [index](appdata::AppSettings& s) { remove_entry(s.exclude_roots, index); });
  window.skipped_folder_rows()->set_rows(folder_rows(stored.exclude_roots));
  h.indexer->request_rescan();
}

void on_rescan_now(const ControllerHandle& h) { h.indexer->request_rescan(); }

void on_delete_index(const ControllerHandle& h) {
  // A missing window skips only the clearing; the reset below goes ahead regardless.
  if (ui::AppWindowApi* window = window_on_ui_thread(h)) clear_search(h, *window);
  reset_index_task(h);
}

void on_copy_quick_lookup_command(const ControllerHandle& h, ui::AppWindowApi& window) {
  const auto copied = clipboard::set_clipboard_text(window.quick_lookup_command().toStdString());
  if (copied)
    window.show_toast(QStringLiteral("Command copied"));
  else
    post_toast(h, fmt::format("Clipboard unavailable: {}", copied.error()));
}

void on_retry_model_download(const ControllerHandle& h) {
  marl_core::indexer::reset_embedding_profile(*h.indexer);
}

void install_settings_page_handlers(WindowCallbacks& cb, const ControllerHandle& h,
                                    std::shared_ptr<FolderPicker> picker) {
  using Api = ui::AppWindowApi;
  cb.install(&Api::settings_opened, window_bound(h, on_settings_opened));
  cb.install(&Api::close_settings, handle_only(h, on_close_settings));
  // The lambda holds its own copy of the shared_ptr, which keeps the picker alive for as long as
  // the callback stays installed.
  cb.install(&Api::add_folder, [h, picker] { on_add_folder(h, picker); });
  cb.install(&Api::skip_folder, [h, picker] { on_skip_folder(h, picker); });
  cb.install(&Api::stop_indexing_folder, window_bound(h, on_stop_indexing_folder));
  cb.install(&Api::stop_skipping_folder, window_bound(h, on_stop_skipping_folder));
  cb.install(&Api::rescan_now, handle_only(h, on_rescan_now));
  cb.install(&Api::delete_index, handle_only(h, on_delete_index));
  cb.install(&Api::copy_quick_lookup_command, window_bound(h, on_copy_quick_lookup_command));
  cb.install(&Api::retry_model_download, handle_only(h, on_retry_model_download));
}

}  // namespace marlpdf::controller
