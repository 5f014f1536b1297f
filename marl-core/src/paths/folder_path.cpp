#include "paths/folder_path.h"

#include <string>

namespace marl_core::paths {

std::filesystem::path normal_folder_path(const std::filesystem::path& path) {
  std::string s = path.lexically_normal().native();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return std::filesystem::path(std::move(s));
}

}  // namespace marl_core::paths
