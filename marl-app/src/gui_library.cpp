#include "gui_library.h"

#include <dlfcn.h>

#include <string>

#include "mode_error.h"
#include "worker/child_process.h"

namespace marlpdf {
namespace {

// Binding the library looks up every symbol its code and Qt's refer to.
// Looked up in the executable's scope first, each lookup would pass the
// executable and its sixty libraries before reaching Qt; the library's own
// scope, searched first, starts with Qt's libraries (the link names them
// first). The executable exports only template instances of which the
// library holds its own copies.
// AddressSanitizer's runtime refuses libraries that bind this way.
#ifdef MARL_SANITIZE
constexpr int kOwnScopeFirst = 0;
#else
constexpr int kOwnScopeFirst = RTLD_DEEPBIND;
#endif

}  // namespace

std::filesystem::path gui_library_path(const std::filesystem::path& executable) {
  return executable.parent_path() / kGuiLibraryName;
}

int run_gui_library(int argc, char** argv) {
  auto exe = marl_core::worker::current_executable_path();
  if (!exe) return print_mode_error(exe.error().message);
  // By absolute path only, so nothing on the system's library path can stand
  // in for it; local binding keeps its symbols apart from the executable's.
  // Functions are bound at their first call: the library is linked with
  // every symbol defined, so none can be missing then.
  void* library =
      ::dlopen(gui_library_path(*exe).c_str(), RTLD_LAZY | RTLD_LOCAL | kOwnScopeFirst);
  if (library == nullptr) return print_mode_error(::dlerror());
  auto entry = reinterpret_cast<GuiEntry>(::dlsym(library, kGuiEntryName));
  if (entry == nullptr) return print_mode_error(::dlerror());
  // The library stays loaded until the process ends: Qt registers exit
  // handlers that must still find their code.
  return entry(argc, argv);
}

}  // namespace marlpdf
