/*
 * Two kinds of conversion live here: ui_path_text and path_from_ui form a round trip through
 * UTF-16, while the display and shown forms go one way and are for reading.
 */
#include "controller/core/ui_paths.h"

#include "paths/path_key.h"

namespace marlpdf::controller {

QString ui_path_text(const std::filesystem::path& path) {
  return QString::fromStdU16String(marl_core::paths::path_to_utf16(path));
}

std::filesystem::path path_from_ui(const QString& text) {
  return marl_core::paths::path_from_utf16(text.toStdU16String());
}

QString display_text(const std::filesystem::path& path) {
  return QString::fromStdString(marl_core::paths::path_display_text(path));
}

std::string shown_name_utf8(std::string_view utf8_name) {
  return marl_core::paths::name_in_message(utf8_name);
}

QString shown_name(std::string_view utf8_name) {
  return QString::fromStdString(shown_name_utf8(utf8_name));
}

// Goes through UTF-8, where a lone surrogate in the QString is replaced, so the result must not
// serve as a path.
QString shown_name(const QString& name) { return shown_name(name.toStdString()); }

std::string shown_path_utf8(const std::filesystem::path& path) {
  return marl_core::paths::path_in_message(path);
}

QString shown_path(const std::filesystem::path& path) {
  return QString::fromStdString(shown_path_utf8(path));
}

}  // namespace marlpdf::controller
