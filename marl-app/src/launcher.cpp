/*
 * Resolves the application folders and registers the desktop entries inside a lambda that captures
 * nothing, so no caller's data must outlive the thread.
 */
#include "launcher.h"

#include "appdata/app_dirs.h"
#include "appdata/desktop_integration.h"

namespace marlpdf::launcher {

std::jthread start_launcher_thread() {
  return std::jthread([] {
    if (auto dirs = marl_core::appdata::resolve_app_dirs())
      marl_core::appdata::register_autostart_and_shortcut(dirs->data_local);
  });
}

}  // namespace marlpdf::launcher
