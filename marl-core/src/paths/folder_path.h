#pragma once

// A folder as the folder lists hold it.

#include <filesystem>
#include <optional>

namespace marl_core::paths {

// The folder's lexically normal form: no repeated separators, no "." and
// "name/.." steps, no trailing separator ("/" stays "/"). One folder written
// two ways is then one folder. The file system is not asked, so a ".." after
// a symbolic link goes back up the path as written. A relative path stays
// relative; "" stays "".
std::filesystem::path normal_folder_path(const std::filesystem::path& path);

// Where an existing folder lies on disk: its canonical path, every link on
// the way resolved, so a folder reached through a link (~/Documents leading
// to /data/Documents) is the folder it leads to. None when the path names no
// folder now (missing, not yet made, a file) or cannot be resolved: such a
// folder is compared as written.
std::optional<std::filesystem::path> existing_folder_location(const std::filesystem::path& path);

}  // namespace marl_core::paths
