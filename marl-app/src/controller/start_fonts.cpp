/*
 * Carries the fonts of one start's window over to the next through a small text file. The read
 * falls back to an empty text on any failure, and that text later serves as the comparison that
 * decides whether a write is needed.
 */
#include "controller/start_fonts.h"

#include <fcntl.h>

#include <string>

#include "appdata/trusted_path.h"
#include "controller/core/task_runtime.h"
#include "platform/regular_file.h"
#include "runtime/logging.h"
#include "ui/window_fonts.h"

namespace marlpdf::controller {

namespace appdata = marl_core::appdata;

QByteArray read_start_fonts(const appdata::AppDirs& dirs) {
  // Read through the rule, as it is written: fonts named by another
  // account's file are not loaded.
  auto file = appdata::open_trusted_file(appdata::window_fonts_path(dirs), O_RDONLY);
  if (!file) return {};
  std::string text;
  if (!marl_core::platform::read_up_to(file->fd.get(), static_cast<std::size_t>(kMaxStartFontsBytes), text)) return {};
  return QByteArray::fromStdString(text);
}

void keep_start_fonts(const QQuickWindow& window, const QByteArray& last_start,
                      const ControllerHandle& h) {
  const QByteArray text = ui::encode_fonts(ui::fonts_in_window(window));
  if (text == last_start) return;
  // The task may run after this function has returned, so it owns copies of the path and the bytes
  // and touches neither the window nor the handle.
  h.runtime->spawn([path = appdata::window_fonts_path(*h.dirs), bytes = text.toStdString()] {
    if (auto written = appdata::write_file_atomically(path, bytes); !written) {
      marl_core::runtime::logger_for("marlpdf::controller")
          ->warn("cannot keep the window's fonts in {}: {}", path.string(),
                 written.error().message);
    }
  });
}

}  // namespace marlpdf::controller
