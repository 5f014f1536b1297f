#pragma once

// Following the user's folders between full scans: an inotify watcher with
// one watch per folder, the filters that decide whether a reported path
// matters, the settling rule (a path is handled 750 ms after its last event)
// and the walk of changed folders.
//
// When inotify drops events (queue overflow) or runs out of watches, the
// watcher sends the rescan marker and the main task runs a full scan.

#include <sys/inotify.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "indexer/clock.h"
#include "indexer/events.h"
#include "indexer/walk.h"
#include "paths/path_key.h"
#include "runtime/channel.h"

namespace marl_core::indexer {

inline constexpr auto kSettleDelay = std::chrono::milliseconds(750);

struct WatchEvent {
  bool rescan = false;  // the watcher may have missed events
  std::filesystem::path path;
  bool removed = false;  // removed, or the old name of a rename
  // The event's subject is a folder (IN_ISDIR). Only a folder, or a PDF,
  // can have rows in the index.
  bool directory = false;
  friend bool operator==(const WatchEvent&, const WatchEvent&) = default;
};

using WatchEventChannel = runtime::Channel<WatchEvent>;

struct WatcherOptions {
  // inotify_add_watch; tests put a failing one in place.
  std::function<int(int fd, const char* path, std::uint32_t mask)> add_watch =
      [](int fd, const char* path, std::uint32_t mask) { return ::inotify_add_watch(fd, path, mask); };
};

// The events inotify is asked for on every folder.
inline constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                            IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                            IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// One inotify instance and the thread that reads it. Dropping it stops
// watching.
class FsWatcher {
 public:
  // `roots`: the roots of the index. A folder the skip rules skip is
  // watched only on the way to a root it is or holds (roots_at_or_under),
  // and inside it nothing else is.
  static std::expected<std::unique_ptr<FsWatcher>, std::string> create(
      std::shared_ptr<WatchEventChannel> out, WatcherOptions options = {},
      std::vector<std::filesystem::path> roots = {});
  ~FsWatcher();
  FsWatcher(const FsWatcher&) = delete;
  FsWatcher& operator=(const FsWatcher&) = delete;

  // Watches `root` and every folder below it that the walk would enter.
  // Fails with the first error (the folders watched so far stay watched);
  // `limit_reached` tells a watch-limit failure apart.
  struct WatchError {
    std::string message;
    bool limit_reached = false;
  };
  // A stop request ends the walk early, without an error. With
  // `follow_root`, `root` itself may be a symbolic link to a folder (a root
  // as the user gave it): it is watched through the link and its events name
  // it as given; links below it are never followed.
  std::expected<void, WatchError> watch_tree(const std::filesystem::path& root,
                                             std::stop_token stop = {}, bool follow_root = false);

  std::size_t watch_count() const;

 private:
  FsWatcher(int fd, int stop_fd, std::shared_ptr<WatchEventChannel> out, WatcherOptions options,
            std::vector<std::filesystem::path> roots);
  void run(std::stop_token stop);
  void handle_buffer(std::span<const std::uint8_t> bytes);
  // Whether a folder below a watched one is watched, and whether only on
  // the way to a root (`toward_roots`), given how its parent was entered.
  enum class Entry { Skip, Walk, TowardRoots };
  std::expected<void, WatchError> watch_tree(const std::filesystem::path& root,
                                             std::stop_token stop, bool follow_root,
                                             bool toward_roots);
  Entry entry_for(const std::filesystem::path& dir, bool parent_is_drive_root,
                  bool parent_toward_roots) const;

  int fd_;
  int stop_fd_;
  std::shared_ptr<WatchEventChannel> out_;
  WatcherOptions options_;
  mutable std::mutex mutex_;
  std::unordered_map<int, std::filesystem::path> folders_;  // watch descriptor -> folder
  // Folders (native paths) watched only on the way to a root inside them.
  std::unordered_set<std::string> toward_roots_;
  const std::vector<std::filesystem::path> roots_;
  std::jthread thread_;
};

// The WatchEvents of one buffer of inotify records, given the folder of each
// watch descriptor. Records of unknown descriptors are dropped; an overflow
// record becomes the rescan marker. `new_dirs` receives folders that were
// created or moved in (to be watched).
std::vector<WatchEvent> translate_inotify_buffer(std::span<const std::uint8_t> bytes,
                                                 const std::function<std::optional<std::filesystem::path>(int)>& folder_of,
                                                 std::vector<std::filesystem::path>& new_dirs,
                                                 std::vector<int>& dropped_watches);

struct WatchStartResult {
  std::unique_ptr<FsWatcher> watcher;          // none: no watcher could be made
  std::vector<std::filesystem::path> unwatched;  // in root order
  std::uint64_t generation = 0;
};

// Sets up the watches for `roots`. "/" is never watched; missing roots or
// roots that are not folders are unwatched silently; a root whose watches
// fail is unwatched with a warning (and the rescan marker when the watch
// limit was reached). A stop request ends it early with the watches made so
// far.
WatchStartResult start_fs_watcher(std::span<const std::filesystem::path> roots,
                                  std::shared_ptr<WatchEventChannel> events,
                                  const WatcherOptions& options = {}, std::stop_token stop = {});

// A path under a canonical root rewritten under that root as configured.
std::optional<std::filesystem::path> map_to_configured_root(
    const std::filesystem::path& path, std::span<const std::filesystem::path> roots,
    std::span<const std::optional<std::filesystem::path>> canonical_roots);

bool path_is_gone_or_removed(const std::filesystem::path& path, bool removed);

// The path that matters for indexing when the name is a PDF's (a placeholder
// counts as its PDF), else none.
std::optional<std::filesystem::path> path_event_is_pdf(const std::filesystem::path& path);

bool path_event_is_relevant(const std::filesystem::path& path, bool gone,
                            std::span<const std::filesystem::path> roots,
                            std::span<const paths::PathRecord> excluded, bool is_directory,
                            bool has_index_rows);

struct PendingEntry {
  paths::PathRecord record;
  bool gone = false;
  Instant last_event;
};
using PendingMap = std::unordered_map<std::string, PendingEntry>;

struct SettledPath {
  paths::PathRecord record;
  bool gone = false;
};

// Removes and returns the entries whose last event is at least 750 ms old.
std::vector<SettledPath> take_settled_paths(PendingMap& pending, Instant now);

// The wait until the next entry settles, at most `tick`.
Duration time_until_next_settle(const PendingMap& pending, Instant now, Duration tick);

// The path lists as a folder with at least one entry.
bool dir_has_entries(const std::filesystem::path& path);

struct ChangedDir {
  paths::PathRecord dir;
  KnownRows known;  // rows at or under the folder
};

struct ChangedDirsResult {
  std::vector<FoundFile> found;
  std::vector<paths::PathRecord> vanished;
};

WalkResult walk_changed_dirs(const std::filesystem::path& dir, const KnownRows& known,
                             std::span<const paths::PathRecord> excluded,
                             const std::atomic<bool>& cancel, WalkProgress& progress);

std::expected<ChangedDirsResult, std::string> walk_changed_dirs_blocking(
    std::span<const ChangedDir> items, std::span<const paths::PathRecord> excluded,
    const EventSender& events, const std::atomic<bool>& cancel, std::shared_ptr<Clock> clock);

}  // namespace marl_core::indexer
