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

}  // namespace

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

namespace detail {

std::string next_temp_name() { return draw_temp_name(); }

std::expected<void, IoError> write_file_atomically_with(const fs::path& target,
                                                        std::span<const char> bytes,
                                                        const TempNameSource& names,
                                                        const std::function<void()>& before_persist,
                                                        bool allow_unnamed_temp) {
  fs::path parent = target.parent_path();
  if (parent.empty()) parent = ".";
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return std::unexpected(IoError{ec.message(), ec.value()});
  fs::path dir = parent;
  if (dir.is_relative()) {
    dir = fs::current_path(ec) / parent;
    if (ec) return std::unexpected(IoError{ec.message(), ec.value()});
  }

  UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd.valid()) {
    const int err = errno;
    return std::unexpected(
        IoError{fmt::format("{} at path {}", std::strerror(err), quoted(dir)), err});
  }

  // An unnamed file cannot be left behind by a crash: until it is linked it
  // vanishes with the last descriptor.
  UniqueFd fd;
  if (allow_unnamed_temp) {
    fd.reset(::openat(dir_fd.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (!fd.valid() && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      const int err = errno;
      return std::unexpected(
          IoError{fmt::format("{} at path {}", std::strerror(err), quoted(dir)), err});
    }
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
      return std::unexpected(
          IoError{fmt::format("{} at path {}", std::strerror(err), quoted(dir / temp_name)), err});
    }
    temp_name.clear();
    return std::unexpected(
        IoError{fmt::format("too many temporary files exist at path {}", quoted(dir)), EEXIST});
  };

  if (!unnamed) {
    auto claimed = claim_name([&](const std::string& name) {
      fd.reset(::openat(dir_fd.get(), name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666));
      return fd.valid();
    });
    if (!claimed) return std::unexpected(claimed.error());
  }
  auto discard_named = [&] {
    if (!temp_name.empty()) ::unlinkat(dir_fd.get(), temp_name.c_str(), 0);
  };

  int err = 0;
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
      return write_file_atomically_with(target, bytes, names, nullptr, false);
    }
  }

  if (::renameat(dir_fd.get(), temp_name.c_str(), AT_FDCWD, target.c_str()) != 0) {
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

std::expected<void, IoError> write_file_atomically(const fs::path& target, std::string_view bytes) {
  int draws = 0;
  auto names = [&draws]() {
    // A run of collisions may mean the generator's sequence is shared with
    // another writer; fresh entropy breaks the tie.
    if (++draws == 4) t_names.reseed_from_system();
    return detail::next_temp_name();
  };
  return detail::write_file_atomically_with(
      target, std::span<const char>(bytes.data(), bytes.size()), names, nullptr);
}

std::expected<void, IoError> write_file_atomically(const fs::path& target,
                                                   const std::string& bytes) {
  return write_file_atomically(target, std::string_view(bytes));
}

std::expected<void, IoError> write_file_atomically(const fs::path& target, const char* text) {
  return write_file_atomically(target, std::string_view(text));
}

std::expected<void, IoError> write_file_atomically(const fs::path& target,
                                                   std::span<const std::byte> bytes) {
  return write_file_atomically(
      target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace marl_core::appdata
