/*
 * Finds the user's configured folders and the fixed disks' mount points by parsing plain text and
 * reading sysfs. The parsers take their text from the caller and skip lines they cannot use, so
 * one bad line does not lose the rest. For disks, each parsed mount passes a chain of filters on
 * type, source, place and removability, and duplicates are dropped last.
 */
#include "platform/desktop_folders.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace marl_core::platform {
namespace {

namespace fs = std::filesystem;

std::string unescape_octal(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Three digits must follow the backslash, and the first may be at most 3 so that the value
    // fits a byte: \040 gives 0*64 + 4*8 + 0 = 32, a space. Anything else is copied as it stands.
    if (s[i] == '\\' && i + 3 < s.size()) {
      const char a = s[i + 1], b = s[i + 2], c = s[i + 3];
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// The fields are views into `line`, so its text must outlive them. Runs of spaces yield no empty
// fields.
std::vector<std::string_view> split_spaces(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

std::optional<std::string> read_small_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The character after the prefix must be a slash, so /bootstrap is not under /boot.
bool under(const fs::path& p, std::string_view folder) {
  const std::string& s = p.native();
  return s == folder ||
         (s.starts_with(folder) && s.size() > folder.size() && s[folder.size()] == '/');
}

}  // namespace

std::optional<fs::path> home_folder() {
  const char* h = std::getenv("HOME");
  if (h == nullptr || h[0] != '/') return std::nullopt;
  return fs::path(h);
}

std::optional<fs::path> user_dirs_file() {
  // A relative value is ignored and the lookup falls back to the home folder.
  if (const char* v = std::getenv("XDG_CONFIG_HOME"); v != nullptr && v[0] == '/')
    return fs::path(v) / "user-dirs.dirs";
  if (auto home = home_folder()) return *home / ".config" / "user-dirs.dirs";
  return std::nullopt;
}

std::map<std::string, fs::path> parse_user_dirs(std::string_view text, const fs::path& home) {
  std::map<std::string, fs::path> out;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const auto nl = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // One past the end stops the loop, whose condition still admits pos == size.
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.starts_with("XDG_")) continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, eq);
    // "XDG_DIR" passes both affix tests by sharing one underscore, but has only 7 characters;
    // without the length check, size() - 8 below would wrap around.
    if (!key.ends_with("_DIR") || key.size() <= 8) continue;
    std::string_view rest = line.substr(eq + 1);
    if (!rest.starts_with('"')) continue;
    rest.remove_prefix(1);
    std::string value;
    bool closed = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == '\\' && i + 1 < rest.size()) {
        value.push_back(rest[++i]);
      } else if (rest[i] == '"') {
        closed = true;
        break;
      } else {
        value.push_back(rest[i]);
      }
    }
    // A value without its closing quote is dropped whole; text after the closing quote is ignored.
    if (!closed) continue;
    fs::path path;
    if (value == "$HOME") {
      path = home;
    } else if (value.starts_with("$HOME/")) {
      // Dropping 6 characters removes the slash too; joining "/Desktop" would replace `home`
      // instead of extending it.
      path = home / value.substr(6);
    } else if (value.starts_with('/')) {
      path = value;
    } else {
      continue;
    }
    // For XDG_DESKTOP_DIR this takes 15 - 8 = 7 characters from position 4, "DESKTOP". A later
    // line with the same name wins.
    out[std::string(key.substr(4, key.size() - 8))] = path;
  }
  return out;
}

std::vector<MountEntry> parse_mountinfo(std::string_view text) {
  std::vector<MountEntry> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto nl = text.find('\n', pos);
    const std::string_view line =
        text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    const auto f = split_spaces(line);
    // id parent major:minor root mount-point options [optional...] - type source super
    std::size_t dash = 6;
    while (dash < f.size() && f[dash] != "-") ++dash;
    // The number of optional fields varies, so type and source are found relative to the dash.
    // Both must exist: with the dash at 6, at least 9 fields are needed.
    if (f.size() < 7 || dash + 2 >= f.size()) continue;
    MountEntry e;
    e.device = std::string(f[2]);
    e.root = unescape_octal(f[3]);
    e.mount_point = unescape_octal(f[4]);
    e.fs_type = unescape_octal(f[dash + 1]);
    e.source = unescape_octal(f[dash + 2]);
    out.push_back(std::move(e));
  }
  return out;
}

bool block_device_removable(std::string_view device, const fs::path& sysfs_root) {
  std::error_code ec;
  // The entry is a symlink; it must be resolved first, or parent_path() would give dev/block
  // rather than the disk's folder.
  fs::path dev = fs::canonical(sysfs_root / "dev" / "block" / std::string(device), ec);
  if (ec) return false;
  // A partition's flag lives on its whole disk, the folder above it.
  if (fs::exists(dev / "partition", ec)) dev = dev.parent_path();
  auto flag = read_small_file(dev / "removable");
  return flag && flag->starts_with('1');
}

std::vector<fs::path> local_fixed_mount_points(std::string_view mountinfo_text,
                                               const fs::path& sysfs_root) {
  static const std::set<std::string, std::less<>> kDiskTypes = {
      "ext2",  "ext3", "ext4",  "xfs",     "btrfs",   "f2fs", "jfs",      "reiserfs", "vfat",
      "exfat", "ntfs", "ntfs3", "fuseblk", "hfsplus", "zfs",  "bcachefs", "nilfs2"};
  std::vector<fs::path> out;
  std::set<std::pair<std::string, std::string>> seen;
  for (const auto& m : parse_mountinfo(mountinfo_text)) {
    if (!kDiskTypes.contains(m.fs_type)) continue;
    // A zfs source is a pool or dataset name, not a device path.
    if (!m.source.starts_with("/dev/") && m.fs_type != "zfs") continue;
    if (m.mount_point.native() == "/" || !m.mount_point.is_absolute()) continue;
    // A file bound over a file (containers do this) is no folder to offer.
    std::error_code ec;
    // A mount point that is missing or cannot be examined stays in the list; just those known to
    // be something other than a folder are dropped.
    const auto st = fs::status(m.mount_point, ec);
    if (!ec && fs::exists(st) && !fs::is_directory(st)) continue;
    // System partitions hold no documents.
    if (under(m.mount_point, "/boot") || under(m.mount_point, "/efi")) continue;
    if (block_device_removable(m.device, sysfs_root)) continue;
    // The same folder of the same file system mounted again is offered once.
    if (!seen.insert({m.source, m.root.native()}).second) continue;
    out.push_back(m.mount_point);
  }
  return out;
}

}  // namespace marl_core::platform
