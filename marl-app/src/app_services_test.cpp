// The engine stack with a real index file and the real `marlpdf --worker`
// processes: built, used by the indexer's main loop and a read-only
// connection, and shut down leaving no thread, worker process or open
// connection behind; a start that fails part way leaves nothing running.

#include "app_services.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include "indexer/pass_cycles.h"
#include "testing/damaged_file.h"
#include "testing/indexed_library.h"
#include "testing/ocr_resources.h"
#include "testing/pdf_fixtures.h"
#include "testing/scan_fixtures.h"
#include "testing/read_only_file.h"
#include "testing/temp_dir.h"
#include "worker/child_process.h"

namespace marlpdf {
namespace {

namespace fs = std::filesystem;
namespace db = marl_core::db;
namespace idx = marl_core::indexer;
using namespace std::chrono_literals;

const fs::path kWorkerExe = MARL_BINARY_DIR "/marlpdf";

// Child processes of this process, exited but unreaped ones included.
std::set<pid_t> child_processes() {
  std::set<pid_t> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == ::getpid()) out.insert(std::stoi(name));
  }
  return out;
}

std::size_t thread_count() {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// Waits until `holds` is true; the limit only ends a test that fails.
bool eventually(const std::function<bool()>& holds) {
  const auto limit = std::chrono::steady_clock::now() + 60s;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= limit) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Nothing the services started is left: no worker process (reaped ones
// included), no thread beyond those that ran before, and the read-write
// connection closed (SQLite removes the WAL file when the last connection
// closes).
void expect_nothing_left(std::size_t threads_before, const fs::path& db_path) {
  EXPECT_TRUE(eventually([] { return child_processes().empty(); }));
  EXPECT_TRUE(eventually([&] { return thread_count() == threads_before; }))
      << thread_count() << " threads, " << threads_before << " before";
  EXPECT_FALSE(fs::exists(db_path.string() + "-wal"));
}

AppServicesConfig config_in(const marl_testing::TempDir& tmp) {
  AppServicesConfig config;
  config.db_path = tmp / "data" / "index_v2.db";
  config.models_dir = tmp / "data" / "models";
  config.settings.roots = {tmp / "docs"};
  config.worker_exe = kWorkerExe;
  return config;
}

std::int64_t count_indexed(db::Connection& conn) {
  auto stmt = conn.prepare("SELECT COUNT(*) FROM files WHERE status = 'indexed'");
  if (!stmt || !stmt->step().value_or(false)) return -1;
  return stmt->int64(0).value_or(-1);
}

class AppServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("MARLPDF_RESOURCE_DIR", MARL_BINARY_DIR, 1);
    ASSERT_TRUE(eventually([] { return child_processes().empty(); }));
    threads_before_ = thread_count();
  }

  marl_testing::TempDir tmp_;
  std::size_t threads_before_ = 0;
};

// The bytes a writer may still use on the file system that holds `path`.
std::uint64_t available_bytes(const fs::path& path) {
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

std::uint64_t distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

// An index that is a link to a file on another disk fills that disk: the
// indexer's pause watches the free space there, where room made ends it,
// not the data folder's.
TEST_F(AppServicesTest, AFullDiskIsWatchedWhereTheIndexFileLives) {
  const fs::path other_disk = "/dev/shm";
  if (!fs::is_directory(other_disk)) GTEST_SKIP() << "no " << other_disk;
  marl_testing::TempDir elsewhere(other_disk);
  fs::create_directories(tmp_ / "data");
  const std::uint64_t data_folder = available_bytes(tmp_ / "data");
  const std::uint64_t index_disk = available_bytes(elsewhere.path());
  if (distance(data_folder, index_disk) < (std::uint64_t{1} << 30))
    GTEST_SKIP() << "the two file systems have about the same room";

  AppServicesConfig config = config_in(tmp_);
  const fs::path real_index = elsewhere / "index_v2.db";
  fs::create_symlink(real_index, config.db_path);
  auto started = AppServices::start(std::move(config));
  ASSERT_TRUE(started) << started.error().message;
  ASSERT_TRUE(fs::exists(real_index));
  const auto probed = (*started)->indexer().free_space();
  ASSERT_TRUE(probed.has_value());
  EXPECT_LT(distance(*probed, available_bytes(elsewhere.path())), std::uint64_t{256} << 20)
      << "probed " << *probed << ", the index's disk " << index_disk << ", the data folder's "
      << data_folder;
}

TEST_F(AppServicesTest, RunsTheIndexerAndShutsDownInReverseOrder) {
  fs::create_directories(tmp_ / "docs");
  marl_testing::DocSpec doc;
  doc.pages.push_back(marl_testing::text_page({"orderly shutdown marker"}));
  marl_testing::write_pdf(tmp_ / "docs" / "a.pdf", doc);
  AppServicesConfig config = config_in(tmp_);
  config.open_readers = true;
  const fs::path db_path = config.db_path;

  auto started = AppServices::start(std::move(config));
  ASSERT_TRUE(started) << started.error().message;
  AppServices& services = **started;
  EXPECT_EQ(child_processes().size(), 2u) << "the interactive and the background worker";

  // The main loop's first pass scans the roots; what it commits is seen
  // through a read-only connection.
  auto events = services.event_channel();
  services.start_main_task();
  EXPECT_TRUE(services.main_task_running());
  const auto scanned = [&] {
    const auto limit = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < limit) {
      auto ev = events->receive_for(100ms);
      if (ev && std::holds_alternative<idx::event::ScanFinished>(*ev)) return true;
    }
    return false;
  };
  ASSERT_TRUE(scanned());
  EXPECT_EQ(services.search_db().with(count_indexed), 1);
  EXPECT_EQ(services.lookup_db().with(count_indexed), 1);

  // Stopped and started again, the loop scans again and sees a new file.
  // What the first run sent after its first scan is dropped (a scan that
  // ran before its watches were in place is followed by one more), so the
  // scan waited for is the second run's.
  EXPECT_TRUE(services.stop_main_task());
  EXPECT_FALSE(services.main_task_running());
  events->drain();
  marl_testing::write_pdf(tmp_ / "docs" / "b.pdf", doc);
  services.start_main_task();
  ASSERT_TRUE(scanned());
  EXPECT_EQ(services.writer().with(count_indexed), 2);

  // A thread waiting on the event channel wakes when the services go.
  std::jthread receiver([events] {
    while (events->receive()) {
    }
  });
  started->reset();
  receiver.join();
  expect_nothing_left(threads_before_, db_path);
}

// The loop clears the stop flags when it begins, so a stop asked for before
// its first step would be lost: the stop asks again until the loop is out.
// A stop may also end the background worker between requests; the next
// start's extraction still finds a live worker.
TEST_F(AppServicesTest, AStopRightAfterTheStartEndsTheLoopAndTheWorkersStillServe) {
  fs::create_directories(tmp_ / "docs");
  AppServicesConfig config = config_in(tmp_);
  const fs::path db_path = config.db_path;
  auto started = AppServices::start(std::move(config));
  ASSERT_TRUE(started) << started.error().message;
  AppServices& services = **started;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    services.start_main_task();
    EXPECT_TRUE(services.stop_main_task());
    EXPECT_FALSE(services.main_task_running());
  }

  marl_testing::DocSpec doc;
  doc.pages.push_back(marl_testing::text_page({"orderly shutdown marker"}));
  marl_testing::write_pdf(tmp_ / "docs" / "a.pdf", doc);
  services.start_main_task();
  EXPECT_TRUE(eventually([&] { return services.writer().with(count_indexed) == 1; }));
  EXPECT_TRUE(services.stop_main_task());
  started->reset();
  expect_nothing_left(threads_before_, db_path);
}

// Starts the main loop, stops it as soon as it sends an event of kind
// `Event` and returns whether that came (the limit only ends a test that
// fails).
template <typename Event>
bool stop_at_event(AppServices& services, idx::EventChannel& events) {
  events.drain();
  services.start_main_task();
  bool seen = false;
  const auto limit = std::chrono::steady_clock::now() + 120s;
  while (!seen && std::chrono::steady_clock::now() < limit) {
    auto ev = events.receive_for(100ms);
    seen = ev && std::holds_alternative<Event>(*ev);
  }
  EXPECT_TRUE(services.stop_main_task());
  return seen;
}

// A stop ends the OCR request in flight by killing the background worker.
// That is no failure of the page: after three such quits during the same
// page its queue row is still there, with no try spent.
TEST_F(AppServicesTest, QuittingDuringAnOcrRequestSpendsNoTryOfThePage) {
  marl_testing::use_ocr_resources();
  if (marl_testing::ocr_resource_dir().empty()) GTEST_SKIP() << "no OCR resources in this build";
  fs::create_directories(tmp_ / "docs");
  fs::create_directories(tmp_ / "scan");
  const auto scan = marl_testing::make_scanned_pdf(tmp_ / "scan");
  fs::copy_file(scan.scanned_pdf, tmp_ / "docs" / "scan.pdf");
  AppServicesConfig config = config_in(tmp_);
  config.indexer_options.passes = idx::make_background_passes();
  auto started = AppServices::start(std::move(config));
  ASSERT_TRUE(started) << started.error().message;
  AppServices& services = **started;
  auto events = services.event_channel();
  const auto attempts = [&] {
    return services.writer().with([](db::Connection& conn) {
      auto stmt = conn.prepare("SELECT COUNT(*), COALESCE(SUM(attempts), 0) FROM ocr_queue");
      if (!stmt || !stmt->step().value_or(false)) return std::pair<std::int64_t, std::int64_t>{-1, -1};
      return std::pair{stmt->int64(0).value_or(-1), stmt->int64(1).value_or(-1)};
    });
  };
  int quits_in_a_request = 0;
  for (int round = 0; round < 12 && quits_in_a_request < 3; ++round) {
    SCOPED_TRACE(round);
    const pid_t before = services.workers().background->child_pid();
    // The pass reports the page just before it sends the request.
    ASSERT_TRUE(stop_at_event<idx::event::OcrProgress>(services, *events));
    // Counted only when the stop really ended the request (the worker was
    // replaced); a page read before the stop took effect leaves the queue.
    if (services.workers().background->child_pid() != before) ++quits_in_a_request;
    const auto [rows, tries] = attempts();
    EXPECT_GT(rows, 0);
    EXPECT_EQ(tries, 0) << "a quit counted as a failed try";
  }
  EXPECT_GE(quits_in_a_request, 3);
}

// The same for an extraction: a file whose request a quit ended is no
// failed file. It is not recorded as an error (which would stay until the
// file changes); the next start extracts it.
TEST_F(AppServicesTest, QuittingDuringAnExtractionRecordsNoFailure) {
  fs::create_directories(tmp_ / "docs");
  marl_testing::DocSpec doc;
  std::vector<std::string> lines;
  for (int l = 0; l < 40; ++l) lines.push_back("line " + std::to_string(l) + " of a page of a long manual");
  for (int i = 0; i < 3000; ++i) {
    lines[0] = "page " + std::to_string(i);
    doc.pages.push_back(marl_testing::text_page(lines, 9));
  }
  marl_testing::write_pdf(tmp_ / "docs" / "long.pdf", doc);
  AppServicesConfig config = config_in(tmp_);
  auto started = AppServices::start(std::move(config));
  ASSERT_TRUE(started) << started.error().message;
  AppServices& services = **started;
  auto events = services.event_channel();
  const auto failed_rows = [&] {
    return services.writer().with([](db::Connection& conn) {
      auto stmt = conn.prepare("SELECT COUNT(*) FROM files WHERE status = 'error' OR fail_count > 0");
      if (!stmt || !stmt->step().value_or(false)) return std::int64_t{-1};
      return stmt->int64(0).value_or(-1);
    });
  };
  // Short pages of text are also queued for OCR: the file is partly read.
  const auto extracted = [&] {
    return services.writer().with([](db::Connection& conn) {
      auto stmt = conn.prepare("SELECT COUNT(*) FROM files WHERE status IN ('indexed', 'partial_ocr')");
      if (!stmt || !stmt->step().value_or(false)) return std::int64_t{-1};
      return stmt->int64(0).value_or(-1);
    });
  };
  int quits_in_a_request = 0;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const pid_t before = services.workers().background->child_pid();
    // The batch is announced just before its first request.
    ASSERT_TRUE(stop_at_event<idx::event::TextStageStarted>(services, *events));
    EXPECT_EQ(failed_rows(), 0) << "a quit counted as a failed extraction";
    // Read whole before the stop took effect: nothing more to quit during.
    if (services.workers().background->child_pid() == before || extracted() != 0) break;
    ++quits_in_a_request;
  }
  services.start_main_task();
  EXPECT_TRUE(eventually([&] { return extracted() == 1; }));
  EXPECT_EQ(failed_rows(), 0);
  EXPECT_TRUE(services.stop_main_task());
  // A machine fast enough to read the whole file before the stop's first
  // poll leaves nothing to check.
  if (quits_in_a_request == 0) GTEST_SKIP() << "the file was read before every stop";
}

TEST_F(AppServicesTest, AFailedStartLeavesNothingRunning) {
  const db::DbError refused{db::DbErrorKind::Sqlite, SQLITE_CANTOPEN, "second reader refused"};
  const struct {
    const char* name;
    std::function<void(AppServicesConfig&, const fs::path& tmp)> arrange;
    const char* message;  // the error's message; empty: any
  } rows[] = {
      {"the index cannot be opened",
       [](AppServicesConfig& c, const fs::path& tmp) {
         marl_testing::write_file_bytes(tmp / "blocker", "a file where a folder belongs");
         c.db_path = tmp / "blocker" / "index_v2.db";
       },
       ""},
      {"a worker cannot be started",
       [](AppServicesConfig& c, const fs::path& tmp) { c.worker_exe = tmp / "no-such-program"; },
       ""},
      {"the second read-only connection fails after the workers started",
       [&refused](AppServicesConfig& c, const fs::path&) {
         c.open_readers = true;
         c.open_reader = [&refused,
                          calls = 0](const fs::path& path) mutable -> db::DbResult<db::Connection> {
           if (++calls == 1) return db::open_index_db_read_only(path);
           // The workers are running at this point.
           EXPECT_EQ(child_processes().size(), 2u);
           return std::unexpected(refused);
         };
       },
       "second reader refused"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    marl_testing::TempDir tmp;
    AppServicesConfig config = config_in(tmp);
    row.arrange(config, tmp.path());
    const fs::path db_path = config.db_path;
    auto started = AppServices::start(std::move(config));
    ASSERT_FALSE(started);
    EXPECT_FALSE(started.error().message.empty());
    if (*row.message) {
      EXPECT_EQ(started.error().message, row.message);
    }
    expect_nothing_left(threads_before_, db_path);
  }
}

// What each connection reads of the index, or the error it meets.
struct Reads {
  db::DbResult<std::int64_t> files;
  db::DbResult<std::int64_t> pages;
};

db::DbResult<std::int64_t> single_value(db::Connection& conn, const char* sql) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  return db::single_int64(*stmt);
}

Reads read_index(db::Connection& conn) {
  return {single_value(conn, "SELECT COUNT(*) FROM files"),
          single_value(conn, "SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH 'voltage OR "
                             "photonic OR quarterly'")};
}

bool damage_met(const Reads& r) {
  const auto damaged = [](const db::DbResult<std::int64_t>& v) {
    return !v && (v.error().primary_code() == SQLITE_CORRUPT ||
                  v.error().primary_code() == SQLITE_NOTADB);
  };
  return damaged(r.files) || damaged(r.pages);
}

int count_moved_aside(const fs::path& folder) {
  int copies = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("index_v2.db.corrupt-") && !name.ends_with("-wal") &&
        !name.ends_with("-shm"))
      ++copies;
  }
  return copies;
}

// The services with both readers on the index of the three-PDF library,
// twelve of whose pages were then written over; none when they do not start
// (a failure of the test: damage inside the file passes the open).
std::unique_ptr<AppServices> start_on_damaged_index(const marl_testing::TempDir& tmp) {
  AppServicesConfig config = config_in(tmp);
  config.open_readers = true;
  EXPECT_EQ(marl_testing::build_index(tmp / "docs", config.db_path,
                                      marl_testing::three_pdf_library()),
            3);
  marl_testing::overwrite_pages(config.db_path, 4, 12);
  auto started = AppServices::start(std::move(config));
  EXPECT_TRUE(started) << started.error().message;
  return started ? std::move(*started) : nullptr;
}

// Pages written over in the middle of the index: the file still opens, and
// the first statement that meets the damage, on whichever connection, tells
// the services once. Replacing the index moves the damaged file aside and
// reopens every connection on a fresh one (a reader keeps its progress
// handler); damage met after that is told again.
TEST_F(AppServicesTest, ADamagedIndexIsToldOnceAndReplacedWithEveryConnectionReopened) {
  const fs::path db_path = config_in(tmp_).db_path;
  auto started = start_on_damaged_index(tmp_);
  ASSERT_TRUE(started);
  AppServices& services = *started;
  std::atomic<int> told{0};
  services.on_index_damaged([&] { ++told; });
  int progress_calls = 0;
  services.search_db().set_progress_handler(
      1, [](void* calls) { return ++*static_cast<int*>(calls), 0; }, &progress_calls);

  const Reads by_writer = services.writer().with(read_index);
  const Reads by_search = services.search_db().with(read_index);
  const Reads by_lookup = services.lookup_db().with(read_index);
  ASSERT_TRUE(damage_met(by_writer) || damage_met(by_search) || damage_met(by_lookup))
      << (by_search.files ? "" : by_search.files.error().message);
  EXPECT_EQ(told.load(), 1) << "one damage, told once";

  ASSERT_TRUE(services.replace_damaged_index());
  EXPECT_EQ(count_moved_aside(db_path.parent_path()), 1);
  for (IndexDbReader* reader :
       {&services.search_db(), &services.lookup_db(), &services.chunk_db()}) {
    const Reads fresh = reader->with(read_index);
    ASSERT_TRUE(fresh.files) << fresh.files.error().message;
    EXPECT_EQ(*fresh.files, 0);
    ASSERT_TRUE(fresh.pages) << fresh.pages.error().message;
    EXPECT_EQ(*fresh.pages, 0);
  }
  EXPECT_EQ(services.writer().with([](db::Connection& conn) { return db::read_user_version(conn); }),
            db::kSchemaVersion);
  progress_calls = 0;
  (void)services.search_db().with(read_index);
  EXPECT_GT(progress_calls, 0) << "the search connection keeps its progress handler";
  EXPECT_EQ(told.load(), 1);

  // The new index is written to, then damaged in turn: told again.
  services.start_main_task();
  ASSERT_TRUE(eventually([&] { return services.search_db().with(count_indexed) == 3; }));
  EXPECT_TRUE(services.stop_main_task());
  ASSERT_TRUE(services.writer().with([](db::Connection& conn) {
    return conn.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
  }));
  marl_testing::overwrite_pages(db_path, 4, 12);
  ASSERT_TRUE(eventually([&] {
    (void)services.lookup_db().with(read_index);
    (void)services.search_db().with(read_index);
    return told.load() == 2;
  }));
  EXPECT_EQ(told.load(), 2);
}

// The damaged file cannot be moved aside: nothing changes, and the error
// says why; once it can, the index is replaced.
TEST_F(AppServicesTest, ADamagedIndexThatCannotBeMovedStaysAsItIs) {
  const fs::path db_path = config_in(tmp_).db_path;
  auto started = start_on_damaged_index(tmp_);
  ASSERT_TRUE(started);
  AppServices& services = *started;
  {
    marl_testing::ReadOnlyFile locked(db_path.parent_path() / "index_v2.db");
    ASSERT_TRUE(locked.ok());
    auto replaced = services.replace_damaged_index();
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().kind, db::DbErrorKind::MoveAside) << replaced.error().message;
    EXPECT_EQ(count_moved_aside(db_path.parent_path()), 0);
    EXPECT_TRUE(fs::exists(db_path)) << "the index stays where it is";
  }
  ASSERT_TRUE(services.replace_damaged_index());
  EXPECT_EQ(count_moved_aside(db_path.parent_path()), 1);
  EXPECT_EQ(services.search_db().with(count_indexed), 0);
}

// The application's workers come from start_worker_pool with no program
// named: a program replaced on disk while it runs (a package update, a new
// build) keeps starting workers of its own build, whose replies it reads.
TEST(StartWorkerPool, AWorkerStartedAfterTheProgramFileWasReplacedIsOfTheRunningBuild) {
  marl_testing::TempDir tmp;
  const fs::path program = tmp / "app" / "marlpdf";
  fs::create_directories(program.parent_path());
  fs::copy_file(MARL_OWN_BUILD_APP, program);
  auto parent = marl_core::worker::spawn_piped_child(
      program, {program.string()}, marl_core::worker::environment_with("X", "1"));
  ASSERT_TRUE(parent.has_value()) << parent.error().message;
  auto read_line = [&] {
    std::string line;
    char c;
    while (::read(parent->stdout_read.get(), &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
  };
  auto recycle_and_ask = [&] {
    EXPECT_EQ(::write(parent->stdin_write.get(), "\n", 1), 1);
    return read_line();
  };
  ASSERT_EQ(read_line(), "ready");
  EXPECT_EQ(recycle_and_ask(), "answered");

  // Replaced as installers do: the new file is renamed over the old path.
  const fs::path next = tmp / "app" / "marlpdf.new";
  fs::copy_file(MARL_EXIT_AT_ONCE_WORKER, next);
  fs::rename(next, program);
  EXPECT_EQ(recycle_and_ask(), "answered");
  EXPECT_EQ(recycle_and_ask(), "answered");

  parent->stdin_write.reset();  // the program ends at the end of its input
  const int status = parent->process.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace marlpdf
