#pragma once

// Showing a search hit in a viewer side, and opening a PDF outside the
// application after asking the index where its copies lie.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/core/handle.h"
#include "controller/core/state.h"
#include "query/search_types.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {

// The snippet text the viewer looks for on the page: the hit's snippet
// without highlight markers and "…", white space collapsed; none when fewer
// than three words are left.
std::optional<std::string> viewer_snippet_text(std::string_view snippet);

// The page request of a hit: a figure's rectangle as the focus (and no
// text), else the snippet text.
ViewerPageRequest hit_page_request(const marl_core::query::SearchHit& hit);

// Opens `hit` on the active side (side 1 in compare mode with side 1
// active). UI thread.
void open_result_in_viewer(const ControllerHandle& h, ui::AppWindowApi& window,
                           const marl_core::query::SearchHit& hit);

// On the task pool: the indexed copies of `path` (lookup connection; a
// failed lookup counts as none), then show_opened_file on the UI thread.
// Any thread.
void open_file_task(const ControllerHandle& h, std::filesystem::path path, std::uint32_t page,
                    bool reveal);

// Starts the lookup of `path`'s indexed copies on the task pool, which then
// opens the file externally at `page` (or reveals it) or offers the copies.
// Any thread.
void spawn_open_file(const ControllerHandle& h, std::string path, std::uint32_t page, bool reveal);

// UI thread. Two or more copies: the duplicate picker with their rows, the
// page (1 for 0) and the reveal flag. Otherwise opens or reveals `path`
// directly.
void show_opened_file(const ControllerHandle& h, ui::AppWindowApi& window,
                      const std::vector<std::filesystem::path>& copies,
                      const std::filesystem::path& path, std::uint32_t page, bool reveal);

// The library's open: on the task pool, looks `path` up by its path key on
// the search connection; back on the UI thread opens page 1 on the active
// side and records the file in the history, or shows "That PDF is no
// longer in the index" (a failed lookup too). Any thread.
void open_library_file_task(const ControllerHandle& h, std::filesystem::path path);

}  // namespace marlpdf::controller
