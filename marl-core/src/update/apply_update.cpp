#include "update/apply_update.h"

#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>
#include <system_error>

#include <fmt/format.h>

#include "appdata/app_dirs.h"
#include "appdata/trusted_path.h"
#include "runtime/logging.h"
#include "update/update_install.h"
#include "paths/path_key.h"
#include "platform/spawn.h"

extern char** environ;

namespace marl_core::update {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStaging = ".update";
constexpr const char* kBackup = ".update-old";
constexpr const char* kUnfinished = ".update-unfinished";

auto log() { return runtime::logger_for("marl_core::update"); }

std::unexpected<UpdateError> failure(std::string text) {
  return std::unexpected(UpdateError{std::move(text)});
}

// Writes the marker durably: a crash in the middle of the moves must still
// find it at the next start.
std::expected<void, appdata::IoError> write_marker(const fs::path& install_dir) {
  return appdata::write_file_atomically(
      install_dir / kUnfinished,
      std::string_view("An update was being moved into place. The replaced files are in .update-old.\n"));
}

bool marker_present(const fs::path& install_dir) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(install_dir / kUnfinished, ec));
}

}  // namespace

std::expected<void, UpdateError> list_files_recursive(const fs::path& folder,
                                                      std::vector<fs::path>& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return failure(fmt::format("cannot list {}: {}", paths::path_in_message(folder), ec.message()));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return failure(fmt::format("cannot list {}: {}", paths::path_in_message(folder), ec.message()));
    fs::file_status status = it->symlink_status(ec);
    if (ec) return failure(fmt::format("cannot read {}: {}", paths::path_in_message(it->path()), ec.message()));
    if (fs::is_directory(status)) {
      if (auto inner = list_files_recursive(it->path(), out); !inner) return inner;
    } else {
      out.push_back(it->path());
    }
  }
  if (ec) return failure(fmt::format("cannot list {}: {}", paths::path_in_message(folder), ec.message()));
  return {};
}

std::expected<void, UpdateError> move_and_record(MoveJournal& journal, const fs::path& from,
                                                 const fs::path& to) {
  std::error_code ec;
  if (to.has_parent_path()) {
    // Folders of the program: 0755 exactly, through the rule.
    if (auto made = appdata::make_trusted_folders(to.parent_path(), 0755); !made)
      return failure(
          fmt::format("cannot create {}: {}", paths::path_in_message(to.parent_path()),
                      made.error().message));
  }
  fs::rename(from, to, ec);
  if (ec) return failure(fmt::format("cannot move {} to {}: {}", paths::path_in_message(from),
                                     paths::path_in_message(to), ec.message()));
  journal.emplace_back(from, to);
  return {};
}

std::expected<void, UpdateError> apply_staged_update(const PendingUpdate& update) {
  const fs::path& install_dir = update.install_dir;
  std::error_code ec;
  if (marker_present(install_dir)) {
    return failure(fmt::format("an earlier update was not finished; its files are kept in {}",
                               paths::path_in_message(install_dir / kBackup)));
  }
  fs::remove_all(install_dir / kBackup, ec);

  std::vector<fs::path> staged;
  if (auto listed = list_files_recursive(update.staged_root, staged); !listed) return listed;
  // A fixed order makes every apply, and every rollback, the same.
  std::sort(staged.begin(), staged.end());

  if (!staged.empty()) {
    if (auto marked = write_marker(install_dir); !marked) {
      return failure(fmt::format("cannot write to {}: {}", paths::path_in_message(install_dir),
                                 marked.error().message));
    }
  }

  MoveJournal journal;
  std::optional<UpdateError> stopped;
  for (const fs::path& file : staged) {
    fs::path relative = file.lexically_relative(update.staged_root);
    if (relative.empty() || *relative.begin() == "..") {
      stopped = UpdateError{"prefix not found"};
      break;
    }
    fs::path target = install_dir / relative;
    // lstat: an installed link, even a dangling one, is kept as well.
    if (fs::exists(fs::symlink_status(target, ec))) {
      if (auto moved = move_and_record(journal, target, install_dir / kBackup / relative); !moved) {
        stopped = moved.error();
        break;
      }
    }
    if (auto moved = move_and_record(journal, file, target); !moved) {
      stopped = moved.error();
      break;
    }
  }

  if (!stopped) {
    fs::remove(install_dir / kUnfinished, ec);
    fs::remove_all(install_dir / kStaging, ec);
    return {};
  }

  bool clean = true;
  for (auto it = journal.rbegin(); it != journal.rend(); ++it) {
    fs::rename(it->second, it->first, ec);
    if (ec) {
      clean = false;
      log()->error("update rollback could not move {} back to {}: {}", it->second.string(),
                   it->first.string(), ec.message());
    }
  }
  // Only a complete rollback lets the next start clean up; otherwise the
  // marker keeps .update and .update-old with the files that are not back.
  if (clean) fs::remove(install_dir / kUnfinished, ec);
  return std::unexpected(*stopped);
}

void remove_update_leftovers() {
  auto location = find_install_dir();
  if (!location) return;
  remove_update_leftovers(location->dir / location->exe_name);
}

void remove_update_leftovers(const fs::path& exe) {
  auto location = find_install_dir(exe);
  if (!location) return;
  if (marker_present(location->dir)) {
    log()->warn("update leftovers kept: an update was not finished; check {} and {}",
                (location->dir / kBackup).string(), (location->dir / kStaging).string());
    return;
  }
  std::error_code ec;
  fs::remove_all(location->dir / kBackup, ec);
  fs::remove_all(location->dir / kStaging, ec);
}

std::expected<pid_t, UpdateError> start_after_update(const fs::path& exe) {
  std::string program = exe.string();
  std::string flag = "--wait-for-exit";
  char* argv[] = {program.data(), flag.data(), nullptr};
  // The new build starts from the environment this one was started with,
  // and decides for itself what it sets for its own process.
  std::vector<std::string> env = platform::started_environment();
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data());
  if (rc != 0) return failure(std::generic_category().message(rc));
  return pid;
}

std::optional<pid_t> finish_pending_update(const PendingUpdate& update,
                                           std::string_view log_target) {
  auto log = runtime::logger_for(log_target);
  if (auto applied = apply_staged_update(update); !applied) {
    log->error("update not applied: {}", applied.error().message);
  }
  auto started = start_after_update(update.exe_path);
  if (!started) {
    log->error("restart after update failed: {}", started.error().message);
    return std::nullopt;
  }
  return *started;
}

}  // namespace marl_core::update
