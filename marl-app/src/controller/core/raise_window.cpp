/*
 * Shows the window before raising and activating it, and clears only the minimised bit, so a
 * maximised window stays maximised.
 */
#include "controller/core/raise_window.h"

#include <QWindow>

namespace marlpdf::controller {

void raise_main_window(QWindow* window) {
  if (window == nullptr) return;
  window->show();
  window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
  window->raise();
  window->requestActivate();
}

}  // namespace marlpdf::controller
