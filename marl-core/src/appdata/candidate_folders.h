#pragma once

// The folders offered to index on the first run: the user's Documents,
// Downloads and Desktop (ticked) and the machine's local fixed disks (not
// ticked). Never "/", and never the home folder under another name (a user
// folder that is the home folder itself is how xdg-user-dirs disables it).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "paths/path_key.h"

namespace marl_core::appdata {

struct CandidateEntry {
  std::filesystem::path path;
  std::string label;  // "Documents", "Downloads", "Desktop", "Drive (/mnt/data)"
  bool selected = false;
  bool operator==(const CandidateEntry&) const = default;
};

// What the list is built from; the process's own by default.
struct CandidateSources {
  std::optional<std::filesystem::path> home;
  std::optional<std::filesystem::path> user_dirs_file;  // user-dirs.dirs
  std::string mountinfo;                                // /proc/self/mountinfo text
  std::filesystem::path sysfs_root = "/sys";
};

CandidateSources current_candidate_sources();

// Never fails; what cannot be read is left out. A ticked folder inside another
// ticked folder is unticked (kept in the list, not indexed twice by default).
std::vector<CandidateEntry> list_candidate_folders();
std::vector<CandidateEntry> list_candidate_folders_from(const CandidateSources& sources);

// The home folder's path record, or none when $HOME is unknown. Computed once
// per process by its first caller.
std::optional<paths::PathRecord> known_folder_path_key();

}  // namespace marl_core::appdata
