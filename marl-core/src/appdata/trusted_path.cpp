#include "appdata/trusted_path.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <tuple>
#include <vector>

#include "paths/path_key.h"

namespace marl_core::appdata {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinkHops = 40;  // the kernel's own limit (ELOOP)

struct Failure {
  IoError error;
  bool refused = false;  // a rule of this file, not the system, said no
};

std::unexpected<Failure> system_failure(int err) {
  return std::unexpected(Failure{IoError{std::strerror(err), err}, false});
}

std::unexpected<Failure> refusal(IoError error) {
  return std::unexpected(Failure{std::move(error), true});
}

std::unexpected<Failure> changeable_folder(const fs::path& folder, const struct stat& st) {
  return refusal(folder_refusal(folder, st));
}

// The uid that owners unmapped in this process's user namespace show as,
// when the process runs in one that is not the system's own (a sandbox that
// an unprivileged user set up maps only that user's ids): there the host's
// root folders, `/` first, show it. Outside one it is a real account
// ("nobody") like any other. Looked at again when the namespace changes.
std::optional<uid_t> unmapped_owner() {
  static std::mutex mutex;
  static std::optional<std::pair<dev_t, ino_t>> seen;
  static std::optional<uid_t> overflow;
  struct stat ns {};
  if (::stat("/proc/self/ns/user", &ns) != 0) return std::nullopt;
  std::lock_guard lock(mutex);
  const std::pair<dev_t, ino_t> key{ns.st_dev, ns.st_ino};
  if (seen == key) return overflow;
  seen = key;
  overflow.reset();
  std::ifstream map("/proc/self/uid_map");
  std::vector<std::pair<std::uint64_t, std::uint64_t>> mapped;  // first inside id, count
  std::uint64_t inside = 0, outside = 0, count = 0;
  bool identity = false;
  while (map >> inside >> outside >> count) {
    mapped.emplace_back(inside, count);
    identity = inside == 0 && outside == 0 && count == 4294967295u;
  }
  if (!map.eof() || mapped.empty() || (mapped.size() == 1 && identity)) return std::nullopt;
  std::ifstream file("/proc/sys/kernel/overflowuid");
  uid_t uid = 0;
  if (!(file >> uid)) return std::nullopt;
  // An id the namespace maps is a real account of it, the overflow one too.
  for (const auto& [first, n] : mapped)
    if (uid >= first && uid - first < n) return std::nullopt;
  overflow = uid;
  return overflow;
}

// A folder (or link) on the way that only the system can change: root's,
// or, in a sandbox's user namespace, one of an owner it does not map.
bool owned_by_the_system(const struct stat& st) {
  if (st.st_uid == 0) return true;
  if (st.st_uid == ::geteuid()) return false;
  const auto unmapped = unmapped_owner();
  return unmapped && st.st_uid == *unmapped;
}

// made_by_another_account for the folders and links on the way.
bool another_accounts_on_the_way(const struct stat& st) {
  return st.st_uid != ::geteuid() && !owned_by_the_system(st);
}

// The folder `path` (`st`) has an access list (POSIX ACL) that lets an
// account other than the user, or a group not the user's own, write it.
// With such a list the mode's group bits show its mask, so a folder that
// reads 0775 with the user's own group may still be another account's to
// change. Read from the list's stored form, "system.posix_acl_access": a
// 4-byte version (2), then entries of a 2-byte tag, 2-byte permissions and
// 4-byte id, little-endian.
bool access_list_lets_others_write(const fs::path& path, const struct stat& st);

// Makes the missing folder `path` with exactly `mode`, whatever the umask: it
// is made closed first and opened to `mode` only once it is there.
int make_folder_with_mode(const fs::path& path, mode_t mode) {
  if (::mkdir(path.c_str(), mode & 0700) != 0) return errno;
  if ((mode & 07777) != (mode & 0700) && ::chmod(path.c_str(), mode & 07777) != 0) return errno;
  return 0;
}

// `hops` counts the links followed over the whole resolution of one target.
std::expected<fs::path, Failure> walk(const fs::path& folder, std::optional<mode_t> create_mode,
                                      int& hops) {
  fs::path start = folder.empty() ? fs::path(".") : folder;
  if (start.is_relative()) {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (ec) return system_failure(ec.value());
    start = cwd / start;
  }
  std::deque<fs::path> rest(start.begin(), start.end());
  rest.pop_front();  // the root
  fs::path real = "/";
  struct stat st {};
  if (::lstat("/", &st) != 0) return system_failure(errno);
  if (others_may_change(st) || access_list_lets_others_write(real, st))
    return changeable_folder(real, st);
  int creations = 0;
  while (!rest.empty()) {
    const fs::path name = rest.front();
    rest.pop_front();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      // `real` holds no link, so its parent is the folder passed before.
      real = real.parent_path();
      continue;
    }
    const fs::path next = real / name;
    if (::lstat(next.c_str(), &st) != 0) {
      const int err = errno;
      if (err != ENOENT || !create_mode || ++creations > kMaxLinkHops) return system_failure(err);
      if (const int made = make_folder_with_mode(next, *create_mode); made != 0 && made != EEXIST)
        return system_failure(made);
      rest.push_front(name);  // look again at what is there now
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      if (another_accounts_on_the_way(st)) return refusal(another_users_link("the folder", next));
      if (++hops > kMaxLinkHops) return system_failure(ELOOP);
      std::error_code ec;
      const fs::path to = fs::read_symlink(next, ec);
      if (ec) return system_failure(ec.value());
      std::vector<fs::path> names(to.begin(), to.end());
      if (to.is_absolute()) {
        real = "/";
        names.erase(names.begin());
      }
      rest.insert(rest.begin(), names.begin(), names.end());
      continue;
    }
    if (!S_ISDIR(st.st_mode)) return system_failure(ENOTDIR);
    if (others_may_change(st) || access_list_lets_others_write(next, st))
      return changeable_folder(next, st);
    real = next;
  }
  return real;
}

}  // namespace

bool made_by_another_account(const struct stat& st) {
  return st.st_uid != ::geteuid() && st.st_uid != 0;
}


namespace {

// The account database is walked under one lock: getpwent's position is the
// process's, and two walks at once would each see part of it.
std::mutex g_account_walk;

struct GroupLook {
  bool users_own = false;
  std::string name;  // the group's name, empty when it has none
  std::string why;   // why it is not the user's own, as a message says it
};

// Whether an account other than `me` has `gid` as its primary group.
bool another_account_has_primary_group(gid_t gid, uid_t me) {
  std::vector<char> buf(16384);
  std::lock_guard lock(g_account_walk);
  ::setpwent();
  bool found = false;
  for (;;) {
    struct passwd entry {};
    struct passwd* next = nullptr;
    const int err = ::getpwent_r(&entry, buf.data(), buf.size(), &next);
    if (err == ERANGE) {
      buf.resize(buf.size() * 4);
      continue;
    }
    if (err != 0 || next == nullptr) break;
    if (entry.pw_gid == gid && entry.pw_uid != me) {
      found = true;
      break;
    }
  }
  ::endpwent();
  return found;
}

// `gid` is one of this process's supplementary groups.
bool in_my_groups(gid_t gid) {
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(n));
  const int got = ::getgroups(n, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

GroupLook look_at_group_now(gid_t gid, uid_t me) {
  GroupLook out;
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* found_pw = nullptr;
  const bool has_entry =
      ::getpwuid_r(me, &pw, buf.data(), buf.size(), &found_pw) == 0 && found_pw != nullptr;
  const std::string my_name = has_entry ? pw.pw_name : "";
  // Without an account entry (a container run as uid:gid) the process's own
  // groups say which groups are the user's.
  const bool my_primary = has_entry ? pw.pw_gid == gid : gid == ::getegid() || in_my_groups(gid);
  struct group gr {};
  struct group* found_gr = nullptr;
  std::vector<char> gbuf(65536);
  while (::getgrgid_r(gid, &gr, gbuf.data(), gbuf.size(), &found_gr) == ERANGE &&
         gbuf.size() < (16u << 20))
    gbuf.resize(gbuf.size() * 4);
  bool i_am_member = my_primary;
  const auto holds_others = [&] {
    out.why = fmt::format("its group {} holds other accounts",
                          out.name.empty() ? std::to_string(gid) : "\"" + out.name + "\"");
    return out;
  };
  if (found_gr != nullptr) {
    out.name = gr.gr_name;
    for (char** m = gr.gr_mem; m != nullptr && *m != nullptr; ++m) {
      if (!has_entry || my_name != *m) return holds_others();  // another account may use the group
      i_am_member = true;
    }
    // A group of one's own bears the account's name (useradd's user-private
    // groups, what umask 002 is given for). Another group's members may be
    // known only by their primary group, and a directory service need not
    // list its accounts, so an empty list proves nothing for it.
    if (has_entry && out.name != my_name) {
      out.why = fmt::format("its group \"{}\" is not this user's own group, which bears the "
                            "user's name",
                            out.name);
      return out;
    }
  }
  // A group the user cannot use is not the user's. The user's primary group
  // with no entry of its own (a container run as uid:gid, a directory
  // without the group) has no members but those whose primary group it is.
  if (!i_am_member) {
    out.why = fmt::format("its group {} is not one of this user's",
                          out.name.empty() ? std::to_string(gid) : "\"" + out.name + "\"");
    return out;
  }
  // Without a name to compare, a group of one's own is the one numbered
  // like the account, as useradd makes it.
  if (!has_entry && gid != me) {
    out.why = fmt::format("this user ({}) has no account entry, and its group {} is not numbered "
                          "like it, so it is not known to be the user's own",
                          me, gid);
    return out;
  }
  out.users_own = !another_account_has_primary_group(gid, me);
  if (!out.users_own) return holds_others();
  return out;
}

// What the account database looked like when the verdicts were taken: a
// change of /etc/passwd or /etc/group (an account added to the group) is
// seen at the next look.
struct AccountFilesStamp {
  struct File {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    std::int64_t mtime_ns = -1;
    bool operator==(const File&) const = default;
  };
  File passwd, group;
  bool operator==(const AccountFilesStamp&) const = default;
};

AccountFilesStamp::File file_stamp(const char* path) {
  AccountFilesStamp::File f;
  struct stat st {};
  if (::stat(path, &st) != 0) return f;
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  f.size = st.st_size;
  f.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return f;
}

// The verdicts, taken once per process and account: the walk of the whole
// account database is not repeated at every save and every folder.
struct GroupCache {
  std::mutex mutex;
  AccountFilesStamp stamp;
  std::vector<std::tuple<uid_t, gid_t, GroupLook>> looks;
};

// Never destroyed: a thread that saves or opens a file while the process
// ends (a model download that the window's quit left running) looks at the
// verdicts after the static objects are gone.
GroupCache& group_cache() {
  static GroupCache* const cache = new GroupCache;
  return *cache;
}

GroupLook look_at_group(gid_t gid) {
  const uid_t me = ::geteuid();
  GroupCache& cache = group_cache();
  const AccountFilesStamp now{file_stamp("/etc/passwd"), file_stamp("/etc/group")};
  std::lock_guard lock(cache.mutex);
  if (now != cache.stamp) {
    cache.looks.clear();
    cache.stamp = now;
  }
  for (const auto& [uid, g, look] : cache.looks)
    if (uid == me && g == gid) return look;
  GroupLook look = look_at_group_now(gid, me);
  cache.looks.emplace_back(me, gid, look);
  return look;
}

}  // namespace

bool group_is_users_own(gid_t gid) { return look_at_group(gid).users_own; }

namespace {

std::uint32_t little_endian(const unsigned char* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

bool access_list_lets_others_write(const fs::path& path, const struct stat& st) {
  // Only a list whose mask lets write through can; a sticky folder is safe
  // from all but its owner whatever the list says.
  if ((st.st_mode & S_IWGRP) == 0 || (st.st_mode & S_ISVTX) != 0) return false;
  constexpr const char* kName = "system.posix_acl_access";
  std::vector<unsigned char> list(256);
  ssize_t n = -1;
  for (int tries = 0; tries < 4; ++tries) {
    n = ::lgetxattr(path.c_str(), kName, list.data(), list.size());
    if (n >= 0 || errno != ERANGE) break;
    const ssize_t want = ::lgetxattr(path.c_str(), kName, nullptr, 0);
    if (want <= 0) break;
    list.resize(static_cast<std::size_t>(want));
  }
  if (n < 0) return false;  // no list (ENODATA), or none on this file system
  constexpr std::uint32_t kVersion = 2;
  constexpr std::uint16_t kNamedUser = 0x02, kNamedGroup = 0x08, kWrite = 0x02;
  if (n < 4 || (n - 4) % 8 != 0 || little_endian(list.data(), 4) != kVersion)
    return true;  // a list this code cannot read is not taken as harmless
  for (ssize_t at = 4; at < n; at += 8) {
    const auto tag = static_cast<std::uint16_t>(little_endian(&list[at], 2));
    const auto perm = static_cast<std::uint16_t>(little_endian(&list[at + 2], 2));
    const std::uint32_t id = little_endian(&list[at + 4], 4);
    if ((perm & kWrite) == 0) continue;
    if (tag == kNamedUser && id != ::geteuid()) return true;
    if (tag == kNamedGroup && !group_is_users_own(static_cast<gid_t>(id))) return true;
  }
  return false;
}

}  // namespace

bool others_may_change(const struct stat& st) {
  if (another_accounts_on_the_way(st)) return true;
  // In a sticky folder only an entry's owner (and the folder's) may remove
  // or rename it.
  if ((st.st_mode & S_ISVTX) != 0) return false;
  if ((st.st_mode & S_IWOTH) != 0) return true;
  // A folder that its group may write is the user's alone when the group
  // holds no account but the user's: the group of one's own of Debian and
  // Ubuntu (user-private groups, umask 002), whose folders are 0775.
  return (st.st_mode & S_IWGRP) != 0 && !group_is_users_own(st.st_gid);
}

namespace {

// The name of the account `uid`, or the number when it has none.
std::string account_name(uid_t uid) {
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr)
    return pw.pw_name;
  return std::to_string(uid);
}

}  // namespace

namespace {

// `inner` is `outer` or lies inside it (both absolute, compared by name).
bool lies_in(const fs::path& inner, const fs::path& outer) {
  const fs::path a = inner.lexically_normal();
  const fs::path b = outer.lexically_normal();
  auto [bi, ai] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
  return bi == b.end() || (std::next(bi) == b.end() && bi->empty());
}

// The path as given and, links resolved, as the walk sees it.
std::vector<fs::path> spellings(const fs::path& p) {
  std::vector<fs::path> out{p};
  std::error_code ec;
  if (fs::path real = fs::weakly_canonical(p, ec); !ec && real != p) out.push_back(real);
  return out;
}

bool lies_in_any(const fs::path& folder, const fs::path& outer, bool strictly) {
  for (const fs::path& o : spellings(outer))
    if (lies_in(folder, o) && !(strictly && lies_in(o, folder))) return true;
  return false;
}

// A folder the user may take back when a run with sudo left it to root: one
// of the program's own folders (and what they hold), or one below the
// user's home. Anything else of root's is the system's, not the user's to
// adopt.
bool users_to_take_back(const fs::path& folder) {
  if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') {
    const fs::path home = fs::path(h).lexically_normal();
    if (home.has_relative_path() && lies_in_any(folder, home, true)) return true;
  }
  if (const auto dirs = resolve_app_dirs())
    for (const fs::path& own : {dirs->config, dirs->data_local.parent_path()})
      if (lies_in_any(folder, own, false)) return true;
  return false;
}

// What to say instead of changing a folder that is not the user's to change:
// move it away (when it lies in the user's home or in a base folder the
// user chose), and the variable that places the program's folders there.
std::string go_elsewhere(const fs::path& folder) {
  std::vector<std::string> vars;
  bool inside_chosen = false;
  for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"}) {
    const char* v = std::getenv(var);
    if (v == nullptr || v[0] != '/') continue;
    const bool below = lies_in_any(folder, v, false);
    if (below || lies_in_any(v, folder, false)) vars.emplace_back(var);
    inside_chosen = inside_chosen || below;
  }
  if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/' &&
                                            fs::path(h).lexically_normal().has_relative_path())
    inside_chosen = inside_chosen || lies_in_any(folder, h, true);
  if (const auto dirs = resolve_app_dirs())
    for (const fs::path& own : {dirs->config, dirs->data_local.parent_path()})
      inside_chosen = inside_chosen || lies_in_any(folder, own, false);
  const std::string point =
      vars.empty() ? "point XDG_CONFIG_HOME and XDG_DATA_HOME at folders of this user's"
      : vars.size() == 1
          ? fmt::format("point {} at a folder of this user's", vars[0])
          : fmt::format("point {} at folders of this user's", fmt::join(vars, " and "));
  return inside_chosen ? "move it away, or " + point : point;
}

}  // namespace

IoError folder_not_users(const fs::path& folder, const struct stat& st) {
  const std::string q = paths::quoted_path_in_message(folder);
  // The command's words: an account name may hold what a shell reads too.
  const std::string owner = paths::shell_word_in_message(account_name(::geteuid()) + ":");
  const std::string word = paths::shell_word_in_message(folder);
  if (st.st_uid == 0 && users_to_take_back(folder))
    return IoError{fmt::format("the folder {} belongs to root, not to this user (a run with sudo "
                               "leaves that); give it back: sudo chown -R {} {}",
                               q, owner, word),
                   EACCES};
  // Another account's folder (or the system's) is never adopted: what that
  // account put there would become the user's.
  const std::string whose = owned_by_the_system(st) ? std::string("root")
                                           : "another user (" +
                                                 paths::name_in_message(account_name(st.st_uid)) +
                                                 ")";
  return IoError{fmt::format("the folder {} belongs to {}, not to this user; it must be this "
                             "user's alone, and its content is not used: {}",
                             q, whose, go_elsewhere(folder)),
                 EACCES};
}

std::optional<IoError> folder_of_another_account(const fs::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || st.st_uid == ::geteuid()) return std::nullopt;
  return folder_not_users(folder, st);
}

IoError folder_refusal(const fs::path& folder, const struct stat& st) {
  const std::string q = paths::quoted_path_in_message(folder);
  if (another_accounts_on_the_way(st)) return folder_not_users(folder, st);
  std::string_view change;
  std::string why;
  const bool others = (st.st_mode & S_IWOTH) != 0;
  const bool group = (st.st_mode & S_IWGRP) != 0 && !group_is_users_own(st.st_gid);
  if (others && group) {
    change = "go-w";
  } else if (others) {
    change = "o-w";
  } else if (!group && access_list_lets_others_write(folder, st)) {
    // g-w clears the list's mask, and with it every named entry's write.
    change = "g-w";
    why = " (its access list lets other accounts write it)";
  } else {
    change = "g-w";
    if (const std::string said = look_at_group(st.st_gid).why; !said.empty()) why = " (" + said + ")";
  }
  // Only the owner may change the mode: a folder of the system's takes sudo,
  // and only one of the user's own places is the user's to close.
  const std::string_view sudo = st.st_uid == ::geteuid() ? "" : "sudo ";
  if (st.st_uid != ::geteuid() && !users_to_take_back(folder))
    return IoError{fmt::format("the folder {} can be changed by other users{}; its content is not "
                               "used: {}",
                               q, why, go_elsewhere(folder)),
                   EACCES};
  return IoError{fmt::format("the folder {} can be changed by other users{}; it must be this "
                             "user's alone: {}chmod {} {}",
                             q, why, sudo, change, paths::shell_word_in_message(folder)),
                 EACCES};
}

IoError file_not_users(const fs::path& file, const struct stat& st) {
  if (st.st_uid == 0 && users_to_take_back(file))
    return IoError{fmt::format("the file {} belongs to root, not to this user (a run with sudo "
                               "leaves that); give it back: sudo chown {} {}",
                               paths::quoted_path_in_message(file),
                               paths::shell_word_in_message(account_name(::geteuid()) + ":"),
                               paths::shell_word_in_message(file)),
                   EACCES};
  return another_users_file(file);
}

std::optional<IoError> file_of_another_account(const fs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || st.st_uid == ::geteuid()) return std::nullopt;
  return file_not_users(file, st);
}

IoError another_users_link(std::string_view what, const fs::path& path) {
  return IoError{fmt::format("{} {} is a symbolic link that another user made; it must be this "
                             "user's alone (remove the link: rm {})",
                             what, paths::quoted_path_in_message(path), paths::shell_word_in_message(path)),
                 EACCES};
}

IoError another_users_file(const fs::path& path) {
  // The owner by name, when the file is still there to say it.
  std::string whose = "another user";
  if (struct stat st {}; ::lstat(path.c_str(), &st) == 0 && st.st_uid != ::geteuid())
    whose += " (" + paths::name_in_message(account_name(st.st_uid)) + ")";
  return IoError{fmt::format("the file {} belongs to {}; it must be this user's alone "
                             "(remove it: rm {}; the program then makes its own)",
                             paths::quoted_path_in_message(path), whose,
                             paths::shell_word_in_message(path)),
                 EACCES};
}

std::expected<fs::path, IoError> trusted_folder(const fs::path& folder,
                                                std::optional<mode_t> create_mode) {
  int hops = 0;
  auto real = walk(folder, create_mode, hops);
  if (!real) return std::unexpected(std::move(real.error().error));
  return *real;
}

std::expected<SaveTarget, IoError> trusted_save_target(const fs::path& folder,
                                                       const fs::path& name) {
  const fs::path requested = folder / name;
  fs::path p = requested;
  int hops = 0;
  for (;;) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
      // A dangling link into an existing folder names the file to make.
      if (p != requested && errno == ENOENT) return SaveTarget{p, true};
      return SaveTarget{requested, false};
    }
    if (!S_ISLNK(st.st_mode)) {
      if (p == requested) return SaveTarget{requested, false};
      if (S_ISREG(st.st_mode)) return SaveTarget{p, true};
      return SaveTarget{requested, false};
    }
    if (made_by_another_account(st)) return std::unexpected(another_users_link("the file", p));
    if (++hops > kMaxLinkHops) return SaveTarget{requested, false};
    std::error_code ec;
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) return SaveTarget{requested, false};
    const fs::path whole = to.is_absolute() ? to : p.parent_path() / to;
    auto real = walk(whole.parent_path(), std::nullopt, hops);
    if (!real) {
      if (real.error().refused) return std::unexpected(std::move(real.error().error));
      return SaveTarget{requested, false};  // leads nowhere the file could be
    }
    p = *real / whole.filename();
  }
}

}  // namespace marl_core::appdata

namespace marl_core::appdata {

std::expected<TrustedFile, TrustedOpenError> open_trusted_file(const fs::path& path, int flags,
                                                               mode_t mode,
                                                               std::optional<mode_t> folder_mode) {
  auto fail = [](int err) {
    return std::unexpected(TrustedOpenError{IoError{std::strerror(err), err}, false});
  };
  auto refuse = [](IoError error) {
    return std::unexpected(TrustedOpenError{std::move(error), true});
  };
  fs::path parent = path.parent_path();
  if (parent.empty()) parent = ".";
  int hops = 0;
  auto folder = walk(parent, folder_mode, hops);
  if (!folder) return std::unexpected(TrustedOpenError{std::move(folder.error().error),
                                                       folder.error().refused});
  auto target = trusted_save_target(*folder, path.filename());
  if (!target) return refuse(std::move(target.error()));
  TrustedFile out;
  out.path = target->path;
  out.fd.reset(::open(out.path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                      mode));
  if (!out.fd.valid()) {
    const int err = errno;
    // A folder of root's (left by a run with sudo) turns every open into
    // "Permission denied": say whose it is and how to take it back.
    if (err == EACCES || err == EPERM) {
      if (auto theirs = folder_of_another_account(out.path.parent_path())) return refuse(*theirs);
      if (auto theirs = file_of_another_account(out.path)) return refuse(*theirs);
    }
    return fail(err);
  }
  struct stat st {};
  if (::fstat(out.fd.get(), &st) != 0) return fail(errno);
  if (S_ISDIR(st.st_mode)) return fail(EISDIR);
  if (!S_ISREG(st.st_mode))
    return std::unexpected(TrustedOpenError{IoError{"not a regular file", EINVAL}, false});
  // A file that another account put in the user's place (a sticky shared
  // folder lets it) is neither read nor written.
  if (made_by_another_account(st)) return refuse(another_users_file(out.path));
  // Only a file the program writes is its own to close up; a read leaves the
  // mode as it is (user-dirs.dirs belongs to xdg-user-dirs, not to us).
  const bool for_writing = (flags & O_ACCMODE) != O_RDONLY;
  if (for_writing && st.st_uid == ::geteuid() && (st.st_mode & 07777 & ~mode) != 0)
    ::fchmod(out.fd.get(), mode);
  out.size = static_cast<std::uint64_t>(st.st_size);
  return out;
}

std::expected<void, IoError> make_trusted_folders(const fs::path& folder, mode_t mode) {
  auto made = trusted_folder(folder, mode);
  if (!made) return std::unexpected(std::move(made.error()));
  return {};
}

}  // namespace marl_core::appdata
