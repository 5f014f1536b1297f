// The indexer's main loop with the real watcher, worker and index, on a
// clock moved by hand.

#include "indexer/main_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <latch>
#include <mutex>
#include <thread>

#include "embed/catalogue.h"
#include "indexer/indexer_test_support.h"
#include "indexer/pass_cycles.h"
#include "testing/index_writes.h"
#include "testing/pdf_fixtures.h"
#include "testing/scan_fixtures.h"

namespace marl_core::indexer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::events_of;
using testing::IndexerHarness;
using testing::write_doc;

constexpr auto kLimit = 60s;  // reached only when a test fails

class MainTaskTest : public ::testing::Test {
 protected:
  void start(MainTaskOptions options = {}) {
    options.probe = probe_;
    task_ = spawn_indexer_main_task(h_.ix, std::move(options));
  }
  void TearDown() override { stop(); }
  void stop() {
    if (!task_.joinable()) return;
    h_.ix->request_stop();
    task_.join();  // a stop during the wait ends the task within one pass
  }

  // Moves the clock past the settling delay and waits for the update, then
  // for a pass after it: the pending paths are listed at the end of a pass,
  // and a wait_pending after this one must not see the paths just settled.
  // An event taken after the clock moved (a file's close after its creation)
  // starts its delay again, so the clock moves on while paths are pending.
  void settle() {
    for (int round = 0; round < 10; ++round) {
      const auto updates = probe_->snapshot().incremental_updates;
      h_.clock->advance(kSettleDelay);
      h_.ix->wake_up();
      std::uint64_t passes = 0;
      ASSERT_TRUE(probe_->wait_until(
          [&](const auto& s) {
            passes = s.passes;
            return s.incremental_updates > updates;
          },
          kLimit));
      ASSERT_TRUE(probe_->wait_until([&](const auto& s) { return s.passes > passes; }, kLimit));
      if (probe_->snapshot().pending_keys.empty()) return;
    }
    FAIL() << "paths are still pending";
  }

  void wait_pending(const std::vector<fs::path>& paths) {
    ASSERT_TRUE(probe_->wait_until(
        [&](const MainTaskProbe::Snapshot& s) {
          return std::all_of(paths.begin(), paths.end(), [&](const fs::path& p) {
            return std::count(s.pending_keys.begin(), s.pending_keys.end(),
                              paths::make_path_key(p).key) > 0;
          });
        },
        kLimit));
  }

  void wait_first_scan() {
    std::vector<IndexerEvent> seen;
    ASSERT_TRUE(h_.wait_for_event<event::ScanFinished>(seen));
    first_events_ = seen;
    ASSERT_TRUE(probe_->wait_until([](const auto& s) { return s.watcher_running; }, kLimit));
  }

  std::int64_t file_id(const fs::path& p) {
    return h_.int_value("SELECT COALESCE((SELECT id FROM files WHERE path_key = '" +
                        paths::make_path_key(p).key + "'), -1)");
  }

  IndexerHarness h_;
  std::shared_ptr<MainTaskProbe> probe_ = std::make_shared<MainTaskProbe>();
  std::vector<IndexerEvent> first_events_;
  std::jthread task_;
};

TEST_F(MainTaskTest, WithoutRootsTheFirstPassSendsOnlyScanFinished) {
  h_.set_roots({});
  start();
  std::vector<IndexerEvent> seen;
  ASSERT_TRUE(h_.wait_for_event<event::ScanFinished>(seen));
  EXPECT_EQ(seen.size(), 1u);
  stop();
  EXPECT_TRUE(h_.drain().empty());
}

TEST_F(MainTaskTest, WatcherChangesSettleThenExtractMoveAndSurviveAnEmptiedRoot) {
  write_doc(h_.root / "existing.pdf", "existing");
  start();
  wait_first_scan();
  ASSERT_TRUE(probe_->snapshot().unwatched_roots.empty());
  EXPECT_EQ(file_id(h_.root / "existing.pdf") > 0, true);
  h_.drain();

  // A PDF written in three steps, then a second one moved in whole, as a
  // finished download is; nothing is extracted until the paths have been
  // quiet for the settling delay. The move is the last event of both: once
  // its path is pending, every event before it has been handled, and the
  // clock may move without a late event starting a path's delay again.
  marl_testing::DocSpec desc;
  for (int i = 0; i < 3; ++i) desc.pages.push_back(marl_testing::text_page({"step page " + std::to_string(i)}));
  const std::string bytes = marl_testing::make_pdf(desc);
  const fs::path doc = h_.root / "written.pdf";
  {
    std::ofstream out(doc, std::ios::binary);
    const std::size_t third = bytes.size() / 3;
    out.write(bytes.data(), static_cast<std::streamsize>(third)).flush();
    out.write(bytes.data() + third, static_cast<std::streamsize>(third)).flush();
    out.write(bytes.data() + 2 * third, static_cast<std::streamsize>(bytes.size() - 2 * third));
  }
  const fs::path marker = h_.root / "marker.pdf";
  fs::rename(write_doc(h_.tmp.path() / "marker.pdf", "marker"), marker);
  wait_pending({doc, marker});
  EXPECT_EQ(h_.int_value("SELECT COUNT(*) FROM files"), 1) << "nothing extracted before the paths settle";
  settle();
  auto events = h_.drain();
  EXPECT_EQ(events_of<event::TextStageStarted>(events), (std::vector<event::TextStageStarted>{{2}}));
  EXPECT_EQ(events_of<event::TextStageFile>(events).size(), 2u) << "each file extracted once";
  EXPECT_EQ(h_.int_value("SELECT page_count FROM files WHERE file_name = 'written.pdf'"), 3);

  // A rename is a move: the row keeps its id and nothing is extracted.
  const std::int64_t id = file_id(doc);
  const fs::path renamed = h_.root / "renamed.pdf";
  fs::rename(doc, renamed);
  wait_pending({doc, renamed});
  settle();
  EXPECT_EQ(file_id(renamed), id);
  EXPECT_EQ(file_id(doc), -1);
  events = h_.drain();
  EXPECT_TRUE(events_of<event::TextStageStarted>(events).empty());
  EXPECT_EQ(events_of<event::IndexChanged>(events).size(), 1u);

  // A folder renamed inside the root: its files keep their rows.
  write_doc(h_.root / "folder" / "inside.pdf", "inside");
  wait_pending({h_.root / "folder"});
  settle();
  const std::int64_t inside = file_id(h_.root / "folder" / "inside.pdf");
  ASSERT_GT(inside, 0);
  fs::rename(h_.root / "folder", h_.root / "moved");
  wait_pending({h_.root / "folder", h_.root / "moved"});
  settle();
  EXPECT_EQ(file_id(h_.root / "moved" / "inside.pdf"), inside);

  // The root's contents disappear at once (an unmounted disk lists
  // nothing): the rows stay.
  const auto rows = h_.int_value("SELECT COUNT(*) FROM files");
  for (const auto& e : fs::directory_iterator(h_.root)) fs::remove_all(e.path());
  wait_pending({h_.root / "existing.pdf", h_.root / "renamed.pdf"});
  settle();
  EXPECT_EQ(h_.int_value("SELECT COUNT(*) FROM files"), rows);
}

// A folder that appears in a watched root with a PDF in it settles as a
// folder: the walk's skip rules decide about it as they do in a full scan,
// so the update stores nothing that the next scan would delete again.
TEST_F(MainTaskTest, ANewFolderTheSkipRulesSkipIsNotIndexedWhenItSettles) {
  start();
  wait_first_scan();
  h_.drain();
  const struct {
    const char* folder;
    const char* tag;  // a file written beside the PDF, if any
    bool indexed;
  } rows[] = {
      {"node_modules", nullptr, false},  {".git", nullptr, false},
      {"venv", nullptr, false},          {"target", "CACHEDIR.TAG", false},
      {"target2", "CACHEDIR.TAG", true}, {"notes", nullptr, true},
  };
  std::vector<fs::path> folders;
  for (const auto& row : rows) {
    const fs::path folder = h_.root / row.folder;
    write_doc(folder / "a.pdf", row.folder);
    if (row.tag) std::ofstream(folder / row.tag) << "Signature: 8a477f597d28d172789f06886806bc55\n";
    folders.push_back(folder);
  }
  wait_pending(folders);
  settle();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.folder);
    EXPECT_EQ(file_id(h_.root / row.folder / "a.pdf") > 0, row.indexed);
  }
  // The next full scan agrees: it neither adds nor deletes a file.
  const auto files = h_.int_value("SELECT COUNT(*) FROM files");
  EXPECT_EQ(files, 2);
  const auto scans = probe_->snapshot().full_scans;
  h_.ix->request_rescan();
  ASSERT_TRUE(probe_->wait_until([&](const auto& s) { return s.full_scans > scans; }, kLimit));
  EXPECT_EQ(h_.int_value("SELECT COUNT(*) FROM files"), files);
}

// A root may lie inside a folder the skip rules skip (roots R and
// R/node_modules/manuals). When that folder is made again, the root inside
// it is walked and watched as at the start, and nothing else of the skipped
// folder is; so also for a root behind a skipped folder inside a new folder.
TEST_F(MainTaskTest, ARootInsideASkippedFolderIsWalkedAndWatchedWhenTheFolderIsMadeAgain) {
  const fs::path manuals = h_.root / "node_modules" / "manuals";
  const fs::path deeper = h_.root / "sub" / ".cache" / "docs";
  write_doc(manuals / "old.pdf", "old manual");
  write_doc(deeper / "old.pdf", "old deeper");
  h_.set_roots({h_.root, manuals, deeper});
  start();
  wait_first_scan();
  ASSERT_GT(file_id(manuals / "old.pdf"), 0);
  ASSERT_GT(file_id(deeper / "old.pdf"), 0);
  h_.drain();

  fs::remove_all(h_.root / "node_modules");
  fs::remove_all(h_.root / "sub");
  wait_pending({h_.root / "node_modules", h_.root / "sub"});
  settle();  // the roots are empty now, as an unplugged disk: their rows stay

  // mkdir -p, then cp.
  write_doc(manuals / "a.pdf", "first manual");
  write_doc(h_.root / "node_modules" / "package" / "skipped.pdf", "a package");
  write_doc(deeper / "a.pdf", "first deeper");
  wait_pending({h_.root / "node_modules", h_.root / "sub"});
  settle();
  EXPECT_GT(file_id(manuals / "a.pdf"), 0) << "the root inside the new skipped folder is walked";
  EXPECT_GT(file_id(deeper / "a.pdf"), 0) << "the root behind a skipped folder in a new folder";
  EXPECT_EQ(file_id(h_.root / "node_modules" / "package" / "skipped.pdf"), -1);
  EXPECT_EQ(file_id(manuals / "old.pdf"), -1) << "gone from a root that is back";

  // The roots are watched again: a file copied in later is seen.
  write_doc(manuals / "b.pdf", "second manual");
  write_doc(deeper / "b.pdf", "second deeper");
  wait_pending({manuals / "b.pdf", deeper / "b.pdf"});
  settle();
  EXPECT_GT(file_id(manuals / "b.pdf"), 0);
  EXPECT_GT(file_id(deeper / "b.pdf"), 0);

  // The next full scan agrees.
  const auto files = h_.int_value("SELECT COUNT(*) FROM files");
  EXPECT_EQ(files, 4);
  const auto scans = probe_->snapshot().full_scans;
  h_.ix->request_rescan();
  ASSERT_TRUE(probe_->wait_until([&](const auto& s) { return s.full_scans > scans; }, kLimit));
  EXPECT_EQ(h_.int_value("SELECT COUNT(*) FROM files"), files);
}

// A skipped folder named as a root inside another root (roots R and
// R/.papers) is walked and watched as its own root.
TEST_F(MainTaskTest, ASkippedFolderNamedAsARootInsideAnotherIsIndexed) {
  const fs::path papers = h_.root / ".papers";
  write_doc(papers / "old.pdf", "old paper");
  write_doc(h_.root / "node_modules" / "x.pdf", "a package");
  h_.set_roots({h_.root, papers});
  start();
  wait_first_scan();
  EXPECT_GT(file_id(papers / "old.pdf"), 0);
  EXPECT_EQ(file_id(h_.root / "node_modules" / "x.pdf"), -1);
  h_.drain();
  write_doc(papers / "new.pdf", "new paper");
  wait_pending({papers / "new.pdf"});
  settle();
  EXPECT_GT(file_id(papers / "new.pdf"), 0);
}

// A folder reached through a link is one folder: roots ~/Documents (a link
// to /data/Documents) and /data index each file once, a folder skipped under
// the link's spelling is skipped under the other, and a file deleted through
// the link leaves the index.
TEST_F(MainTaskTest, AFolderReachedThroughALinkIsIndexedOnce) {
  const fs::path data = h_.root / "data";
  const fs::path home = h_.root / "home";
  write_doc(data / "Documents" / "a.pdf", "alpha");
  write_doc(data / "Documents" / "Private" / "secret.pdf", "secret");
  fs::create_directories(home);
  fs::create_directory_symlink(data / "Documents", home / "Documents");
  h_.set_roots({home / "Documents", data}, {home / "Documents" / "Private"});
  start();
  wait_first_scan();
  EXPECT_EQ(h_.int_value("SELECT COUNT(*) FROM files"), 1) << "each file once";
  EXPECT_GT(file_id(data / "Documents" / "a.pdf"), 0);
  EXPECT_EQ(file_id(data / "Documents" / "Private" / "secret.pdf"), -1);
  h_.drain();
  fs::remove(home / "Documents" / "a.pdf");
  wait_pending({data / "Documents" / "a.pdf"});
  settle();
  EXPECT_EQ(h_.int_value("SELECT COUNT(*) FROM files"), 0);
}

TEST_F(MainTaskTest, WithoutWatchesTheRootIsRescannedEvery900Seconds) {
  MainTaskOptions options;
  options.watcher.add_watch = [](int, const char*, std::uint32_t) {
    errno = ENOSPC;
    return -1;
  };
  start(std::move(options));
  wait_first_scan();
  ASSERT_TRUE(probe_->wait_until([&](const auto& s) { return s.unwatched_roots.size() == 1 && s.full_scans >= 1; }, kLimit));
  // The watch-limit rescan marker may bring one more scan; wait for quiet.
  ASSERT_TRUE(probe_->wait_until([&](const auto& s) { return s.passes > 0; }, kLimit));
  const auto scans = probe_->snapshot().full_scans;
  write_doc(h_.root / "late.pdf", "late");
  h_.clock->advance(899s);
  h_.ix->wake_up();
  const auto passes = probe_->snapshot().passes;
  ASSERT_TRUE(probe_->wait_until([&](const auto& s) { return s.passes > passes + 1; }, kLimit));
  EXPECT_EQ(probe_->snapshot().full_scans, scans);
  h_.clock->advance(1s);
  h_.ix->wake_up();
  ASSERT_TRUE(probe_->wait_until([&](const auto& s) { return s.full_scans > scans; }, kLimit));
  std::vector<IndexerEvent> seen;
  ASSERT_TRUE(h_.wait_for_event<event::TextStageFinished>(seen));
  EXPECT_GT(file_id(h_.root / "late.pdf"), 0);
}

// A settings file may name thousands of folders, most of them missing: the
// loop's passes work the root lists out again only when the settings'
// folder lists change, and a missing folder is picked up by the rescan of
// unwatched folders once it is there.
TEST_F(MainTaskTest, RootListsAreWorkedOutOnlyWhenTheFoldersChange) {
  std::vector<fs::path> roots = {h_.root};
  for (int n = 0; n < 2000; ++n) roots.push_back(h_.tmp.path() / "not-yet" / std::to_string(n));
  h_.set_roots(roots);
  start();
  wait_first_scan();
  const auto passes_after = [&](std::uint64_t more) {
    const auto passes = probe_->snapshot().passes;
    for (std::uint64_t n = 0; n < more; ++n) h_.ix->wake_up();
    ASSERT_TRUE(probe_->wait_until([&](const auto& s) { return s.passes > passes + more; }, kLimit));
  };
  passes_after(5);
  EXPECT_EQ(probe_->snapshot().root_list_builds, 1u);
  EXPECT_EQ(probe_->snapshot().unwatched_roots.size(), 2000u);

  struct Change {
    const char* name;
    std::function<void(appdata::AppSettings&)> edit;
    std::uint64_t builds;
  };
  const Change changes[] = {
      {"another setting", [](auto& s) { s.ocr_enabled = !s.ocr_enabled; }, 1},
      {"the same folders again", [&](auto& s) { s.roots = roots; }, 1},
      {"a folder skipped", [](auto& s) { s.exclude_roots = {"/skip"}; }, 2},
      {"one folder fewer", [](auto& s) { s.roots.pop_back(); }, 3},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.name);
    h_.settings->update(change.edit);
    passes_after(3);
    EXPECT_EQ(probe_->snapshot().root_list_builds, change.builds);
  }

  fs::create_directories(roots[1]);
  write_doc(roots[1] / "late.pdf", "late");
  const auto scans = probe_->snapshot().full_scans;
  h_.clock->advance(kUnwatchedRescanInterval);
  h_.ix->wake_up();
  ASSERT_TRUE(probe_->wait_until([&](const auto& s) { return s.full_scans > scans; }, kLimit));
  std::vector<IndexerEvent> seen;
  ASSERT_TRUE(h_.wait_for_event<event::TextStageFinished>(seen));
  EXPECT_GT(file_id(roots[1] / "late.pdf"), 0);
}

// Holds the first watch of a start until it is opened, so that a test can
// act between the first scan and the watches. Opened at the latest when it
// goes, so a failing test never leaves the watcher start blocked; the
// watcher keeps what its hook shares.
class HeldFirstWatch {
 public:
  ~HeldFirstWatch() { open(); }

  WatcherOptions options() const {
    WatcherOptions o;
    o.add_watch = [gate = gate_](int fd, const char* path, std::uint32_t mask) {
      std::unique_lock lock(gate->mutex);
      if (!gate->entered) {
        gate->entered = true;
        gate->cv.notify_all();
        gate->cv.wait(lock, [&] { return gate->opened; });
      }
      lock.unlock();
      return ::inotify_add_watch(fd, path, mask);
    };
    return o;
  }
  void wait_entered() const {
    std::unique_lock lock(gate_->mutex);
    gate_->cv.wait(lock, [&] { return gate_->entered; });
  }
  void open() const {
    std::lock_guard lock(gate_->mutex);
    gate_->opened = true;
    gate_->cv.notify_all();
  }

 private:
  struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool entered = false;
    bool opened = false;
  };
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

// A PDF saved just after the start, once the first scan has read its
// folder but before the folder's watch is in place, is seen by neither; it
// is found by the scan that follows once the watches are set, with no
// rescan asked for.
TEST_F(MainTaskTest, AFileSavedBeforeTheWatchesAreInPlaceIsIndexed) {
  const fs::path existing = write_doc(h_.root / "existing.pdf", "existing");
  HeldFirstWatch held;
  MainTaskOptions options;
  options.watcher = held.options();
  start(std::move(options));
  held.wait_entered();
  std::vector<IndexerEvent> seen;
  ASSERT_TRUE(h_.wait_for_event<event::ScanFinished>(seen));
  ASSERT_GT(file_id(existing), 0);

  const fs::path saved = write_doc(h_.root / "saved.pdf", "saved");
  held.open();
  // The loop takes the watcher and runs the scan it owes in the same pass,
  // before it reports the watcher running.
  ASSERT_TRUE(probe_->wait_until([](const auto& s) { return s.watcher_running; }, kLimit));
  EXPECT_EQ(probe_->snapshot().full_scans, 2u);
  EXPECT_GT(file_id(saved), 0);
}

TEST_F(MainTaskTest, QueueOverflowMarkerAndRescanRequestsRunAFullScan) {
  start();
  wait_first_scan();
  const auto scans = probe_->snapshot().full_scans;
  h_.ix->request_rescan();
  ASSERT_TRUE(probe_->wait_until([&](const auto& s) { return s.full_scans > scans; }, kLimit));
}

// Threads of this process.
std::size_t thread_count() {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// The threads of this process once every joined thread has left its task
// list: a join returns when the thread has ended, which the kernel reports
// a moment before it removes the thread from /proc. Waits up to 2 s for the
// count to fall to `expected`.
std::size_t thread_count_settled(std::size_t expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::size_t count = thread_count();
  while (count > expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    count = thread_count();
  }
  return count;
}

// A stop ends the task at its next check wherever it is, and the task joins
// every thread it started (the models clean-up, the start of the watcher,
// the watcher) before it returns. The clock never moves in these tests, so
// nothing waits for a time rule.
TEST_F(MainTaskTest, StopDuringARescanWaitJoinsTheWatcherStart) {
  // The first watch is held until the test lets go, then refused: the root
  // stays unwatched and waits for its periodic rescan.
  std::latch entered(1);
  std::latch release(1);
  std::atomic<bool> first{true};
  MainTaskOptions options;
  options.watcher.add_watch = [&](int, const char*, std::uint32_t) {
    if (first.exchange(false)) {
      entered.count_down();
      release.wait();
    }
    errno = ENOSPC;
    return -1;
  };
  const std::size_t threads = thread_count();
  start(std::move(options));
  entered.wait();
  std::vector<IndexerEvent> seen;
  ASSERT_TRUE(h_.wait_for_event<event::ScanFinished>(seen));
  ASSERT_TRUE(probe_->wait_until([](const auto& s) { return s.passes >= 2; }, kLimit))
      << "idle after the scan";

  h_.ix->request_stop();
  release.count_down();
  task_.join();
  EXPECT_EQ(thread_count_settled(threads), threads);
  EXPECT_EQ(probe_->snapshot().full_scans, 1u);
}

TEST_F(MainTaskTest, StopDuringAScanEndsItAtTheNextFileAndARestartFinishesIt) {
  constexpr std::size_t kFiles = 60;
  const fs::path proto = write_doc(h_.tmp.path() / "proto.pdf", "alpha");
  for (std::size_t i = 0; i < kFiles; ++i)
    fs::copy_file(proto, h_.root / ("f" + std::to_string(i) + ".pdf"));
  const std::size_t threads = thread_count();
  start();
  std::vector<IndexerEvent> seen;
  ASSERT_TRUE(h_.wait_for_event<event::TextStageFile>(seen));
  stop();
  EXPECT_EQ(thread_count_settled(threads), threads);
  for (auto& e : h_.drain()) seen.push_back(std::move(e));
  EXPECT_LT(events_of<event::TextStageFile>(seen).size(), kFiles);
  EXPECT_EQ(events_of<event::TextStageFinished>(seen).size(), 1u);
  EXPECT_LT(h_.int_value("SELECT COUNT(*) FROM files"), static_cast<std::int64_t>(kFiles));

  // Started again, the task forgets the stop and its first scan extracts the rest.
  start();
  seen.clear();
  ASSERT_TRUE(h_.wait_for_event<event::ScanFinished>(seen));
  EXPECT_EQ(h_.int_value("SELECT COUNT(*) FROM files WHERE status = 'indexed'"),
            static_cast<std::int64_t>(kFiles));
}

TEST_F(MainTaskTest, StopDuringTheOcrPassEndsItAfterThePageInHand) {
  fs::create_directories(h_.tmp.path() / "fixture");
  const auto scan = marl_testing::make_scanned_pdf(h_.tmp.path() / "fixture");
  fs::copy_file(scan.scanned_pdf, h_.root / "scan.pdf");
  const auto pages = static_cast<std::int64_t>(scan.pages.size());
  ASSERT_GE(pages, 2);
  h_.settings->update([](appdata::AppSettings& s) { s.semantic_enabled = false; });
  h_.ix->passes = make_background_passes();
  const std::size_t threads = thread_count();
  start();
  std::vector<IndexerEvent> seen;
  ASSERT_TRUE(h_.wait_for_event<event::OcrProgress>(seen))
      << "sent as the first page goes to the worker";
  stop();
  EXPECT_EQ(thread_count_settled(threads), threads);
  EXPECT_LE(h_.int_value("SELECT COUNT(*) FROM pages_meta WHERE source = 'ocr'"), 1);
  EXPECT_GE(h_.int_value("SELECT COUNT(*) FROM ocr_queue"), pages - 1);
}

struct UpgradeCase {
  const char* name;
  int version;
  bool upgrade_events;
};

class SchemaUpgradeTest : public MainTaskTest, public ::testing::WithParamInterface<UpgradeCase> {};

TEST_P(SchemaUpgradeTest, FirstPass) {
  const auto& c = GetParam();
  h_.set_roots({});
  h_.exec("PRAGMA user_version = " + std::to_string(c.version));
  start();
  std::vector<IndexerEvent> seen;
  ASSERT_TRUE(h_.wait_for_event<event::ScanFinished>(seen));
  std::vector<IndexerEvent> expected;
  if (c.upgrade_events) expected = {event::IndexUpgrade{true}, event::IndexUpgrade{false}, event::IndexChanged{}};
  expected.push_back(event::ScanFinished{});
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(h_.int_value("PRAGMA user_version"), 5);
}

INSTANTIATE_TEST_SUITE_P(Versions, SchemaUpgradeTest,
                         ::testing::Values(UpgradeCase{"version 4 is upgraded", 4, true},
                                           UpgradeCase{"version 5 is current", 5, false}),
                         [](const auto& info) { return "v" + std::to_string(info.param.version); });

// The passes' hook that starts their time slices runs once, as the task
// starts and before its first scan has stored anything.
TEST_F(MainTaskTest, ThePassesBeginBeforeTheFirstScan) {
  marl_testing::DocSpec doc;
  doc.pages = {marl_testing::text_page({"Begin"})};
  marl_testing::write_pdf(h_.root / "a.pdf", doc);
  std::mutex mutex;
  std::vector<std::int64_t> files_at_begin;
  h_.ix->passes.begin = [&](Indexer&) {
    const std::int64_t files = h_.int_value("SELECT COUNT(*) FROM files");
    std::lock_guard lock(mutex);
    files_at_begin.push_back(files);
  };
  start();
  wait_first_scan();
  EXPECT_EQ(h_.int_value("SELECT COUNT(*) FROM files"), 1);
  stop();
  std::lock_guard lock(mutex);
  EXPECT_EQ(files_at_begin, std::vector<std::int64_t>{0});
}

TEST_F(MainTaskTest, IdleLoopRecyclesTheBackgroundWorkerOnce) {
  h_.set_roots({});
  start();
  std::vector<IndexerEvent> seen;
  ASSERT_TRUE(h_.wait_for_event<event::ScanFinished>(seen));
  // Every wake ends a wait at once: eight idle passes come quickly.
  for (int i = 0; i < 20 && probe_->snapshot().passes < 12; ++i) {
    const auto passes = probe_->snapshot().passes;
    h_.ix->wake_up();
    ASSERT_TRUE(probe_->wait_until([&](const auto& s) { return s.passes > passes; }, kLimit));
  }
  EXPECT_EQ(probe_->snapshot().recycles, 1u);
}

// Statements run on a connection while this lives (SQLite's trace of each
// statement that starts).
class StatementCount {
 public:
  explicit StatementCount(std::shared_ptr<IndexDbWriter> writer) : writer_(std::move(writer)) {
    writer_->with([&](db::Connection& conn) {
      sqlite3_trace_v2(
          conn.raw(), SQLITE_TRACE_STMT,
          [](unsigned, void* count, void*, void*) {
            static_cast<std::atomic<int>*>(count)->fetch_add(1);
            return 0;
          },
          &count_);
    });
  }
  ~StatementCount() {
    writer_->with([](db::Connection& conn) { sqlite3_trace_v2(conn.raw(), 0, nullptr, nullptr); });
  }
  int count() const { return count_.load(); }

 private:
  std::shared_ptr<IndexDbWriter> writer_;
  std::atomic<int> count_{0};
};

// At rest (every file stored, every pass without work) the loop's ticks read
// nothing from the index: a large library would otherwise be asked four
// times a second what the passes would do, and every tick would read pages
// of it. A write to the index, as the controller's through the same
// connection, gives the passes their turn again.
TEST_F(MainTaskTest, AtRestTheTicksReadNothingFromTheIndex) {
  for (int i = 0; i < 3; ++i) write_doc(h_.root / ("doc" + std::to_string(i) + ".pdf"), "rest");
  h_.ix->passes = make_background_passes();
  start();
  wait_first_scan();
  // The idle rule recycles the worker once the passes have had nothing to
  // do for eight ticks in a row.
  ASSERT_TRUE(probe_->wait_until([](const auto& s) { return s.recycles >= 1; }, kLimit));
  ASSERT_EQ(h_.int_value("SELECT COUNT(*) FROM files WHERE info_read = 1"), 3);

  constexpr std::uint64_t kTicks = 12;
  {
    StatementCount statements(h_.writer);
    const auto passes = probe_->snapshot().passes;
    ASSERT_TRUE(probe_->wait_until([&](const auto& s) { return s.passes >= passes + kTicks; },
                                   kLimit));
    EXPECT_EQ(statements.count(), 0) << "statements in " << kTicks << " ticks at rest";
  }

  h_.exec("UPDATE files SET info_read = 0");
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (h_.int_value("SELECT COUNT(*) FROM files WHERE info_read = 1") < 3 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(h_.int_value("SELECT COUNT(*) FROM files WHERE info_read = 1"), 3)
      << "the facts are read again after the write";
}

// At rest after a failed download, embedding models that the user copies
// into the models folder by hand are noticed: the passes look again without
// a wake-up (and rest again once they found what there is to do).
TEST_F(MainTaskTest, ModelsCopiedInByHandAreNoticedAtRest) {
  write_doc(h_.root / "doc.pdf", "rest");
  h_.ix->passes = make_background_passes();
  start();
  wait_first_scan();
  ASSERT_TRUE(probe_->wait_until([](const auto& s) { return s.recycles >= 1; }, kLimit));
  const auto rests = probe_->snapshot().rests;
  const auto wakes = h_.ix->wake_count();
  const fs::path model =
      embed::model_dir_for_profile(embed::EmbeddingProfile::English, h_.ix->models_dir) /
      "model.onnx";
  fs::create_directories(model.parent_path());
  std::ofstream(model) << "copied by hand";
  EXPECT_TRUE(probe_->wait_until([&](const auto& s) { return s.rests > rests; }, 20s))
      << "the passes did not look at the models folder again";
  EXPECT_EQ(h_.ix->wake_count(), wakes) << "nothing woke the indexer";
}

// Files that are no PDFs come and go in a watched folder (a browser's
// .part files in Downloads) while the library is at rest: their removal asks
// the index nothing; a removed folder's rows still leave it.
TEST_F(MainTaskTest, ARemovedFileThatIsNoPdfAsksTheIndexNothing) {
  write_doc(h_.root / "sub" / "kept.pdf", "kept");
  write_doc(h_.root / "other.pdf", "other");  // the root is not emptied (an unplugged disk)
  h_.ix->passes = make_background_passes();
  start();
  wait_first_scan();
  ASSERT_TRUE(probe_->wait_until([](const auto& s) { return s.recycles >= 1; }, kLimit));
  std::ofstream(h_.root / "film.mp4.part") << "partial";
  const auto passes = probe_->snapshot().passes;
  ASSERT_TRUE(probe_->wait_until([&](const auto& s) { return s.passes >= passes + 4; }, kLimit));
  {
    StatementCount statements(h_.writer);
    fs::remove(h_.root / "film.mp4.part");
    const auto later = probe_->snapshot().passes;
    ASSERT_TRUE(probe_->wait_until([&](const auto& s) { return s.passes >= later + 8; }, kLimit));
    EXPECT_EQ(statements.count(), 0) << "statements for a removed .part file";
  }
  fs::remove_all(h_.root / "sub");
  wait_pending({h_.root / "sub"});
  settle();
  EXPECT_EQ(file_id(h_.root / "sub" / "kept.pdf"), -1);
}

TEST(SetIndexRoots, WhenARescanIsRequested) {
  struct Case {
    const char* name;
    std::vector<fs::path> before;
    std::vector<fs::path> after;
    std::vector<fs::path> excludes_after;
    bool rescan;
  };
  const Case cases[] = {
      {"same settings again", {"/a", "/b"}, {"/a", "/b"}, {}, false},
      {"trailing separator", {"/a/docs"}, {"/a/docs/"}, {}, false},
      {"repeated separators and dot", {"/a/docs"}, {"/a//./docs"}, {}, false},
      {"a step down and back up", {"/a/docs"}, {"/a//docs/d/.."}, {}, false},
      {"a step up to another folder", {"/a/docs"}, {"/a/docs/../papers"}, {}, true},
      {"letter case differs", {"/a/docs"}, {"/a/Docs"}, {}, true},
      {"folder added", {"/a"}, {"/a", "/b"}, {}, true},
      {"folder removed", {"/a", "/b"}, {"/a"}, {}, true},
      {"order swapped", {"/a", "/b"}, {"/b", "/a"}, {}, true},
      {"only the exclusions change", {"/a"}, {"/a"}, {"/a/x"}, false},
  };
  for (const auto& c : cases) {
    IndexerHarness h(false);
    h.set_roots(c.before);
    h.ix->set_embeddings_wanted(false);
    appdata::AppSettings s = h.settings->snapshot();
    s.roots = c.after;
    s.exclude_roots = c.excludes_after;
    s.ocr_enabled = !s.ocr_enabled;
    set_index_roots(*h.ix, s);
    EXPECT_EQ(h.ix->rescan_requested(), c.rescan) << c.name;
    EXPECT_TRUE(h.ix->embeddings_wanted()) << c.name;
    EXPECT_TRUE(h.ix->wake_pending()) << c.name;
    EXPECT_EQ(h.settings->snapshot(), s) << c.name << ": the value is replaced";
  }
}

TEST(NewIndexer, ProfileFromTheStoredModel) {
  struct Case {
    const char* name;
    std::optional<std::string> model;
    bool lock_busy;
    embed::EmbeddingProfile profile;
  };
  const Case cases[] = {
      {"English", "mdbr-leaf-ir-q8", false, embed::EmbeddingProfile::English},
      {"multilingual", "granite-97m-multilingual-r2-q8", false, embed::EmbeddingProfile::Multilingual},
      {"no vectors", std::nullopt, false, embed::EmbeddingProfile::None},
      {"other case", "MDBR-leaf-ir-q8", false, embed::EmbeddingProfile::None},
      {"trailing space", "mdbr-leaf-ir-q8 ", false, embed::EmbeddingProfile::None},
      {"lock busy", "mdbr-leaf-ir-q8", true, embed::EmbeddingProfile::None},
  };
  for (const auto& c : cases) {
    IndexerHarness h(false);
    if (c.model) {
      std::vector<records::ExtractedPage> pages(1);
      pages[0].page_num = 1;
      pages[0].text = "words";
      h.writer->with([&](db::Connection& conn) {
        ASSERT_TRUE(marl_testing::store_extracted(conn, paths::make_path_key(h.root / "a.pdf"), 1, 1,
                                                  pages, {}, 0));
        ASSERT_TRUE(conn.execute(
            "INSERT INTO page_embeddings(page_rowid, model) SELECT rowid, ?1 FROM pages_meta",
            *c.model));
      });
    }
    // A busy lock is held by another thread for the whole construction.
    std::latch held(1);
    std::latch done(1);
    std::jthread holder;
    if (c.lock_busy) {
      holder = std::jthread([&] {
        h.writer->with([&](db::Connection&) {
          held.count_down();
          done.wait();
        });
      });
      held.wait();
    }
    auto ix = new_indexer(h.writer, nullptr, EventSender(h.channel), h.settings, h.tmp.path() / "models");
    done.count_down();
    EXPECT_EQ(ix->profile_in_use(), c.profile) << c.name;
    EXPECT_TRUE(ix->embeddings_wanted());
    EXPECT_FALSE(ix->rescan_requested());
  }
}

TEST(WakeSignal, APermitIsKept) {
  WakeSignal wake;
  wake.notify();  // nobody waits yet
  EXPECT_TRUE(wake.wait_for(1h)) << "the stored permit ends the wait at once";
  EXPECT_FALSE(wake.wait_for(0ms));
}

TEST(EventSender, SendsAfterTheReceiverIsGoneAreDropped) {
  auto ch = std::make_shared<EventChannel>();
  EventSender sender(ch);
  ch->close();
  sender.send(event::IndexChanged{});
  EXPECT_TRUE(ch->drain().empty());
  EventSender{}.send(event::ScanFinished{});  // no channel at all
}

}  // namespace
}  // namespace marl_core::indexer
