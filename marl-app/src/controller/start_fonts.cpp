#include "controller/start_fonts.h"

#include <QFile>
#include <string>

#include "controller/core/task_runtime.h"
#include "runtime/logging.h"
#include "ui/window_fonts.h"

namespace marlpdf::controller {

namespace appdata = marl_core::appdata;

QByteArray read_start_fonts(const appdata::AppDirs& dirs) {
  QFile file(appdata::window_fonts_path(dirs));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(kMaxStartFontsBytes);
}

void keep_start_fonts(const QQuickWindow& window, const QByteArray& last_start,
                      const ControllerHandle& h) {
  const QByteArray text = ui::encode_fonts(ui::fonts_in_window(window));
  if (text == last_start) return;
  h.runtime->spawn([path = appdata::window_fonts_path(*h.dirs), bytes = text.toStdString()] {
    if (auto written = appdata::write_file_atomically(path, bytes); !written) {
      marl_core::runtime::logger_for("marlpdf::controller")
          ->warn("cannot keep the window's fonts in {}: {}", path.string(),
                 written.error().message);
    }
  });
}

}  // namespace marlpdf::controller
