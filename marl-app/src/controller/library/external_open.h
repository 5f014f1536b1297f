#pragma once

// A PDF opened in the external viewer at a page, or shown in the file
// manager.

#include <cstdint>
#include <filesystem>

#include "controller/core/handle.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {

// With `reveal`: a thread nobody joins asks the file manager and posts
// "Could not reveal file: {}" on failure. Otherwise a pool task opens the
// viewer at `page` (0 counts as 1) and then records the file in the history
// on the UI thread; on failure the toast "Could not open PDF: {}" and no
// history change. UI thread.
void open_externally_or_reveal(const ControllerHandle& h, ui::AppWindowApi& window,
                               const std::filesystem::path& path, std::uint32_t page, bool reveal);

}  // namespace marlpdf::controller
