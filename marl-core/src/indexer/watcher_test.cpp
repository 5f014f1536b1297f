// The inotify watcher, its filters and the settling rule.

#include "indexer/watcher.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include "testing/temp_dir.h"

namespace marl_core::indexer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The parent folders are made first because an ofstream does not create them. The stream is a
// temporary, so the file is written and closed before touch returns.
void touch(const fs::path& p, const std::string& body = "%PDF-1.4") {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << body;
}

// Collects watch events until `pred` holds for one of them (generous limit,
// reached only when the test fails).
bool wait_for(WatchEventChannel& ch, std::vector<WatchEvent>& seen, const std::function<bool(const WatchEvent&)>& pred) {
  // The steady clock keeps the limit at 20 s even if the system time is changed during the wait.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    // A short wait per receive lets the loop look at the deadline again about every 100 ms when
    // the channel stays quiet.
    auto ev = ch.receive_for(100ms);
    if (!ev) continue;
    // Stored before the test of `pred`, so `seen` holds the matching event and what came before
    // it. Events taken here are gone from the channel: a later wait sees only newer ones, and a
    // caller must look in `seen` for the earlier ones.
    seen.push_back(*ev);
    if (pred(*ev)) return true;
  }
  return false;
}

// Puts entries of different ages into one map and takes the settled ones in a single call, so the
// test also shows that removing some entries leaves the others in place.
TEST(SettledPaths, Table) {
  // Far enough from the clock's zero point that subtracting the ages below stays well above it.
  const Instant t0 = Instant{} + 100h;
  struct Case {
    const char* name;
    Duration since_last_event;  // negative: the event lies after "now"
    bool settled;
  };
  const Case cases[] = {
      {"just now", 0ms, false},
      {"749 ms ago", 749ms, false},
      {"exactly 750 ms ago", 750ms, true},
      {"long ago", 10s, true},
      {"in the future", -5ms, false},
  };
  PendingMap pending;
  for (const auto& c : cases) {
    paths::PathRecord rec = paths::make_path_key(fs::path("/r") / c.name);
    // A negative age moves the event past `t0`: -5 ms gives t0 + 5 ms, which must count as not yet
    // settled.
    pending[rec.key] = PendingEntry{rec, false, t0 - c.since_last_event};
  }
  auto settled = take_settled_paths(pending, t0);
  for (const auto& c : cases) {
    std::string key = paths::make_path_key(fs::path("/r") / c.name).key;
    bool in = std::any_of(settled.begin(), settled.end(), [&](const SettledPath& s) { return s.record.key == key; });
    EXPECT_EQ(in, c.settled) << c.name;
    // An entry is either returned or still pending, never both and never lost.
    EXPECT_EQ(pending.contains(key), !c.settled) << c.name << " stays pending until it settles";
  }
}

TEST(SettledPaths, LatestEventWinsAndRestartsTheDelay) {
  // A PDF deleted and written again within 750 ms settles once, present.
  const Instant t0 = Instant{} + 100h;
  PendingMap pending;
  paths::PathRecord rec = paths::make_path_key("/r/a.pdf");
  pending[rec.key] = PendingEntry{rec, true, t0};
  // The same key replaces the first entry, so both the `gone` flag and the time of the later event
  // apply.
  pending[rec.key] = PendingEntry{rec, false, t0 + 500ms};
  // Only 500 ms have passed since the second event. Counted from the first event it would be 1000
  // ms, and the path would wrongly settle here.
  EXPECT_TRUE(take_settled_paths(pending, t0 + 1000ms).empty());
  // 1250 - 500 = 750 ms, the first moment at which the entry may settle.
  auto settled = take_settled_paths(pending, t0 + 1250ms);
  ASSERT_EQ(settled.size(), 1u);
  EXPECT_FALSE(settled[0].gone);
}

// The wait is what is left of the 750 ms, held between zero and the tick.
TEST(SettledPaths, WaitUntilNextSettle) {
  const Instant t0 = Instant{} + 100h;
  PendingMap pending;
  // With nothing pending there is no settle time to wait for, so the whole tick is returned.
  EXPECT_EQ(time_until_next_settle(pending, t0, 250ms), Duration(250ms));
  paths::PathRecord rec = paths::make_path_key("/r/a.pdf");
  pending[rec.key] = PendingEntry{rec, false, t0 - 600ms};
  // 750 - 600 leaves 150 ms, which is below the 250 ms tick and is returned as it is.
  EXPECT_EQ(time_until_next_settle(pending, t0, 250ms), Duration(150ms));
  pending[rec.key] = PendingEntry{rec, false, t0 + 1s};  // after "now": counts as just now
  EXPECT_EQ(time_until_next_settle(pending, t0, 250ms), Duration(250ms));
  pending[rec.key] = PendingEntry{rec, false, t0 - 2s};
  // The entry was due 1250 ms ago; the result stops at zero instead of going negative.
  EXPECT_EQ(time_until_next_settle(pending, t0, 250ms), Duration::zero());
}

TEST(WatchFilters, Relevance) {
  marl_testing::TempDir tmp;
  // The root lies one level below the temporary folder, which leaves room for a path outside the
  // roots.
  const fs::path root = tmp.path() / "r";
  // Only this folder exists on disk. The other paths in the table are never created, so their
  // cases rest on the path, the flags and the lists passed in.
  fs::create_directories(root / "folder");
  const std::vector<fs::path> roots = {root};
  const std::vector<paths::PathRecord> excluded = {paths::make_path_key(root / "ex")};
  struct Case {
    const char* name;
    fs::path path;
    bool gone;
    bool is_directory;
    bool has_rows;
    bool relevant;
  };
  const Case cases[] = {
      {"a PDF", root / "a.pdf", false, false, false, true},
      {"a gone PDF", root / "a.pdf", true, false, false, true},
      {"a text file", root / "a.txt", false, false, false, false},
      {"a PDF under an excluded folder", root / "ex" / "a.pdf", false, false, false, false},
      {"a PDF inside .git", root / ".git" / "a.pdf", false, false, false, false},
      {"a placeholder counts as its PDF", root / ".Report.pdf.icloud", false, false, false, true},
      {"a present folder", root / "folder", false, true, false, true},
      {"a deleted folder with indexed files", root / "old", true, false, true, true},
      {"a deleted folder without indexed files", root / "old", true, false, false, false},
      {"outside the roots", tmp.path() / "a.pdf", false, false, false, false},
  };
  for (const auto& c : cases) {
    // A deleted folder can no longer be looked at on disk, so `has_rows` is what separates the two
    // "old" cases: without indexed files below it there is nothing to update.
    EXPECT_EQ(path_event_is_relevant(c.path, c.gone, roots, excluded, c.is_directory, c.has_rows), c.relevant)
        << c.name;
  }
  EXPECT_EQ(path_event_is_pdf(root / ".Report.pdf.icloud"), root / "Report.pdf");
  EXPECT_FALSE(path_event_is_pdf(root / "a.txt"));
  // The `removed` flag is enough by itself, even though the folder is still there; two lines down,
  // absence from the disk is enough without the flag.
  EXPECT_TRUE(path_is_gone_or_removed(root / "folder", true));
  EXPECT_FALSE(path_is_gone_or_removed(root / "folder", false));
  EXPECT_TRUE(path_is_gone_or_removed(root / "nothing", false));
}

TEST(WatchFilters, MapToConfiguredRoot) {
  const std::vector<fs::path> roots = {"/home/me/link", "/data"};
  // Matched to `roots` by position. The second root has no canonical path, so nothing maps to it,
  // not even a path that already lies under "/data".
  const std::vector<std::optional<fs::path>> canonical = {fs::path("/mnt/disk/real"), std::nullopt};
  struct Case {
    fs::path reported;
    std::optional<fs::path> mapped;
  };
  // Whole path components are compared: "reality" begins with "real" but is another folder. The
  // canonical root itself maps to the configured root with no trailing slash, which would make the
  // paths unequal.
  const Case cases[] = {
      {"/mnt/disk/real/a/b.pdf", fs::path("/home/me/link/a/b.pdf")},
      {"/mnt/disk/real", fs::path("/home/me/link")},
      {"/mnt/disk/reality/b.pdf", std::nullopt},
      {"/data/x.pdf", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(map_to_configured_root(c.reported, roots, canonical), c.mapped) << c.reported;
}

// A missing path and a plain file both give false rather than an error.
TEST(DirHasEntries, Table) {
  marl_testing::TempDir tmp;
  fs::create_directories(tmp.path() / "empty");
  touch(tmp.path() / "full" / "a.pdf");
  EXPECT_FALSE(dir_has_entries(tmp.path() / "empty"));
  EXPECT_TRUE(dir_has_entries(tmp.path() / "full"));
  EXPECT_FALSE(dir_has_entries(tmp.path() / "missing"));
  EXPECT_FALSE(dir_has_entries(tmp.path() / "full" / "a.pdf"));
}

// inotify records as the kernel writes them.
void append_record(std::vector<std::uint8_t>& buf, int wd, std::uint32_t mask, const std::string& name) {
  // The name and its terminating zero are padded to a multiple of 16 bytes: "a.pdf" needs 6 and
  // takes 16, while a name of 16 characters needs 17 and takes 32. A reader must step by `len`,
  // not by the length of the name.
  std::uint32_t len = name.empty() ? 0 : static_cast<std::uint32_t>((name.size() + 1 + 15) / 16 * 16);
  inotify_event ev{};
  ev.wd = wd;
  ev.mask = mask;
  ev.len = len;
  const auto* p = reinterpret_cast<const std::uint8_t*>(&ev);
  // The fixed header goes in first; `sizeof ev` does not count the flexible name array at its end.
  buf.insert(buf.end(), p, p + sizeof ev);
  std::vector<std::uint8_t> padded(len, 0);
  // A record without a name has no bytes to copy (and memcpy takes no null).
  if (!name.empty()) std::memcpy(padded.data(), name.data(), name.size());
  buf.insert(buf.end(), padded.begin(), padded.end());
}

// One buffer holds every kind of record, so the test also covers stepping from one record to the
// next and keeping their order.
TEST(InotifyRecords, Translation) {
  std::vector<std::uint8_t> buf;
  append_record(buf, 1, IN_CREATE, "a.pdf");
  append_record(buf, 1, IN_MOVED_FROM, "old.pdf");
  append_record(buf, 1, IN_MOVED_TO, "new.pdf");
  append_record(buf, 1, IN_DELETE, "gone.pdf");
  append_record(buf, 1, IN_CLOSE_WRITE, "a.pdf");
  append_record(buf, 1, IN_CREATE | IN_ISDIR, "sub");
  append_record(buf, 1, IN_DELETE | IN_ISDIR, "old-sub");
  append_record(buf, 7, IN_CREATE, "unknown-watch.pdf");
  // An overflow record belongs to no folder and carries descriptor -1, for which the lookup below
  // returns none. It must be recognised by its mask before records of unknown descriptors are
  // dropped.
  append_record(buf, -1, IN_Q_OVERFLOW, "");
  // The kernel sends IN_IGNORED when a watch has ended. It gives no event, but its descriptor is
  // handed back in `dropped`.
  append_record(buf, 1, IN_IGNORED, "");
  std::vector<fs::path> new_dirs;
  std::vector<int> dropped;
  auto events = translate_inotify_buffer(
      buf, [](int wd) -> std::optional<fs::path> { return wd == 1 ? std::optional<fs::path>("/r") : std::nullopt; },
      new_dirs, dropped);
  // Ten records give eight events: the one for descriptor 7 and the IN_IGNORED one yield none. The
  // two halves of a rename arrive as separate events, the old name as removed.
  const std::vector<WatchEvent> expected = {
      {false, "/r/a.pdf", false},   {false, "/r/old.pdf", true}, {false, "/r/new.pdf", false},
      {false, "/r/gone.pdf", true}, {false, "/r/a.pdf", false},  {false, "/r/sub", false, true},
      {false, "/r/old-sub", true, true}, {true, {}, false},
  };
  EXPECT_EQ(events, expected);
  // Only the created folder needs a watch; the deleted "old-sub" is not listed.
  EXPECT_EQ(new_dirs, (std::vector<fs::path>{"/r/sub"}));
  EXPECT_EQ(dropped, (std::vector<int>{1}));
}

TEST(FsWatcherStart, RootsThatAreNotWatched) {
  marl_testing::TempDir tmp;
  fs::create_directories(tmp.path() / "ok" / "sub");
  touch(tmp.path() / "file");
  auto ch = std::make_shared<WatchEventChannel>();
  const std::vector<fs::path> roots = {"/", tmp.path() / "ok", tmp.path() / "missing", tmp.path() / "file"};
  auto r = start_fs_watcher(roots, ch);
  ASSERT_TRUE(r.watcher);
  EXPECT_EQ(r.unwatched, (std::vector<fs::path>{"/", tmp.path() / "missing", tmp.path() / "file"}));
  EXPECT_EQ(r.watcher->watch_count(), 2u) << "one watch per folder";
  // Roots passed over in this way do not ask for a rescan.
  EXPECT_TRUE(ch->drain().empty());
}

// A root given as a symbolic link to a folder (a documents folder on another
// disk) is watched like any other, and its events name the root as given;
// a link inside it is still not followed.
TEST(FsWatcherStart, ARootThatIsALinkToAFolderIsWatchedUnderItsOwnName) {
  marl_testing::TempDir tmp;
  // The target has another path than the link, so an event's path shows which of the two names the
  // watcher used.
  const fs::path target = tmp.path() / "disk" / "Documents";
  fs::create_directories(target / "sub");
  fs::create_directories(tmp.path() / "elsewhere");
  fs::create_directory_symlink(tmp.path() / "elsewhere", target / "inner-link");
  const fs::path root = tmp.path() / "Documents";
  fs::create_directory_symlink(target, root);
  auto ch = std::make_shared<WatchEventChannel>();
  auto r = start_fs_watcher(std::vector<fs::path>{root}, ch);
  ASSERT_TRUE(r.watcher);
  EXPECT_TRUE(r.unwatched.empty());
  EXPECT_EQ(r.watcher->watch_count(), 2u) << "the root and sub; the inner link is not followed";

  std::vector<WatchEvent> seen;
  // Written through the target, not through the link, and still expected under the root's own
  // name.
  touch(target / "new.pdf");
  EXPECT_TRUE(wait_for(*ch, seen, [&](const WatchEvent& e) { return e.path == root / "new.pdf"; }));
  touch(target / "sub" / "deep.pdf");
  EXPECT_TRUE(
      wait_for(*ch, seen, [&](const WatchEvent& e) { return e.path == root / "sub" / "deep.pdf"; }));
  // A link to something that is not a folder stays unwatched.
  touch(tmp.path() / "plain");
  fs::create_symlink(tmp.path() / "plain", tmp.path() / "file-link");
  auto other = start_fs_watcher(std::vector<fs::path>{tmp.path() / "file-link"}, ch);
  EXPECT_EQ(other.unwatched, std::vector<fs::path>{tmp.path() / "file-link"});
}

TEST(FsWatcherStart, WatchLimitMakesTheRootUnwatchedAndAsksForARescan) {
  marl_testing::TempDir tmp;
  for (int i = 0; i < 5; ++i) fs::create_directories(tmp.path() / "big" / ("d" + std::to_string(i)));
  fs::create_directories(tmp.path() / "small");
  auto ch = std::make_shared<WatchEventChannel>();
  WatcherOptions opts;
  // Shared by pointer because WatcherOptions and its function may be copied; all copies then raise
  // the same count.
  auto calls = std::make_shared<int>(0);
  opts.add_watch = [calls](int fd, const char* path, std::uint32_t mask) {
    // Three watches succeed and later ones fail. "big" needs six, one for itself and five for its
    // subfolders, so it fails partway and none is left for "small".
    if (++*calls > 3) {
      // ENOSPC is what inotify_add_watch reports when the user's watch limit is reached.
      errno = ENOSPC;
      return -1;
    }
    return ::inotify_add_watch(fd, path, mask);
  };
  auto r = start_fs_watcher(std::vector<fs::path>{tmp.path() / "big", tmp.path() / "small"}, ch, opts);
  // The watcher itself is still returned; only the roots are listed as unwatched.
  ASSERT_TRUE(r.watcher);
  EXPECT_EQ(r.unwatched, (std::vector<fs::path>{tmp.path() / "big", tmp.path() / "small"}));
  auto events = ch->drain();
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(events.front().rescan);
}

TEST(FsWatcherEvents, RenamesDeletesAndNewFolders) {
  marl_testing::TempDir tmp;
  const fs::path root = tmp.path() / "r";
  touch(root / "report.pdf");
  auto ch = std::make_shared<WatchEventChannel>();
  auto r = start_fs_watcher(std::vector<fs::path>{root}, ch);
  ASSERT_TRUE(r.watcher);
  ASSERT_TRUE(r.unwatched.empty());

  std::vector<WatchEvent> seen;
  fs::rename(root / "report.pdf", root / "notes.pdf");
  ASSERT_TRUE(wait_for(*ch, seen, [&](const WatchEvent& e) { return e.path == root / "notes.pdf"; }));
  // The kernel queues the old name of a rename before the new one, so once the new name has
  // arrived the old one must already be in `seen`.
  EXPECT_TRUE(std::count(seen.begin(), seen.end(), WatchEvent{false, root / "report.pdf", true}) == 1)
      << "the old name is reported removed";

  // A folder created and filled at once: the folder is reported, and later
  // changes inside it are seen through the watch added for it.
  fs::create_directories(root / "new");
  ASSERT_TRUE(wait_for(*ch, seen, [&](const WatchEvent& e) { return e.path == root / "new"; }));
  // Polls for up to 200 times 10 ms, about 2 s, before the test gives up. The file below is
  // written only once the count shows the second watch.
  ASSERT_TRUE(r.watcher->watch_count() >= 2u || [&] {
    // the watch for the new folder is added on the watcher's thread
    for (int i = 0; i < 200 && r.watcher->watch_count() < 2; ++i) std::this_thread::sleep_for(10ms);
    return r.watcher->watch_count() >= 2u;
  }());
  touch(root / "new" / "inner.pdf");
  ASSERT_TRUE(wait_for(*ch, seen, [&](const WatchEvent& e) { return e.path == root / "new" / "inner.pdf"; }));

  fs::remove(root / "notes.pdf");
  // The path alone would also match an event for a file that is present, so the removed flag is
  // checked too.
  ASSERT_TRUE(wait_for(*ch, seen, [&](const WatchEvent& e) { return e.path == root / "notes.pdf" && e.removed; }));
}

TEST(FsWatcherEvents, WatchLimitOnANewFolderAsksForARescan) {
  marl_testing::TempDir tmp;
  const fs::path root = tmp.path() / "r";
  fs::create_directories(root);
  auto ch = std::make_shared<WatchEventChannel>();
  WatcherOptions opts;
  // Atomic because the first call comes from the test's thread and the next from the watcher's.
  auto calls = std::make_shared<std::atomic<int>>(0);
  opts.add_watch = [calls](int fd, const char* path, std::uint32_t mask) {
    // The root takes the one watch that succeeds, so the start is clean and the failure comes only
    // with the folder created later.
    if (++*calls > 1) {
      errno = ENOSPC;
      return -1;
    }
    return ::inotify_add_watch(fd, path, mask);
  };
  auto r = start_fs_watcher(std::vector<fs::path>{root}, ch, opts);
  ASSERT_TRUE(r.watcher);
  ASSERT_TRUE(r.unwatched.empty());
  fs::create_directories(root / "new");
  std::vector<WatchEvent> seen;
  // The contents of the new folder cannot be followed, so a full scan has to find them.
  EXPECT_TRUE(wait_for(*ch, seen, [](const WatchEvent& e) { return e.rescan; }));
}

// A new folder is reported only once it is watched: a file copied into it
// as soon as the folder is seen is reported too, however late the watch
// comes (here the watch of the new folder is slow, as on a busy machine).
TEST(FsWatcherEvents, ANewFolderIsReportedOnlyOnceItIsWatched) {
  marl_testing::TempDir tmp;
  const fs::path root = tmp.path() / "r";
  fs::create_directories(root);
  auto ch = std::make_shared<WatchEventChannel>();
  WatcherOptions opts;
  const fs::path slow = root / "new";
  opts.add_watch = [slow](int fd, const char* path, std::uint32_t mask) {
    // The delay comes before the real call and leaves 300 ms in which a report sent too early
    // would reach the test.
    if (path == slow.native()) std::this_thread::sleep_for(300ms);
    return ::inotify_add_watch(fd, path, mask);
  };
  auto r = start_fs_watcher(std::vector<fs::path>{root}, ch, opts);
  ASSERT_TRUE(r.watcher);
  fs::create_directories(slow);
  std::vector<WatchEvent> seen;
  ASSERT_TRUE(wait_for(*ch, seen, [&](const WatchEvent& e) { return e.path == slow; }));
  // Checked once, without polling: the watch must already exist when the event arrives.
  EXPECT_EQ(r.watcher->watch_count(), 2u);
  touch(slow / "inner.pdf");
  EXPECT_TRUE(wait_for(*ch, seen, [&](const WatchEvent& e) { return e.path == slow / "inner.pdf"; }));
}

}  // namespace
}  // namespace marl_core::indexer
