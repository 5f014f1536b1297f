#pragma once

// Paths as they travel through the window: as the surrogate-escaped UTF-16
// form of their bytes (a name that is not valid UTF-8 still comes back as
// the same file), and as display text where the user reads them.

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

namespace marlpdf::controller {

// The path in a form the window hands back unchanged (path_from_ui).
QString ui_path_text(const std::filesystem::path& path);

// The path a window string stands for, byte for byte.
std::filesystem::path path_from_ui(const QString& text);

// The path for reading: bytes that are not valid UTF-8 show as U+FFFD.
QString display_text(const std::filesystem::path& path);

// Every text the window shows that holds a file name, a folder or a path
// takes that name from here, never raw: the direction controls it holds are
// isolated, so it reads in the order it was typed, cannot pass for another
// name, and cannot reorder the words around it (text/direction_controls.h).
// A text built around a name ("Search in {name}") is built from these. They
// are the engine's path_in_message and name_in_message (paths/path_key.h),
// which every message of the engine that names a path already holds, so a
// message handed on as it came ("Could not save pins: {message}") needs
// nothing more.
QString shown_name(std::string_view utf8_name);
QString shown_name(const QString& name);
std::string shown_name_utf8(std::string_view utf8_name);
// A path or folder for reading (display_text), isolated as above.
QString shown_path(const std::filesystem::path& path);
std::string shown_path_utf8(const std::filesystem::path& path);

}  // namespace marlpdf::controller
