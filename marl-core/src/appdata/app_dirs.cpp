#include "appdata/app_dirs.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "appdata/trusted_path.h"
#include "paths/path_key.h"
#include "platform/unique_fd.h"

namespace marl_core::appdata {
namespace {

namespace fs = std::filesystem;
using platform::UniqueFd;

constexpr std::string_view kProject = "MarlPdf";

// An XDG base folder: the variable when it holds an absolute path (relative
// values are invalid by the XDG rules and ignored), else $HOME joined with the
// usual default.
std::optional<fs::path> xdg_base(const char* var, const char* home_default) {
  if (const char* v = std::getenv(var); v != nullptr && v[0] == '/') return fs::path(v);
  if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/')
    return fs::path(h) / home_default;
  return std::nullopt;
}

IoError errno_error(int err) { return IoError{std::strerror(err), err}; }

// xorshift64*: fast, per thread, good enough to spread temporary names.
struct NameGenerator {
  std::uint64_t state;
  NameGenerator() {
    std::random_device rd;
    state = (static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^
            std::hash<std::thread::id>{}(std::this_thread::get_id());
    if (state == 0) state = 0x9E3779B97F4A7C15ull;
  }
  void reseed_from_system() {
    std::uint64_t seed = 0;
    if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed) &&
        seed != 0)
      state = seed;
  }
  std::uint64_t next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1Dull;
  }
};

thread_local NameGenerator t_names;

std::string draw_temp_name() {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = ".tmp";
  for (int i = 0; i < 6; ++i) {
    // Rejection sampling keeps every character equally likely.
    std::uint64_t v;
    do {
      v = t_names.next() >> 56;  // 0..255
    } while (v >= 248);          // 248 = 4 * 62
    name.push_back(kAlphabet[v % 62]);
  }
  return name;
}

bool write_all(int fd, std::span<const char> bytes, int& err) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;
constexpr mode_t kSharedFolderMode = 0755;
constexpr mode_t kSharedFileMode = 0644;
}  // namespace

std::expected<void, IoError> create_private_folders(const fs::path& folder) {
  return make_trusted_folders(folder, kPrivateFolderMode);
}

namespace {

// One of the application's own folders, in a trusted parent: made 0700 when
// missing, and closed to group and others when an earlier run left it open.
// mkdir never follows a link in its place; such a link is followed (by the
// check that comes after) only when the user (or the system) made it, since
// another account could plant one that leads into a folder of the user's,
// which would then be made private and written into.
std::expected<void, IoError> make_own_folder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), kPrivateFolderMode) == 0) return {};
  if (errno != EEXIST) return std::unexpected(errno_error(errno));
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return std::unexpected(errno_error(errno));
  fs::path own = folder;
  if (S_ISLNK(st.st_mode)) {
    if (made_by_another_account(st))
      return std::unexpected(another_users_link("the folder", folder));
    // The user's link (the data moved to another disk): what it leads to is
    // closed like the folder itself, when the way there passes the rule.
    std::error_code ec;
    const fs::path to = fs::read_symlink(folder, ec);
    if (ec) return {};
    const fs::path whole = to.is_absolute() ? to : folder.parent_path() / to;
    auto way = trusted_folder(whole.parent_path());
    if (!way) return {};  // the check that follows says why
    own = *way / whole.filename();
    if (::lstat(own.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  }
  if (!S_ISDIR(st.st_mode)) return std::unexpected(errno_error(ENOTDIR));
  if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
    ::chmod(own.c_str(), st.st_mode & kPrivateFolderMode);
  return {};
}

// `folder` and its parents: the last `own_levels` names are the
// application's own (make_own_folder, top down, so that nothing is made
// through a refused link); the base above them is the user's, made 0700
// where missing. Every folder on the way must then pass the rule.
std::expected<fs::path, IoError> make_app_folder(const fs::path& folder, int own_levels) {
  std::vector<fs::path> own;
  fs::path base = folder;
  for (int i = 0; i < own_levels && base.has_relative_path(); ++i) {
    own.push_back(base.filename());
    base = base.parent_path();
  }
  auto real = trusted_folder(base, kPrivateFolderMode);
  if (!real) return std::unexpected(real.error());
  fs::path at = *real;
  for (auto it = own.rbegin(); it != own.rend(); ++it) {
    at /= *it;
    if (auto made = make_own_folder(at); !made) return std::unexpected(made.error());
    // Nothing is made inside a folder the rule refuses.
    auto checked = trusted_folder(at);
    if (!checked) return std::unexpected(checked.error());
    at = *checked;
  }
  return at;
}

// The error of one of the two folders, saying which one it is and what was
// to be done with it.
std::unexpected<IoError> folder_failure(std::string_view doing, const fs::path& folder,
                                        const IoError& why) {
  return std::unexpected(
      IoError{fmt::format("{} {}: {}", doing, paths::path_in_message(folder), why.message), why.code});
}

}  // namespace

std::expected<void, IoError> prepare_app_dirs(const AppDirs& dirs) {
  // config is <base>/MarlPdf, data_local <base>/MarlPdf/data.
  if (auto made = make_app_folder(dirs.config, 1); !made)
    return folder_failure("cannot create the config folder", dirs.config, made.error());
  auto data = make_app_folder(dirs.data_local, 2);
  if (!data) return folder_failure("cannot create the data folder", dirs.data_local, data.error());
  // The instance lock in the data folder decides which process owns the
  // user's window and index; anyone who can open it can hold it.
  struct stat st {};
  if (::stat(data->c_str(), &st) != 0)
    return folder_failure("cannot use the data folder", dirs.data_local, errno_error(errno));
  if (st.st_uid != ::geteuid())
    return folder_failure("cannot use the data folder", dirs.data_local,
                          folder_not_users(*data, st));
  if ((st.st_mode & 077) != 0)
    return folder_failure(
        "cannot use the data folder", dirs.data_local,
        IoError{fmt::format("the folder {} is open to other users; it must be this user's alone: "
                            "chmod go-rwx {}",
                            paths::quoted_path_in_message(*data), paths::shell_word_in_message(*data)),
                EACCES});
  return {};
}

std::optional<AppDirs> resolve_app_dirs() {
  auto data = xdg_base("XDG_DATA_HOME", ".local/share");
  auto config = xdg_base("XDG_CONFIG_HOME", ".config");
  if (!data || !config) return std::nullopt;
  AppDirs dirs;
  dirs.project_path = fs::path(kProject);
  dirs.config = *config / kProject;
  dirs.data_local = *data / kProject / "data";
  return dirs;
}

fs::path models_dir(const AppDirs& dirs) { return dirs.data_local / "models"; }
fs::path index_db_path(const AppDirs& dirs) { return dirs.data_local / "index_v2.db"; }
fs::path gui_log_path(const AppDirs& dirs) { return dirs.data_local / "logs" / "marlpdf.log"; }
fs::path window_fonts_path(const AppDirs& dirs) { return dirs.data_local / "window-fonts.txt"; }

namespace detail {

std::string next_temp_name() { return draw_temp_name(); }

std::expected<void, IoError> write_file_atomically_with(
    const fs::path& requested, std::span<const char> bytes, const TempNameSource& names,
    const std::function<void()>& before_persist, bool allow_unnamed_temp, FileAccess access) {
  const bool is_private = access == FileAccess::Private;
  // Exactly these modes, whatever the umask: a desktop entry that others may
  // write would run their command as the user, and a folder that they may
  // write is refused by the rule at the next start.
  const mode_t file_mode = is_private ? kPrivateFileMode : kSharedFileMode;
  // Every folder on the way, and a link at the target, must be beyond other
  // accounts' reach; missing folders are made on the way.
  fs::path parent = requested.parent_path();
  if (parent.empty()) parent = ".";
  auto folder = trusted_folder(parent, is_private ? kPrivateFolderMode : kSharedFolderMode);
  if (!folder) return std::unexpected(folder.error());
  auto resolved = trusted_save_target(*folder, requested.filename());
  if (!resolved) return std::unexpected(resolved.error());
  const fs::path& target = resolved->path;
  if (struct stat st {}; ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                         (st.st_mode & S_IWUSR) == 0)
    return std::unexpected(IoError{
        fmt::format("failed to persist temporary file: {}", std::strerror(EACCES)), EACCES});

  // Messages name the folder as the caller did, unless a link led elsewhere.
  std::error_code ec;
  fs::path dir = resolved->through_link ? target.parent_path() : parent;
  if (dir.is_relative()) {
    dir = fs::current_path(ec) / parent;
    if (ec) return std::unexpected(IoError{ec.message(), ec.value()});
  }

  // A folder of root's (left by a run with sudo) denies every write: the
  // message says whose it is and how to take it back.
  const auto denied = [&](int err, const fs::path& at) {
    std::string text = fmt::format("{} at path {}", std::strerror(err), paths::quoted_path_in_message(at));
    if (err == EACCES || err == EPERM)
      if (auto theirs = folder_of_another_account(target.parent_path()))
        text += "; " + theirs->message;
    return std::unexpected(IoError{std::move(text), err});
  };
  UniqueFd dir_fd(
      ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir_fd.valid()) return denied(errno, dir);

  // An unnamed file cannot be left behind by a crash: until it is linked it
  // vanishes with the last descriptor.
  UniqueFd fd;
  if (allow_unnamed_temp) {
    fd.reset(::openat(dir_fd.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, file_mode));
    if (!fd.valid() && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      return denied(errno, dir);
  }
  const bool unnamed = fd.valid();

  // Gives the data a fresh ".tmpXXXXXX" name in the folder; create-new only.
  std::string temp_name;
  auto claim_name = [&](auto&& try_create) -> std::expected<void, IoError> {
    for (int attempt = 0; attempt < kMaxTempNameAttempts; ++attempt) {
      temp_name = names();
      if (try_create(temp_name)) return {};
      const int err = errno;
      if (err == EEXIST) continue;
      return denied(err, dir / temp_name);
    }
    temp_name.clear();
    return std::unexpected(
        IoError{fmt::format("too many temporary files exist at path {}", paths::quoted_path_in_message(dir)), EEXIST});
  };

  if (!unnamed) {
    auto claimed = claim_name([&](const std::string& name) {
      fd.reset(::openat(dir_fd.get(), name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, file_mode));
      return fd.valid();
    });
    if (!claimed) return std::unexpected(claimed.error());
  }
  auto discard_named = [&] {
    if (!temp_name.empty()) ::unlinkat(dir_fd.get(), temp_name.c_str(), 0);
  };

  int err = 0;
  if (::fchmod(fd.get(), file_mode) != 0) {
    err = errno;
    discard_named();
    return std::unexpected(errno_error(err));
  }
  if (!write_all(fd.get(), bytes, err)) {
    discard_named();
    return std::unexpected(errno_error(err));
  }
  if (::fsync(fd.get()) != 0) {
    err = errno;
    discard_named();
    return std::unexpected(errno_error(err));
  }
  if (before_persist) before_persist();

  if (unnamed) {
    const std::string proc_path = fmt::format("/proc/self/fd/{}", fd.get());
    auto claimed = claim_name([&](const std::string& name) {
      return ::linkat(AT_FDCWD, proc_path.c_str(), dir_fd.get(), name.c_str(), AT_SYMLINK_FOLLOW) ==
             0;
    });
    if (!claimed) {
      // Without /proc the unnamed file cannot be given a name; a named
      // temporary file does the same job. Running out of names is final.
      if (claimed.error().code == EEXIST) return std::unexpected(claimed.error());
      return write_file_atomically_with(target, bytes, names, nullptr, false, access);
    }
  }

  if (::renameat(dir_fd.get(), temp_name.c_str(), dir_fd.get(), target.filename().c_str()) != 0) {
    err = errno;
    discard_named();
    return std::unexpected(
        IoError{fmt::format("failed to persist temporary file: {}", std::strerror(err)), err});
  }
  // The rename is durable only once the folder itself is flushed. Some file
  // systems refuse fsync on a folder; the file is in place either way.
  ::fsync(dir_fd.get());
  return {};
}

}  // namespace detail

std::expected<void, IoError> write_file_atomically(const fs::path& target, std::string_view bytes,
                                                   FileAccess access) {
  int draws = 0;
  auto names = [&draws]() {
    // A run of collisions may mean the generator's sequence is shared with
    // another writer; fresh entropy breaks the tie.
    if (++draws == 4) t_names.reseed_from_system();
    return detail::next_temp_name();
  };
  return detail::write_file_atomically_with(
      target, std::span<const char>(bytes.data(), bytes.size()), names, nullptr, true, access);
}

std::expected<void, IoError> write_file_atomically(const fs::path& target, const std::string& bytes,
                                                   FileAccess access) {
  return write_file_atomically(target, std::string_view(bytes), access);
}

std::expected<void, IoError> write_file_atomically(const fs::path& target, const char* text,
                                                   FileAccess access) {
  return write_file_atomically(target, std::string_view(text), access);
}

std::expected<void, IoError> write_file_atomically(const fs::path& target,
                                                   std::span<const std::byte> bytes,
                                                   FileAccess access) {
  return write_file_atomically(
      target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), access);
}

}  // namespace marl_core::appdata
