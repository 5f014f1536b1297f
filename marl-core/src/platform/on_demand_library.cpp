#include "platform/on_demand_library.h"
#include "paths/path_key.h"

#include <dlfcn.h>
#include <fmt/format.h>
#include <link.h>

#include <filesystem>
#include <map>
#include <mutex>

namespace marl_core::platform {
namespace {

// The folder of the binary this code is linked into: the executable, or
// the GUI library that sits beside it (whose copy of this code serves the
// window, in the executable and in the tests that link the library). The
// executable's own entry in the loader's list has no name.
std::expected<std::filesystem::path, std::string> own_folder() {
  Dl_info info{};
  link_map* map = nullptr;
  if (::dladdr1(reinterpret_cast<void*>(&own_folder), &info, reinterpret_cast<void**>(&map),
                RTLD_DL_LINKMAP) != 0 &&
      map != nullptr && map->l_name != nullptr && map->l_name[0] == '/')
    return std::filesystem::path(map->l_name).parent_path();
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(ec.message());
  return exe.parent_path();
}

}  // namespace

std::expected<void*, std::string> on_demand_symbol(std::string_view file_name, const char* symbol) {
  // Opened once per process; dlopen would count the same handle up again
  // on each call, but the lock also keeps the path lookup and the error
  // text (dlerror is per thread, the handle map is not) together.
  static std::mutex mutex;
  static std::map<std::string, void*, std::less<>> opened;
  std::lock_guard lock(mutex);
  auto it = opened.find(file_name);
  if (it == opened.end()) {
    const auto folder = own_folder();
    if (!folder)
      return std::unexpected(fmt::format("cannot load {}: {}", file_name, folder.error()));
    const auto path = *folder / file_name;
    // Bound at once: a missing symbol is found here, not at a call deep
    // inside the work that needed the library.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      return std::unexpected(
          fmt::format("cannot load {}: {}", paths::path_in_message(path),
                      why ? why : "dlopen failed"));
    }
    it = opened.emplace(std::string(file_name), handle).first;
  }
  void* address = ::dlsym(it->second, symbol);
  if (address == nullptr) return std::unexpected(fmt::format("{} has no {}", file_name, symbol));
  return address;
}

}  // namespace marl_core::platform
