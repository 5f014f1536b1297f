/*
 * Watches the folders below the configured roots with inotify and turns kernel records into
 * WatchEvents on a channel. start_fs_watcher creates the watcher, whose thread starts reading at
 * once, and then adds the watches root by root from the calling thread; the watcher thread adds
 * those for folders that appear later. Both sides use the map from watch descriptor to path and
 * the set of folders entered only on the way to a root, so mutex_ guards the two. The free
 * functions further down serve the receiver of the events: they map and filter paths, hold them
 * until they have been quiet for a while, and walk changed folders again.
 */
#include "indexer/watcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "indexer/roots.h"
#include "runtime/logging.h"
#include "paths/path_key.h"

namespace marl_core::indexer {
namespace fs = std::filesystem;

namespace {

std::shared_ptr<spdlog::logger> log() { return runtime::logger_for("marl_core::indexer"); }

}  // namespace

// Opens both descriptors before the object exists, so a failure here leaves nothing open. On
// success the watcher owns them and its destructor closes them.
std::expected<std::unique_ptr<FsWatcher>, std::string> FsWatcher::create(
    std::shared_ptr<WatchEventChannel> out, WatcherOptions options, std::vector<fs::path> roots) {
  int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  int stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_fd < 0) {
    // The text is taken before close, which may overwrite errno.
    std::string msg = std::strerror(errno);
    ::close(fd);
    return std::unexpected(msg);
  }
  return std::unique_ptr<FsWatcher>(
      new FsWatcher(fd, stop_fd, std::move(out), std::move(options), std::move(roots)));
}

FsWatcher::FsWatcher(int fd, int stop_fd, std::shared_ptr<WatchEventChannel> out, WatcherOptions options,
                     std::vector<fs::path> roots)
    : fd_(fd),
      stop_fd_(stop_fd),
      out_(std::move(out)),
      options_(std::move(options)),
      roots_(std::move(roots)) {
  // Started last, when all the members that run uses have been set.
  thread_ = std::jthread([this](std::stop_token st) { run(st); });
}

// The stop request alone would not end the thread, which sleeps in poll without a timeout; the
// write to the eventfd wakes it. The descriptors are closed only after the join, so the thread
// cannot poll a number that is closed or already reused.
FsWatcher::~FsWatcher() {
  thread_.request_stop();
  std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(stop_fd_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  ::close(fd_);
  ::close(stop_fd_);
}

std::size_t FsWatcher::watch_count() const {
  std::lock_guard lock(mutex_);
  return folders_.size();
}

// Decides how a folder is entered. Below an ordinary parent, a folder that is not skipped is
// walked. In all other cases only a root at or below it counts: without one it is skipped, if it
// is a root itself it is walked, otherwise it is just a way through. With roots /a and
// /a/node_modules/docs, and node_modules among the skipped names, node_modules gives TowardRoots,
// node_modules/pkg gives Skip and node_modules/docs gives Walk.
FsWatcher::Entry FsWatcher::entry_for(const fs::path& dir, bool parent_is_drive_root,
                                      bool parent_toward_roots) const {
  if (!parent_toward_roots && !dir_is_skipped(dir, parent_is_drive_root)) return Entry::Walk;
  const std::vector<fs::path> ahead = roots_at_or_under(dir, roots_);
  if (ahead.empty()) return Entry::Skip;
  // A root itself is watched as its own walk enters it.
  const paths::PathRecord folder = paths::make_path_key(trim_trailing_separators(dir));
  for (const fs::path& root : ahead) {
    if (paths::make_path_key(trim_trailing_separators(root)).key == folder.key) return Entry::Walk;
  }
  return Entry::TowardRoots;
}

std::expected<void, FsWatcher::WatchError> FsWatcher::watch_tree(const fs::path& root,
                                                                 std::stop_token stop,
                                                                 bool follow_root) {
  return watch_tree(root, stop, follow_root, false);
}

// Goes through the tree with its own stack instead of recursion. A folder that cannot be watched
// does not end the walk: the rest is still tried and the first error is returned at the end. A
// stop request ends the loop without being an error.
std::expected<void, FsWatcher::WatchError> FsWatcher::watch_tree(const fs::path& root,
                                                                 std::stop_token stop,
                                                                 bool follow_root,
                                                                 bool toward_roots) {
  struct Folder {
    fs::path dir;
    bool toward_roots = false;
  };
  std::vector<Folder> stack{{root, toward_roots}};
  std::optional<WatchError> first_error;
  while (!stack.empty() && !stop.stop_requested()) {
    Folder top = std::move(stack.back());
    stack.pop_back();
    fs::path dir = std::move(top.dir);
    // True for the starting folder only, as every subfolder has a longer path. Links met further
    // down are not followed.
    const bool through_link = follow_root && dir == root;
    const std::uint32_t mask = through_link ? kWatchMask & ~IN_DONT_FOLLOW : kWatchMask;
    // The watch comes before the listing. A subfolder made in between is then caught by the
    // listing, by an event or by both; in the reverse order it could be missed by both.
    int wd = options_.add_watch(fd_, dir.c_str(), mask);
    if (wd < 0) {
      int err = errno;
      if (through_link) {
        // The root itself: its caller must hear that it is not watched.
        return std::unexpected(WatchError{
            fmt::format("{}: {}", paths::path_in_message(dir), std::strerror(err)), err == ENOSPC});
      }
      if (err == ENOENT || err == ENOTDIR) continue;  // gone meanwhile, or a link
      WatchError e{fmt::format("{}: {}", paths::path_in_message(dir), std::strerror(err)),
                   err == ENOSPC};
      if (!first_error) first_error = e;
      if (err == ENOSPC) break;  // no further watch can succeed
      continue;
    }
    {
      // For a folder that is already watched inotify returns the same descriptor, which is how a
      // second spelling is noticed. Passing over it also avoids descending into the same tree
      // twice. The same path met again goes through, and its subfolders are gone over anew.
      std::lock_guard lock(mutex_);
      // One watch per folder: a folder reached again under another spelling
      // (a root and a link to it) keeps the path it was first watched by, so
      // its events keep the one spelling its files are stored under.
      if (auto seen = folders_.find(wd); seen != folders_.end() && seen->second != dir) continue;
      folders_[wd] = dir;
      // Updated in both directions, since handle_buffer looks up the parent here to decide how a
      // new folder is entered.
      if (top.toward_roots) {
        toward_roots_.insert(dir.native());
      } else {
        toward_roots_.erase(dir.native());
      }
    }
    // Without O_NOFOLLOW, a folder replaced by a link since its watch was added would lead the
    // walk out of the tree. If the open fails, the folder keeps its watch but its subfolders are
    // not visited.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (through_link ? 0 : O_NOFOLLOW));
    if (dfd < 0) continue;
    // From here on the stream owns `dfd` and closedir closes it. Only when fdopendir fails does it
    // have to be closed by hand.
    DIR* d = ::fdopendir(dfd);
    if (d == nullptr) {
      ::close(dfd);
      continue;
    }
    while (const dirent* e = ::readdir(d)) {
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      bool is_dir = e->d_type == DT_DIR;
      // Some filesystems do not give the entry type in the listing, so it is asked for. The link
      // itself is examined, so a link to a folder is not taken for a folder.
      if (e->d_type == DT_UNKNOWN) {
        struct stat st {};
        is_dir = ::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
      }
      if (!is_dir) continue;
      fs::path sub = dir / e->d_name;
      const Entry entry = entry_for(sub, is_drive_root(dir), top.toward_roots);
      if (entry == Entry::Skip) continue;
      stack.push_back(Folder{std::move(sub), entry == Entry::TowardRoots});
    }
    ::closedir(d);
  }
  if (first_error) return std::unexpected(*first_error);
  return {};
}

// Splits a buffer into records of varying length, a 16-byte header followed by `len` bytes of name
// padded with NULs: "a.pdf" with a `len` of 16 takes 32 bytes. It changes no watcher state itself;
// new folders and ended watches are handed back for handle_buffer to act on.
std::vector<WatchEvent> translate_inotify_buffer(std::span<const std::uint8_t> bytes,
                                                 const std::function<std::optional<fs::path>(int)>& folder_of,
                                                 std::vector<fs::path>& new_dirs, std::vector<int>& dropped_watches) {
  std::vector<WatchEvent> out;
  std::size_t pos = 0;
  while (pos + sizeof(inotify_event) <= bytes.size()) {
    inotify_event ev{};
    // Copied out because the span makes no promise about alignment.
    std::memcpy(&ev, bytes.data() + pos, sizeof ev);
    const std::size_t rec_size = sizeof(inotify_event) + ev.len;
    // A record cut off by the end of the buffer is dropped, not read past the end.
    if (pos + rec_size > bytes.size()) break;
    std::string name;
    if (ev.len > 0) {
      const char* p = reinterpret_cast<const char*>(bytes.data() + pos + sizeof(inotify_event));
      name.assign(p, ::strnlen(p, ev.len));
    }
    pos += rec_size;

    // Checked before the folder lookup, because an overflow record belongs to no watch and would
    // be discarded there. The flag tells the receiver that events were lost.
    if (ev.mask & IN_Q_OVERFLOW) {
      out.push_back(WatchEvent{true, {}, false});
      continue;
    }
    // The kernel has ended this watch, for example because the folder was deleted, so its
    // descriptor must leave the map.
    if (ev.mask & IN_IGNORED) {
      dropped_watches.push_back(ev.wd);
      continue;
    }
    auto folder = folder_of(ev.wd);
    if (!folder) continue;
    if (name.empty()) continue;  // events on the watched folder itself reach us through its parent
    fs::path path = *folder / name;
    // A rename arrives as two records: the old path counts as removed, the new one does not.
    const bool removed = (ev.mask & (IN_DELETE | IN_MOVED_FROM)) != 0;
    // Has to come before the push below, which moves `path` away.
    if ((ev.mask & IN_ISDIR) && (ev.mask & (IN_CREATE | IN_MOVED_TO))) new_dirs.push_back(path);
    if (ev.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB)) {
      out.push_back(WatchEvent{false, std::move(path), removed, (ev.mask & IN_ISDIR) != 0});
    }
  }
  return out;
}

// Ended watches leave the map only after the whole buffer has been translated, so earlier records
// of the same buffer still find their folder.
void FsWatcher::handle_buffer(std::span<const std::uint8_t> bytes) {
  std::vector<fs::path> new_dirs;
  std::vector<int> dropped;
  auto events = translate_inotify_buffer(
      bytes,
      [this](int wd) -> std::optional<fs::path> {
        std::lock_guard lock(mutex_);
        auto it = folders_.find(wd);
        if (it == folders_.end()) return std::nullopt;
        return it->second;
      },
      new_dirs, dropped);
  if (!dropped.empty()) {
    std::lock_guard lock(mutex_);
    for (int wd : dropped) {
      auto it = folders_.find(wd);
      if (it == folders_.end()) continue;
      toward_roots_.erase(it->second.native());
      folders_.erase(it);
    }
  }
  // A folder created or moved in is watched before any event of the buffer
  // is reported, and the main task walks it when it settles: whatever is
  // made in it before its watch is there is found by that walk, and
  // whatever comes after is seen by the watch. Reported first, the folder
  // could settle and be walked on a busy machine before its watch was
  // added, and a file copied in between was never seen. It is entered as
  // the walk of the watches would have entered it.
  for (const auto& dir : new_dirs) {
    // The folder may be gone again by now, or the name may have become a link.
    if (!is_real_directory(dir)) continue;
    bool parent_toward_roots = false;
    {
      std::lock_guard lock(mutex_);
      parent_toward_roots = toward_roots_.contains(dir.parent_path().native());
    }
    const Entry entry = entry_for(dir, false, parent_toward_roots);
    if (entry == Entry::Skip) continue;
    auto r = watch_tree(dir, {}, false, entry == Entry::TowardRoots);
    if (!r) {
      // With no watches left, changes in this folder would go unnoticed, so the receiver gets the
      // same event as for an overflow. Other errors concern single folders and are only logged.
      if (r.error().limit_reached) {
        out_->send(WatchEvent{true, {}, false});
      } else {
        log()->debug("filesystem watcher error: {}", r.error().message);
      }
    }
  }
  for (auto& ev : events) out_->send(std::move(ev));
}

// Waits for inotify data or for the destructor's wake-up. A poll error other than an interrupted
// call ends the thread, after which no more events are sent.
void FsWatcher::run(std::stop_token stop) {
  alignas(inotify_event) std::uint8_t buffer[64 * 1024];
  while (!stop.stop_requested()) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      log()->debug("filesystem watcher error: {}", std::strerror(errno));
      return;
    }
    // Checked before the inotify side, so a stop leaves waiting records unread.
    if (fds[1].revents != 0 || stop.stop_requested()) return;
    if (fds[0].revents & POLLIN) {
      // The descriptor does not block, so reading goes on until nothing is left. Each read returns
      // whole records only.
      while (true) {
        ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got <= 0) break;
        handle_buffer(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(got)));
      }
    }
  }
}

// Does not fail as a whole: each root that is refused or reports an error is listed in
// `unwatched`, and without inotify that is all of them and `watcher` stays empty.
WatchStartResult start_fs_watcher(std::span<const fs::path> roots,
                                  std::shared_ptr<WatchEventChannel> events,
                                  const WatcherOptions& options, std::stop_token stop) {
  WatchStartResult result;
  // The watcher gets the full list of roots, since entry_for must recognise a root that lies
  // inside a skipped folder of another one.
  auto watcher = FsWatcher::create(events, options, std::vector<fs::path>(roots.begin(), roots.end()));
  if (!watcher) {
    log()->warn("filesystem watcher unavailable: {}", watcher.error());
    result.unwatched.assign(roots.begin(), roots.end());
    return result;
  }
  for (const auto& root : roots) {
    if (stop.stop_requested()) {
      result.unwatched.push_back(root);
      continue;
    }
    if (is_drive_root(root)) {
      log()->warn("skipping recursive filesystem watcher for drive root {}",
                  paths::path_display_text(root));
      result.unwatched.push_back(root);
      continue;
    }
    struct stat st {};
    // stat follows links, so a root that is a link to a folder is accepted, while a missing root
    // or a plain file is not.
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      result.unwatched.push_back(root);
      continue;
    }
    // The root was read through a link above; the folder it leads to is
    // watched under the root's own name.
    auto r = (*watcher)->watch_tree(root, stop, true);
    if (!r) {
      log()->warn("filesystem watcher could not watch {}: {}", paths::path_display_text(root),
                  r.error().message);
      // The error may concern just one subfolder. The watches added before it stay in place, so
      // events can still arrive from a root listed here.
      result.unwatched.push_back(root);
      if (r.error().limit_reached) events->send(WatchEvent{true, {}, false});
    }
  }
  result.watcher = std::move(*watcher);
  return result;
}

// Rewrites a path from the resolved spelling of a root to the configured one. With root
// /home/me/docs resolved to /mnt/d/docs, /mnt/d/docs/x/a.pdf becomes /home/me/docs/x/a.pdf. Whole
// components are compared, so /mnt/d/docs2 does not match. The two spans run in parallel by index,
// a root without a resolved path is passed over, and the first match wins.
std::optional<fs::path> map_to_configured_root(const fs::path& path, std::span<const fs::path> roots,
                                               std::span<const std::optional<fs::path>> canonical_roots) {
  for (std::size_t i = 0; i < roots.size() && i < canonical_roots.size(); ++i) {
    if (!canonical_roots[i]) continue;
    const fs::path& canon = *canonical_roots[i];
    auto cit = canon.begin();
    auto pit = path.begin();
    bool match = true;
    for (; cit != canon.end(); ++cit, ++pit) {
      if (cit->empty()) continue;  // a trailing separator
      if (pit == path.end() || *pit != *cit) {
        match = false;
        break;
      }
    }
    if (!match) continue;
    fs::path out = roots[i];
    for (; pit != path.end(); ++pit) {
      if (!pit->empty()) out /= *pit;
    }
    return out;
  }
  return std::nullopt;
}

// The disk is asked as well, because a path may have vanished since an event that did not report a
// removal.
bool path_is_gone_or_removed(const fs::path& path, bool removed) { return removed || path_is_missing(path); }

// Returns the path of the PDF a placeholder stands for, which can differ from the path in the
// event.
std::optional<fs::path> path_event_is_pdf(const fs::path& path) {
  fs::path target = placeholder_target_path(path);
  if (is_pdf_path(target)) return target;
  return std::nullopt;
}

// A path that is gone can no longer be asked whether it was a folder, so the rows the index holds
// for it decide. One that still exists and is not a PDF matters only as a folder.
bool path_event_is_relevant(const fs::path& path, bool gone, std::span<const fs::path> roots,
                            std::span<const paths::PathRecord> excluded, bool is_directory,
                            bool has_index_rows) {
  if (!path_is_under_roots(path, roots, excluded)) return false;
  if (path_event_is_pdf(path)) return true;
  return gone ? has_index_rows : is_directory;
}

std::vector<SettledPath> take_settled_paths(PendingMap& pending, Instant now) {
  std::vector<SettledPath> settled;
  for (auto it = pending.begin(); it != pending.end();) {
    const PendingEntry& e = it->second;
    // The comparison comes first so that an event time later than `now` counts as not settled.
    // Each new event that moves `last_event` forward starts the delay again.
    if (e.last_event <= now && now - e.last_event >= kSettleDelay) {
      settled.push_back(SettledPath{e.record, e.gone});
      it = pending.erase(it);
    } else {
      ++it;
    }
  }
  return settled;
}

// Gives the time until the earliest entry settles, between zero and `tick`. With a delay of, say,
// 500 ms and a last event 200 ms ago, 300 ms remain; an entry already due gives zero, and one
// dated after `now` gets the full delay.
Duration time_until_next_settle(const PendingMap& pending, Instant now, Duration tick) {
  Duration wait = tick;
  for (const auto& [key, e] : pending) {
    Duration since = e.last_event > now ? Duration::zero() : now - e.last_event;
    Duration left = since >= kSettleDelay ? Duration::zero() : Duration(kSettleDelay) - since;
    wait = std::min(wait, left);
  }
  return wait;
}

// A folder that cannot be opened gives false, the same answer as an empty one.
bool dir_has_entries(const fs::path& path) {
  DIR* d = ::opendir(path.c_str());
  if (d == nullptr) return false;
  bool any = false;
  while (const dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") {
      any = true;
      break;
    }
  }
  ::closedir(d);
  return any;
}

// Lists the folder itself on the calling thread and leaves its subfolders to the thread pool. The
// result is empty when the walk is already cancelled or `dir` is no longer a real folder.
WalkResult walk_changed_dirs(const fs::path& dir, const KnownRows& known,
                             std::span<const paths::PathRecord> excluded,
                             const std::atomic<bool>& cancel, WalkProgress& progress) {
  WalkResult result;
  if (cancel.load()) return result;
  if (!is_real_directory(dir)) return result;
  WalkContext ctx{known, excluded, cancel, progress};
  auto subdirs = walk_directory(dir, false, ctx, result);
  parallel_walk(std::move(subdirs), ctx, result);
  return result;
}

std::expected<ChangedDirsResult, std::string> walk_changed_dirs_blocking(
    std::span<const ChangedDir> items, std::span<const paths::PathRecord> excluded,
    const EventSender& events, const std::atomic<bool>& cancel, std::shared_ptr<Clock> clock) {
  // One progress object serves all items, so the reported counts add up over the whole batch.
  WalkProgress progress(events, std::move(clock));
  ChangedDirsResult out;
  try {
    for (const auto& item : items) {
      WalkResult r = walk_changed_dirs(item.dir.path, item.known, excluded, cancel, progress);
      for (auto& f : r.found) out.found.push_back(std::move(f));
      // Whatever the index knew but the walk did not meet is listed as vanished. If the folder
      // itself was deleted the walk result is empty, so that applies to every row given with it.
      for (const auto& [rec, facts] : item.known) {
        if (!r.seen.contains(rec)) out.vanished.push_back(rec);
      }
    }
  } catch (const std::exception& e) {
    // An exception discards the results of the items already finished, so the caller gets either
    // the whole batch or an error.
    return std::unexpected(std::string(e.what()));
  }
  return out;
}

}  // namespace marl_core::indexer
