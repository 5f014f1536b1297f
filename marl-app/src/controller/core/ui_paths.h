#pragma once

// Paths as they travel through the window: as the surrogate-escaped UTF-16
// form of their bytes (a name that is not valid UTF-8 still comes back as
// the same file), and as display text where the user reads them.

#include <QString>
#include <filesystem>
#include <string_view>

namespace marlpdf::controller {

// The path in a form the window hands back unchanged (path_from_ui).
QString ui_path_text(const std::filesystem::path& path);

// The path a window string stands for, byte for byte.
std::filesystem::path path_from_ui(const QString& text);

// The path for reading: bytes that are not valid UTF-8 show as U+FFFD.
QString display_text(const std::filesystem::path& path);

// A file's name as the window shows it (cards, the library, the viewer): the
// direction controls it holds are isolated, so it reads in the order it was
// typed and cannot pass for another name (text/direction_controls.h).
QString shown_name(std::string_view utf8_name);

}  // namespace marlpdf::controller
