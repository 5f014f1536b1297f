#pragma once

// The user's special folders (xdg-user-dirs) and the machine's local disks
// (/proc/self/mountinfo), read without any helper program.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marl_core::platform {

// $HOME when it holds an absolute path, else none.
std::optional<std::filesystem::path> home_folder();

// ${XDG_CONFIG_HOME:-$HOME/.config}/user-dirs.dirs, or none without either.
std::optional<std::filesystem::path> user_dirs_file();

// The XDG_<NAME>_DIR="..." lines of a user-dirs.dirs text, keyed by NAME
// ("DOCUMENTS", "DOWNLOAD", "DESKTOP", ...). "$HOME" at the start of a value
// is replaced by `home`; a value that is then not absolute is dropped, as are
// comments and malformed lines. A backslash keeps the next character.
std::map<std::string, std::filesystem::path> parse_user_dirs(std::string_view text,
                                                             const std::filesystem::path& home);

struct MountEntry {
  std::string device;          // "major:minor"
  std::filesystem::path root;  // the mounted folder of the file system
  std::filesystem::path mount_point;
  std::string fs_type;
  std::string source;
};

// The lines of /proc/<pid>/mountinfo; octal escapes (\040 and so on) decoded;
// malformed lines skipped.
std::vector<MountEntry> parse_mountinfo(std::string_view text);

// True when the block device "major:minor" is removable according to
// `sysfs_root`/dev/block (the whole disk's flag for a partition). A device
// sysfs does not know counts as fixed.
bool block_device_removable(std::string_view device, const std::filesystem::path& sysfs_root);

// Mount points of local, non-removable disk file systems, in mountinfo order:
// a disk file system type on a /dev block device (or zfs), not "/", not below
// /boot or /efi, not a file, each source and root once.
std::vector<std::filesystem::path> local_fixed_mount_points(
    std::string_view mountinfo_text, const std::filesystem::path& sysfs_root = "/sys");

}  // namespace marl_core::platform
