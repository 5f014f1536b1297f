// Indexing on a disk that runs full: the failed write ends the cycle, the
// indexer waits with a growing back-off, says why once, and picks everything
// up when the disk has room again. The disk fills through an SQLite VFS whose
// writes fail as on a full file system (testing/full_disk.h).

#include "indexer/storage_pause.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "indexer/extraction.h"
#include "indexer/main_task.h"
#include "indexer/pass_test_support.h"
#include "testing/full_disk.h"
#include "testing/temp_dir.h"

namespace marl_core::indexer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::add_file;
using testing::events_of;
using testing::IndexerHarness;
using testing::LogCapture;
using testing::Reply;
using testing::ScriptedServices;

db::DbError sqlite_error(int code) { return db::DbError{db::DbErrorKind::Sqlite, code, "x"}; }

TEST(StoragePause, OnlyWritesTheDiskCannotTakePause) {
  const struct {
    const char* name;
    db::DbError error;
    const char* message;  // nullptr: not a storage failure
  } rows[] = {
      {"disk full", sqlite_error(SQLITE_FULL), "Indexing is paused because the disk is full."},
      {"write error", sqlite_error(SQLITE_IOERR_WRITE),
       "Indexing is paused because the disk reported an error."},
      {"fsync error", sqlite_error(SQLITE_IOERR_FSYNC),
       "Indexing is paused because the disk reported an error."},
      {"read-only file system", sqlite_error(SQLITE_READONLY_DBMOVED),
       "Indexing is paused because the index cannot be written."},
      {"constraint", sqlite_error(SQLITE_CONSTRAINT_UNIQUE), nullptr},
      {"busy", sqlite_error(SQLITE_BUSY), nullptr},
      {"corrupt", sqlite_error(SQLITE_CORRUPT), nullptr},
      {"no row", db::DbError{db::DbErrorKind::NoRow, 0, "x"}, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(is_storage_failure(row.error), row.message != nullptr);
    if (row.message) {
      EXPECT_EQ(storage_pause_message(row.error), row.message);
    }
  }
}

TEST(StoragePause, WaitsDoubleUpToFiveMinutesAndASuccessStartsAgain) {
  StoragePause pause;
  const Instant t0{1h};
  EXPECT_FALSE(pause.waiting(t0));
  EXPECT_EQ(pause.message(), std::nullopt);
  const std::vector<Duration> expected = {5s, 10s, 20s, 40s, 80s, 160s, 300s, 300s};
  Instant now = t0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const auto failed = pause.fail(now, "full");
    EXPECT_EQ(failed.started, i == 0);
    EXPECT_EQ(failed.wait, expected[i]);
    EXPECT_TRUE(pause.waiting(now + expected[i] - 1ms));
    now += expected[i];
    EXPECT_FALSE(pause.waiting(now));
    EXPECT_EQ(pause.message(), "full");  // still paused until a write succeeds
  }
  EXPECT_TRUE(pause.succeed());
  EXPECT_FALSE(pause.succeed());
  EXPECT_EQ(pause.message(), std::nullopt);
  EXPECT_EQ(pause.fail(now, "full").wait, 5s);
}

// Room made on a full disk ends the wait at once; a reading no larger, or a
// failure the free space cannot tell of, waits out the back-off.
TEST(StoragePause, FreeSpaceThatCameBackEndsTheWait) {
  constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
  const struct {
    const char* name;
    std::optional<std::uint64_t> at_failure;
    std::uint64_t now;
    bool room;
  } rows[] = {
      {"nothing freed", 0, 0, false},
      {"less than the margin", 4 * MiB, 5 * MiB - 1, false},
      {"the margin", 4 * MiB, 5 * MiB, true},
      {"a freed folder", 0, 800 * MiB, true},
      {"less than before", 9 * MiB, 2 * MiB, false},
      {"not watched (an I/O error)", std::nullopt, 800 * MiB, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    StoragePause pause;
    pause.fail(Instant{1h}, "full", row.at_failure);
    EXPECT_EQ(pause.watches_free_space(), row.at_failure.has_value());
    EXPECT_EQ(pause.room_came_back(row.now), row.room);
  }
  // An early try that still fails reads the space anew: the next early try
  // needs that much more again.
  StoragePause pause;
  pause.fail(Instant{1h}, "full", 0);
  ASSERT_TRUE(pause.room_came_back(2 * MiB));
  pause.fail(Instant{1h}, "full", 2 * MiB);
  EXPECT_FALSE(pause.room_came_back(2 * MiB));
  EXPECT_TRUE(pause.room_came_back(3 * MiB));
  EXPECT_TRUE(pause.succeed());
  EXPECT_FALSE(pause.watches_free_space());
  EXPECT_FALSE(pause.room_came_back(900 * MiB));
}

// The probe reads the folder's file system.
TEST(StoragePause, TheProbeReadsTheFileSystemOfTheIndex) {
  marl_testing::TempDir tmp;
  const auto free = free_space_probe_of(tmp.path())();
  ASSERT_TRUE(free.has_value());
  EXPECT_GT(*free, 0u);
  EXPECT_EQ(free_space_probe_of(tmp.path() / "missing")(), std::nullopt);
}

// Only a full disk is watched: the free space says nothing of an I/O error
// or of an index that cannot be written.
TEST(StoragePause, OnlyAFullDiskIsWatched) {
  for (const auto& [code, watched] :
       {std::pair{SQLITE_FULL, true}, {SQLITE_IOERR_WRITE, false}, {SQLITE_READONLY, false}}) {
    SCOPED_TRACE(code);
    IndexerHarness h(false);
    h.free_bytes->store(0);
    ASSERT_TRUE(pause_on_storage_failure(*h.ix, sqlite_error(code)));
    EXPECT_EQ(h.ix->storage.watches_free_space(), watched);
    h.free_bytes->store(std::int64_t{500} << 20);
    EXPECT_EQ(h.ix->storage_waits(h.clock->now()), !watched);
    h.clock->advance(kStoragePauseFirst);
    EXPECT_FALSE(h.ix->storage_waits(h.clock->now())) << "the back-off ran out";
  }
}

Reply ocr_done(std::uint32_t page, const std::string& text) {
  return worker::WorkerResponse{
      worker::response::OcrDone{{records::OcrPageOutput{page, text, {}}}}};
}

// The fault as it was: on a full disk the OCR pass read the same page again
// and again, because the failed store could not even count the try.
TEST(IndexingOnAFullDisk, TheMainLoopWaitsInsteadOfReadingThePageAgainAndResumesWithNothingLost) {
  marl_testing::FullDisk disk;  // before the harness opens the index
  IndexerHarness h(false);
  ScriptedServices scripted;
  scripted.layout_model = false;
  scripted.answer = [](const worker::WorkerRequest& r) {
    return ocr_done(std::get<worker::request::Ocr>(r).pages.at(0), "recognised words of the scan");
  };
  h.ix->passes = make_background_passes([&scripted](Indexer&) { return scripted.make(); });
  auto probe = std::make_shared<MainTaskProbe>();
  LogCapture log;
  std::jthread task = spawn_indexer_main_task(h.ix, MainTaskOptions{{}, probe});
  std::vector<IndexerEvent> seen;
  ASSERT_TRUE(h.wait_for_event<event::ScanFinished>(seen));

  // The main task runs its passes meanwhile. The file is stored with its
  // document facts in one transaction (a file still owing them would go to
  // the background worker, which this harness does not start), and the disk
  // fills before the writer is let go, so the page's OCR result is the first
  // write that finds it full.
  auto stored = h.writer->with([&](db::Connection& conn) {
    auto id = marl_testing::store_extracted(
        conn, paths::make_path_key((h.root / "scan.pdf").string()), 100, 1000,
        {records::ExtractedPage{1, "cover", false}, records::ExtractedPage{2, "", true}}, {}, 0, {},
        records::PdfInfo{});
    disk.fill();
    return id;
  });
  ASSERT_TRUE(stored) << stored.error().message;
  auto passes_go_by = [&](int n) {
    for (int i = 0; i < n; ++i) {
      const auto before = probe->snapshot().passes;
      h.ix->wake_up();
      ASSERT_TRUE(probe->wait_until([&](const auto& s) { return s.passes > before; }, 60s));
    }
  };
  passes_go_by(20);
  EXPECT_EQ(scripted.requests.size(), 1u) << "the page was read again while the disk was full";
  EXPECT_EQ(log.count_containing("indexing paused: the index cannot be written: "), 1u);
  EXPECT_EQ(h.int_value("SELECT attempts FROM ocr_queue"), 0);
  seen = h.drain();
  EXPECT_EQ(events_of<event::IndexingPaused>(seen),
            std::vector<event::IndexingPaused>{{"Indexing is paused because the disk is full."}});

  // Still full when the wait is over: one more try, then twice the wait.
  h.clock->advance(kStoragePauseFirst);
  passes_go_by(5);
  EXPECT_EQ(scripted.requests.size(), 2u);
  h.clock->advance(kStoragePauseFirst);
  passes_go_by(5);
  EXPECT_EQ(scripted.requests.size(), 2u);

  disk.make_room();
  h.clock->advance(kStoragePauseFirst);
  passes_go_by(5);
  EXPECT_EQ(scripted.requests.size(), 3u);
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM ocr_queue"), 0);
  EXPECT_EQ(h.strings("SELECT source FROM pages_meta WHERE page_num = 2"),
            std::vector<std::string>{"ocr"});
  EXPECT_EQ(events_of<event::IndexingResumed>(h.drain()).size(), 1u);
  EXPECT_EQ(log.count_containing("indexing paused"), 1u);
  EXPECT_EQ(h.ix->storage.message(), std::nullopt);
  h.ix->request_stop();
}

// The fault as it was: room made on the disk was used only at the next step
// of the back-off (up to five minutes later); now at the next idle tick.
TEST(IndexingOnAFullDisk, RoomMadeIsUsedAtTheNextTickNotAtTheNextStepOfTheWait) {
  marl_testing::FullDisk disk;  // before the harness opens the index
  IndexerHarness h(false);
  ScriptedServices scripted;
  scripted.layout_model = false;
  scripted.answer = [](const worker::WorkerRequest& r) {
    return ocr_done(std::get<worker::request::Ocr>(r).pages.at(0), "recognised words of the scan");
  };
  h.ix->passes = make_background_passes([&scripted](Indexer&) { return scripted.make(); });
  auto probe = std::make_shared<MainTaskProbe>();
  std::jthread task = spawn_indexer_main_task(h.ix, MainTaskOptions{{}, probe});
  std::vector<IndexerEvent> seen;
  ASSERT_TRUE(h.wait_for_event<event::ScanFinished>(seen));
  // As in the test above: the page's OCR result is the first write that
  // finds the disk full.
  auto stored = h.writer->with([&](db::Connection& conn) {
    auto id = marl_testing::store_extracted(
        conn, paths::make_path_key((h.root / "scan.pdf").string()), 100, 1000,
        {records::ExtractedPage{1, "cover", false}, records::ExtractedPage{2, "", true}}, {}, 0, {},
        records::PdfInfo{});
    disk.fill();
    h.free_bytes->store(0);
    return id;
  });
  ASSERT_TRUE(stored) << stored.error().message;
  auto passes_go_by = [&](int n) {
    for (int i = 0; i < n; ++i) {
      const auto before = probe->snapshot().passes;
      h.ix->wake_up();
      ASSERT_TRUE(probe->wait_until([&](const auto& s) { return s.passes > before; }, 60s));
    }
  };
  passes_go_by(10);
  ASSERT_EQ(scripted.requests.size(), 1u);
  ASSERT_TRUE(h.ix->storage.message().has_value());

  // Room is made a second into the wait: the next ticks use it.
  h.clock->advance(1s);
  passes_go_by(5);
  EXPECT_EQ(scripted.requests.size(), 1u) << "nothing was freed yet";
  disk.make_room();
  h.free_bytes->store(std::int64_t{200} << 20);
  passes_go_by(5);
  EXPECT_EQ(scripted.requests.size(), 2u) << "the room was not used before the wait ran out";
  EXPECT_EQ(h.strings("SELECT source FROM pages_meta WHERE page_num = 2"),
            std::vector<std::string>{"ocr"});
  EXPECT_EQ(h.ix->storage.message(), std::nullopt);
  EXPECT_EQ(events_of<event::IndexingResumed>(h.drain()).size(), 1u);
  h.ix->request_stop();
}

// A path that settles during the pause cannot be taken until the pause's
// wait runs out; it must not end every wait at once meanwhile.
TEST(IndexingOnAFullDisk, ASettledWatcherPathDoesNotSpinTheMainLoopDuringThePause) {
  marl_testing::FullDisk disk;
  IndexerHarness h(false);
  ScriptedServices scripted;
  scripted.layout_model = false;
  scripted.answer = [](const worker::WorkerRequest& r) {
    return ocr_done(std::get<worker::request::Ocr>(r).pages.at(0), "recognised words of the scan");
  };
  h.ix->passes = make_background_passes([&scripted](Indexer&) { return scripted.make(); });
  auto probe = std::make_shared<MainTaskProbe>();
  std::jthread task = spawn_indexer_main_task(h.ix, MainTaskOptions{{}, probe});
  std::vector<IndexerEvent> seen;
  ASSERT_TRUE(h.wait_for_event<event::ScanFinished>(seen));
  ASSERT_TRUE(probe->wait_until([](const auto& s) { return s.watcher_running; }, 60s));
  auto stored = h.writer->with([&](db::Connection& conn) {
    auto id = marl_testing::store_extracted(
        conn, paths::make_path_key((h.root / "scan.pdf").string()), 100, 1000,
        {records::ExtractedPage{1, "cover", false}, records::ExtractedPage{2, "", true}}, {}, 0, {},
        records::PdfInfo{});
    disk.fill();
    h.free_bytes->store(0);
    return id;
  });
  ASSERT_TRUE(stored) << stored.error().message;
  h.ix->wake_up();
  ASSERT_TRUE(h.wait_for_event<event::IndexingPaused>(seen));

  const fs::path saved = testing::write_doc(h.root / "saved.pdf", "saved");
  const std::string key = paths::make_path_key(saved).key;
  ASSERT_TRUE(probe->wait_until(
      [&](const auto& s) { return std::ranges::count(s.pending_keys, key) == 1; }, 60s));
  h.clock->advance(kSettleDelay);  // settled, and the pause still waits
  ASSERT_TRUE(h.ix->storage.waiting(h.clock->now()));
  const auto before = probe->snapshot();
  std::this_thread::sleep_for(1s);
  const auto after = probe->snapshot();
  // A tick is 250 ms: a handful of passes, not thousands.
  EXPECT_LE(after.passes - before.passes, 12u);
  EXPECT_LE(after.recycles, 1u);
  EXPECT_EQ(after.pending_keys, std::vector<std::string>{key}) << "the path is still owed";
  EXPECT_EQ(scripted.requests.size(), 1u);
  h.ix->request_stop();
}

std::vector<std::string> prose(int pages) {
  std::vector<std::string> out;
  for (int i = 0; i < pages; ++i) {
    out.push_back(
        "Section " + std::string(1, static_cast<char>('a' + i)) +
        " of the report. The measured supply current of the regulator stays below the rated "
        "limit across the whole temperature range, as the figure on this page shows.");
  }
  return out;
}

struct PassRow {
  const char* name;
  std::function<void(IndexerHarness&, ScriptedServices&)> prepare;
  std::function<bool(Indexer&, PassServices&)> pass;
  const char* waiting;  // SQL counting what is still owed afterwards
  std::int64_t owed;
};

// Each background pass ends its cycle at the failed write, records nothing
// else (no try counted, no page marked done) and leaves its work owed.
TEST(IndexingOnAFullDisk, EveryPassStopsAtTheFailedWriteAndLeavesItsWorkOwed) {
  const PassRow rows[] = {
      {"OCR",
       [](IndexerHarness& h, ScriptedServices& s) {
         add_file(h, "/docs/scan.pdf", {"cover", ""}, {2});
         s.answer = [](const worker::WorkerRequest&) { return ocr_done(2, "recognised words"); };
       },
       ocr_queue_pass, "SELECT COUNT(*) FROM ocr_queue WHERE attempts = 0", 1},
      {"figures",
       [](IndexerHarness& h, ScriptedServices& s) {
         add_file(h, "/docs/report.pdf", prose(3));
         s.answer = [](const worker::WorkerRequest&) {
           return worker::WorkerResponse{worker::response::Figures{}};
         };
       },
       figure_pass, "SELECT COUNT(*) FROM pages_meta WHERE layout_done = 0", 3},
      {"embeddings",
       [](IndexerHarness& h, ScriptedServices& s) {
         testing::install_profile(h.ix->models_dir, embed::EmbeddingProfile::English);
         add_file(h, "/docs/report.pdf", prose(2));
         s.answer = [](const worker::WorkerRequest& r) { return testing::vectors_for(r); };
       },
       embedding_pass,
       "SELECT COUNT(*) FROM pages_meta WHERE rowid NOT IN (SELECT page_rowid FROM "
       "page_embeddings)",
       2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    marl_testing::FullDisk disk;
    IndexerHarness h(false);
    ScriptedServices scripted;
    row.prepare(h, scripted);
    auto services = scripted.make();
    LogCapture log;
    disk.fill();
    EXPECT_TRUE(row.pass(*h.ix, services)) << "the cycle must end here";
    EXPECT_EQ(scripted.requests.size(), 1u);
    EXPECT_TRUE(h.ix->storage.waiting(h.clock->now()));
    EXPECT_EQ(log.count_containing("indexing paused: the index cannot be written: "), 1u);
    EXPECT_EQ(log.lines().size(), 1u) << ::testing::PrintToString(log.lines());
    disk.make_room();
    EXPECT_EQ(h.int_value(row.waiting), row.owed);
  }
}

TEST(IndexingOnAFullDisk,
     ExtractionStopsAtTheFirstFileThatCannotBeStoredAndTheNextScanTakesThemAll) {
  marl_testing::FullDisk disk;
  IndexerHarness h;  // with the real worker
  std::vector<FoundFile> files;
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
    const fs::path p = testing::write_doc(h.root / name, name);
    files.push_back(FoundFile{paths::make_path_key(p), 100, fs::file_size(p), 0});
  }
  LogCapture log;
  disk.fill();
  EXPECT_FALSE(index_file_batch(files, *h.ix));
  const auto events = h.drain();
  EXPECT_EQ(events_of<event::TextStageFile>(events).size(), 1u)
      << "the batch went on after the failed store";
  EXPECT_EQ(events_of<event::IndexingPaused>(events).size(), 1u);
  EXPECT_EQ(h.ix->unstored_files.count(), 1u);
  EXPECT_TRUE(h.ix->rescan_requested());
  EXPECT_EQ(log.count_containing("indexing paused"), 1u);

  disk.make_room();
  EXPECT_TRUE(index_file_batch(files, *h.ix));
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM files WHERE status = 'indexed'"), 3);
  EXPECT_EQ(events_of<event::IndexingResumed>(h.drain()).size(), 1u);
}

}  // namespace
}  // namespace marl_core::indexer
