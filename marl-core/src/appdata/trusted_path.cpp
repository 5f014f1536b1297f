#include "appdata/trusted_path.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

namespace marl_core::appdata {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinkHops = 40;  // the kernel's own limit (ELOOP)

// A path in double quotes with backslashes and quotes escaped, as the messages
// show it.
std::string quoted(const fs::path& p) {
  std::string out = "\"";
  for (char c : p.string()) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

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

std::unexpected<Failure> changeable_folder(const fs::path& folder) {
  return refusal(IoError{fmt::format("the folder {} can be changed by other users; it must be "
                                     "this user's alone",
                                     quoted(folder)),
                         EACCES});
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
  if (others_may_change(st)) return changeable_folder(real);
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
      if (::mkdir(next.c_str(), *create_mode) != 0 && errno != EEXIST) return system_failure(errno);
      rest.push_front(name);  // look again at what is there now
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      if (made_by_another_account(st)) return refusal(another_users_link("the folder", next));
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
    if (others_may_change(st)) return changeable_folder(next);
    real = next;
  }
  return real;
}

}  // namespace

bool made_by_another_account(const struct stat& st) {
  return st.st_uid != ::geteuid() && st.st_uid != 0;
}

bool others_may_change(const struct stat& st) {
  if (made_by_another_account(st)) return true;
  // In a sticky folder only an entry's owner (and the folder's) may remove
  // or rename it.
  return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0;
}

IoError another_users_link(std::string_view what, const fs::path& path) {
  return IoError{fmt::format("{} {} is a symbolic link that another user made; it must be this "
                             "user's alone",
                             what, quoted(path)),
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
