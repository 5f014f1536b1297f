#include "controller/core/ui_paths.h"

#include "paths/path_key.h"
#include "text/direction_controls.h"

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

QString shown_name(std::string_view utf8_name) {
  return QString::fromStdString(marl_core::text::isolate_direction_controls(utf8_name));
}

}  // namespace marlpdf::controller
