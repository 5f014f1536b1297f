#pragma once

// Bringing the main window back: from the tray's "Open MarlPdf", a second
// launch, or a clip opened in the main window.

class QWindow;

namespace marlpdf::controller {

// Shows the window, clears its minimised state, raises it and asks for the
// keyboard focus. Each step is best effort: the window manager may keep the
// focus elsewhere or leave the window on another virtual desktop. Does
// nothing for a null window. UI thread only.
void raise_main_window(QWindow* window);

}  // namespace marlpdf::controller
