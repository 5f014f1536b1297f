/*
 * Turns file paths into QString and back by way of UTF-16, and separately into display text that
 * has no conversion back here.
 */
#include "controller/ui_paths.h"

#include "indexer/path_key.h"

namespace marlpdf::controller {

namespace idx = marl_core::indexer;

QString ui_path_text(const std::filesystem::path& path) {
  return QString::fromStdU16String(idx::path_to_utf16(path));
}

std::filesystem::path path_from_ui(const QString& text) {
  return idx::path_from_utf16(text.toStdU16String());
}

QString display_text(const std::filesystem::path& path) {
  return QString::fromStdString(idx::path_display_text(path));
}

}  // namespace marlpdf::controller
