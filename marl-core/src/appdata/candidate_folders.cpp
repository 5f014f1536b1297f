/*
 * Builds the list of folders to offer: user folders first, in a fixed order, then mounted disks.
 * list_candidate_folders takes its sources from the running process and passes them to
 * list_candidate_folders_from, which takes its inputs as an argument and so also runs on made-up
 * ones. A last pass over the finished list clears ticks but removes no entry.
 */
#include "appdata/candidate_folders.h"

#include <fcntl.h>

#include <fstream>
#include <sstream>

#include "appdata/trusted_path.h"
#include "paths/folder_path.h"
#include "platform/desktop_folders.h"
#include "platform/regular_file.h"

namespace marl_core::appdata {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text. The stream is copied to its end with no size
// asked for, because files under /proc report a size of 0.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  if (in) ss << in.rdbuf();
  return ss.str();
}

// The user's own file (user-dirs.dirs), read through the rule: what
// another account put in its place suggests no folder.
std::string read_users_file(const fs::path& p) {
  auto file = open_trusted_file(p, O_RDONLY);
  std::string text;
  if (file && !platform::read_up_to(file->fd.get(), 1u << 20, text)) text.clear();
  return text;
}

// A link whose target is gone counts as missing, since status follows links, and so does a path
// that cannot be examined.
bool entry_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::status(p, ec)) && !ec;
}

// Same folder on disk, whatever the spelling (links, "//", trailing "/", ".").
bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

bool is_root_folder(const fs::path& p) { return p.native() == "/" || same_folder(p, "/"); }

}  // namespace

CandidateSources current_candidate_sources() {
  CandidateSources s;
  s.home = platform::home_folder();
  s.user_dirs_file = platform::user_dirs_file();
  s.mountinfo = read_text("/proc/self/mountinfo");
  return s;
}

std::vector<CandidateEntry> list_candidate_folders() {
  return list_candidate_folders_from(current_candidate_sources());
}

std::vector<CandidateEntry> list_candidate_folders_from(const CandidateSources& src) {
  std::vector<CandidateEntry> out;
  if (src.home) {
    const auto configured =
        src.user_dirs_file ? platform::parse_user_dirs(read_users_file(*src.user_dirs_file), *src.home)
                           : std::map<std::string, fs::path>{};
    const std::pair<const char*, const char*> folders[] = {
        {"DOCUMENTS", "Documents"}, {"DOWNLOAD", "Downloads"}, {"DESKTOP", "Desktop"}};
    for (const auto& [key, label] : folders) {
      // A configured path replaces the default one but keeps its label: with DOCUMENTS set to
      // ~/Docs, that folder is listed as "Documents" and ~/Documents is not looked at.
      auto it = configured.find(key);
      const fs::path path = it != configured.end() ? it->second : *src.home / label;
      if (!entry_exists(path)) continue;
      if (same_folder(path, *src.home) || is_root_folder(path)) continue;
      out.push_back({path, label, true});
    }
  }
  for (const auto& mount : platform::local_fixed_mount_points(src.mountinfo, src.sysfs_root)) {
    if (is_root_folder(mount)) continue;
    out.push_back({mount, "Drive (" + paths::path_display_text(mount) + ")", false});
  }

  // Untick a ticked folder that lies inside another ticked folder, where
  // they lie on disk (a Documents folder that is a link into Desktop).
  std::vector<std::string> keys(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (!out[i].selected) continue;
    const auto location = paths::existing_folder_location(out[i].path);
    keys[i] = paths::make_path_key(location ? *location : out[i].path).key;
  }
  std::vector<bool> untick(out.size(), false);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (!out[i].selected) continue;
    for (std::size_t j = 0; j < out.size(); ++j) {
      // Equal keys are skipped, which covers i == j and also two names set to one place; otherwise
      // each would count as inside the other and both would lose their tick.
      if (!out[j].selected || keys[j] == keys[i]) continue;
      if (paths::path_key_has_prefix(keys[i], keys[j])) {
        untick[i] = true;
        break;
      }
    }
  }
  for (std::size_t i = 0; i < out.size(); ++i)
    if (untick[i]) out[i].selected = false;
  return out;
}

std::optional<paths::PathRecord> known_folder_path_key() {
  // A missing home is remembered too: once the first call gives nullopt, setting HOME later
  // changes nothing.
  static const std::optional<paths::PathRecord> key = []() -> std::optional<paths::PathRecord> {
    auto home = platform::home_folder();
    if (!home) return std::nullopt;
    return paths::make_path_key(*home);
  }();
  return key;
}

}  // namespace marl_core::appdata
