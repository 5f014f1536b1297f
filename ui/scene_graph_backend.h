// Which scene graph draws the windows of this process.
//
// Qt Quick draws through OpenGL by default. Where OpenGL can only be a
// software rasteriser (an X server without direct rendering: Xvfb, Xvnc and
// other remote or virtual displays, or LIBGL_ALWAYS_SOFTWARE), the
// rasteriser's start (loading LLVM, building its shaders) costs more than
// half a second before the first frame, and every frame is drawn by the CPU
// anyway. Qt Quick's software renderer draws the same items with QPainter,
// starts at once and repaints only what changed; the window then looks as
// its screenshots do. A renderer the user chose (QT_QUICK_BACKEND,
// QSG_RHI_BACKEND) is always kept.
#pragma once

#include <QString>

namespace marlpdf::ui {

struct DisplayGraphics {
  bool renderer_chosen = false;  // QT_QUICK_BACKEND or QSG_RHI_BACKEND is set
  QString platform;              // the Qt platform plugin ("xcb", "wayland", ...)
  bool software_gl_forced = false;   // LIBGL_ALWAYS_SOFTWARE asks for it
  bool direct_rendering = true;  // the X server offers DRI3, DRI2 or NVIDIA's GLX
};

// True when the software scene graph should draw (see above).
bool software_scene_graph_wanted(const DisplayGraphics& graphics);

// Reads the facts of this process's display and, when the software scene
// graph is wanted, selects it. Returns whether it did. UI thread, after the
// QGuiApplication exists and before the first Qt Quick window is created.
bool choose_scene_graph_backend();

}  // namespace marlpdf::ui
