#pragma once

// The fonts of the window's first frame, kept for the next start in
// "window-fonts.txt" in the data folder (appdata::window_fonts_path): the
// next start makes them ready while its window's components are still being
// read (ui::warm_up_fonts). The file is a cache: missing, unreadable or
// stale, the window only draws its first frame a little later.

#include <QByteArray>

#include "appdata/app_dirs.h"
#include "controller/core/handle.h"

class QQuickWindow;

namespace marlpdf::controller {

// The most of the file a start reads.
inline constexpr qsizetype kMaxStartFontsBytes = 32 * 1024;

// The file's text; empty when there is none or it cannot be read. Reads a
// small file on the calling thread.
QByteArray read_start_fonts(const marl_core::appdata::AppDirs& dirs);

// Once the window has drawn its first frame: the fonts its text shows in
// (ui::fonts_in_window), written to the file on the handle's pool when they
// differ from `last_start` (the text read at this start). UI thread.
void keep_start_fonts(const QQuickWindow& window, const QByteArray& last_start,
                      const ControllerHandle& h);

}  // namespace marlpdf::controller
