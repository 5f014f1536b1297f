#include <fcntl.h>
#include <sys/stat.h>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include <fmt/format.h>
#include <unistd.h>

#include "appdata/trusted_path.h"
#include "db/index_db.h"
#include "paths/path_key.h"
#include "runtime/logging.h"
#include "text/utf8.h"

#include <optional>
namespace marl_core::db {
namespace {

constexpr const char* kPragmas =
    "PRAGMA journal_mode = WAL;\n"
    "PRAGMA synchronous = NORMAL;\n"
    "PRAGMA foreign_keys = ON;\n"
    "PRAGMA busy_timeout = 5000;\n"
    "PRAGMA journal_size_limit = 67108864;";

constexpr const char* kReaderPragmas =
    "PRAGMA mmap_size = 1073741824;\n"
    "PRAGMA cache_size = -32768;";

DbError path_error(const std::filesystem::path& path, std::string_view why) {
  return DbError{
      DbErrorKind::InvalidPath, 0,
      fmt::format("The index database path {} {}.", paths::path_in_message(path), why)};
}

// The path as SQLite takes it. URI file names are on, so a relative name that
// begins with "file:" is made explicit to stay a plain file name.
DbResult<std::string> sqlite_path_text(const std::filesystem::path& path) {
  const std::string& raw = path.native();
  if (raw.find('\0') != std::string::npos) return std::unexpected(path_error(path, "holds a NUL character"));
  if (!text::is_valid_utf8(raw)) return std::unexpected(path_error(path, "is not valid Unicode"));
  if (raw.starts_with("file:")) return "./" + raw;
  return raw;
}

bool is_damaged(const DbError& e, const std::filesystem::path& path) {
  if (e.kind != DbErrorKind::Sqlite) return false;
  const int primary = e.primary_code();
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) return true;
  // A folder standing where the file belongs cannot be opened at all; it is
  // moved aside like a damaged file so that the index can start again.
  std::error_code ec;
  return primary == SQLITE_CANTOPEN && std::filesystem::is_directory(path, ec);
}

bool exists_no_follow(const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(name, ec));
}

// Renames without ever replacing an existing target.
int rename_noreplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without RENAME_NOREPLACE: test first, then rename.
  if (exists_no_follow(to)) return EEXIST;
  if (std::rename(from.c_str(), to.c_str()) == 0) return 0;
  return errno;
}

void set_persist_wal(Connection& conn, bool on) {
  int flag = on ? 1 : 0;
  sqlite3_file_control(conn.raw(), "main", SQLITE_FCNTL_PERSIST_WAL, &flag);
}

// Why `folder` cannot take a new file, in the system's words (a read-only
// file system, no permission, no space left); nothing when it can. Probes
// with an unnamed file that vanishes when closed, so nothing is left behind.
std::optional<std::string> folder_write_problem(const std::filesystem::path& folder) {
  const int fd =
      ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int err = errno;
    // File systems without unnamed files cannot be probed this way.
    if (err == EOPNOTSUPP || err == EISDIR || err == EINVAL) return std::nullopt;
    return std::string(std::strerror(err));
  }
  const char byte = 0;
  const bool written = ::write(fd, &byte, 1) == 1;
  const int err = errno;
  ::close(fd);
  if (!written) return std::string(std::strerror(err));
  return std::nullopt;
}

// An open that failed for a reason of the file system says which file it was
// and, where the folder tells more, why.
DbError with_path_and_cause(DbError error, const std::filesystem::path& path) {
  if (error.kind != DbErrorKind::Sqlite) return error;
  switch (error.primary_code()) {
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_PERM:
      break;
    default:
      return error;
  }
  const auto folder = path.parent_path();
  error.message += fmt::format(" The index file is {}", paths::path_in_message(path));
  if (auto problem = folder_write_problem(folder)) {
    error.message +=
        fmt::format("; its folder {} cannot take new files: {}",
                    paths::path_in_message(folder.empty() ? "." : folder), *problem);
  }
  error.message += ".";
  return error;
}

}  // namespace

DbResult<IndexDb> open_index_connection(const std::filesystem::path& path) {
  auto text = sqlite_path_text(path);
  if (!text) return std::unexpected(text.error());
  auto conn = Connection::open(
      *text, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  if (!conn) return std::unexpected(conn.error());
  // Until the open has succeeded, closing must not delete a -wal or -shm that
  // was already there: when the file turns out damaged they are moved aside
  // with it.
  set_persist_wal(*conn, true);
  if (auto r = conn->execute_batch(kPragmas); !r) return std::unexpected(r.error());
  auto version = read_user_version(*conn);
  if (!version) return std::unexpected(version.error());
  auto had_fts = index_table_exists(*conn, "pages_fts");
  if (!had_fts) return std::unexpected(had_fts.error());
  if (auto r = create_index_schema(*conn); !r) return std::unexpected(r.error());
  if (!*had_fts && *version < kSchemaVersion) {
    if (auto r = write_user_version(*conn, kSchemaVersion); !r) return std::unexpected(r.error());
  }
  set_persist_wal(*conn, false);
  return IndexDb{path, std::move(*conn)};
}

DbStatus move_corrupt_db_aside(const std::filesystem::path& path) {
  auto log = runtime::logger_for("marl_core::db");
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const long long secs = std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(now).count());
  const std::string source = path.native();
  static constexpr const char* kSuffixes[] = {"", "-wal", "-shm"};

  // A base name none of whose three targets exists: an earlier copy is never
  // replaced, even by a second recovery within the same second.
  std::string base;
  for (int n = 0;; ++n) {
    base = n == 0 ? fmt::format("{}.corrupt-{}", source, secs)
                  : fmt::format("{}.corrupt-{}.{}", source, secs, n);
    bool taken = false;
    for (const char* suffix : kSuffixes) taken = taken || exists_no_follow(base + suffix);
    if (!taken) break;
  }

  std::string failures;
  for (const char* suffix : kSuffixes) {
    const std::string from = source + suffix;
    const int err = rename_noreplace(from, base + suffix);
    if (err == 0 || err == ENOENT) continue;
    const std::string why = std::system_category().message(err);
    log->warn("could not move corrupt file aside: {} path={}", why, paths::path_display_text(from));
    if (!failures.empty()) failures += "; ";
    failures += fmt::format("{}: {}", paths::path_in_message(from), why);
  }
  if (failures.empty()) return {};
  return std::unexpected(DbError{
      DbErrorKind::MoveAside, 0,
      fmt::format("The damaged index database could not be moved aside ({}), so no new index "
                  "was started beside it.",
                  failures)});
}

namespace {

// The index holds the text of every indexed PDF, also of those kept in
// private folders: it is the user's alone. SQLite creates a new database 0644
// and gives its -wal and -shm the database's mode, so a missing database is
// created 0600 first, and an own one left open by an earlier run (with its
// companions) is made 0600. Errors are left to the open.
void make_database_private(const std::filesystem::path& path) {
  if (!sqlite_path_text(path)) return;  // the open refuses it and touches nothing
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) ::close(fd);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::path file = path;
    file += suffix;
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) != 0)
      ::chmod(file.c_str(), st.st_mode & 0600);
  }
}

// The index and its companions are written only where no other account can
// steer them (appdata/trusted_path.h): its folder, made 0700 where missing,
// and every folder on the way must be the user's alone, a link at its name
// must be the user's, and none of the files may be another account's.
std::optional<DbError> untrusted_index(const std::filesystem::path& path, bool make_folder) {
  auto refused = [&](const appdata::IoError& why) {
    return DbError{DbErrorKind::Refused, 0,
                   fmt::format("The index {} is not used: {}.", paths::path_in_message(path),
                               why.message)};
  };
  const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : ".";
  auto folder = make_folder ? appdata::trusted_folder(parent, 0700) : appdata::trusted_folder(parent);
  if (!folder) {
    // A folder that cannot be made (read-only, no room) is the open's to say.
    if (folder.error().code != EACCES) return std::nullopt;
    return refused(folder.error());
  }
  auto target = appdata::trusted_save_target(*folder, path.filename());
  if (!target) return refused(target.error());
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::filesystem::path file = target->path;
    file += suffix;
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) continue;
    if (appdata::made_by_another_account(st)) return refused(appdata::another_users_file(file));
    // One left to root (a run with sudo) cannot be written: say whose it
    // is, not the bare failure the open would give.
    if (make_folder && st.st_uid != ::geteuid()) return refused(appdata::file_not_users(file, st));
  }
  return std::nullopt;
}

}  // namespace

DbResult<IndexDb> open_index_db(const std::filesystem::path& path) {
  if (auto refused = untrusted_index(path, true)) return std::unexpected(std::move(*refused));
  make_database_private(path);
  auto first = open_index_connection(path);
  if (first) return first;
  if (!is_damaged(first.error(), path))
    return std::unexpected(with_path_and_cause(first.error(), path));
  runtime::logger_for("marl_core::db")
      ->warn("database unreadable ({}); moving it aside and starting fresh path={}",
             first.error().message, paths::path_display_text(path));
  if (auto moved = move_corrupt_db_aside(path); !moved) return std::unexpected(moved.error());
  make_database_private(path);
  auto second = open_index_connection(path);
  if (!second) return std::unexpected(with_path_and_cause(second.error(), path));
  return second;
}

DbResult<Connection> open_index_db_read_only(const std::filesystem::path& path) {
  auto text = sqlite_path_text(path);
  if (!text) return std::unexpected(text.error());
  if (auto refused = untrusted_index(path, false)) return std::unexpected(std::move(*refused));
  auto conn = Connection::open(*text, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  if (!conn) return conn;
  // Searches read the same index pages again and again: read them through a
  // memory map of the file (no read call and copy per page) and keep a
  // larger page cache for what the map does not cover.
  if (auto r = conn->execute_batch(kReaderPragmas); !r) return std::unexpected(r.error());
  return conn;
}

DbStatus release_connection_memory(Connection& conn) {
  (void)sqlite3_db_release_memory(conn.raw());
  auto size_stmt = conn.prepare("PRAGMA mmap_size");
  if (!size_stmt) return std::unexpected(size_stmt.error());
  auto size = size_stmt->next_row<std::int64_t>();
  if (!size) return std::unexpected(size.error());
  size_stmt->reset();
  if (!*size || std::get<0>(**size) <= 0) return {};
  // A smaller size unmaps the file at once; the size put back maps it again
  // only when a statement next reads a page.
  const std::int64_t kept = std::get<0>(**size);
  if (auto r = conn.execute_batch("PRAGMA mmap_size = 0"); !r) return r;
  return conn.execute_batch(fmt::format("PRAGMA mmap_size = {}", kept));
}

}  // namespace marl_core::db
