#pragma once

// A folder as the folder lists hold it.

#include <filesystem>

namespace marl_core::paths {

// The folder's lexically normal form: no repeated separators, no "." and
// "name/.." steps, no trailing separator ("/" stays "/"). One folder written
// two ways is then one folder. The file system is not asked, so a ".." after
// a symbolic link goes back up the path as written. A relative path stays
// relative; "" stays "".
std::filesystem::path normal_folder_path(const std::filesystem::path& path);

}  // namespace marl_core::paths
