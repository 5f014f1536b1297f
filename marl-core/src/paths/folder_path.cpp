/*
 * Brings folder paths into comparable form, once by text alone and once by asking the file system.
 */
#include "paths/folder_path.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace marl_core::paths {

std::filesystem::path normal_folder_path(const std::filesystem::path& path) {
  // Normalising keeps one trailing separator ("/a/b/"), so it is stripped afterwards; the size
  // check spares "/".
  std::string s = path.lexically_normal().native();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return std::filesystem::path(std::move(s));
}

std::optional<std::filesystem::path> existing_folder_location(const std::filesystem::path& path) {
  if (path.empty()) return std::nullopt;
  // Given a null buffer, `realpath` allocates the result with malloc, hence `free` as the deleter.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  struct stat st {};
  if (::stat(real.get(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return std::filesystem::path(real.get());
}

}  // namespace marl_core::paths
