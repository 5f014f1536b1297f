/*
 * Exercises opening, recovering and releasing the index database on real files in temporary
 * folders. Most tests prepare a file or folder in a certain state, open it through the public
 * functions and then look at both the result and what is left on disk, because recovery must not
 * lose bytes that were there before. Some call the single-attempt open or the move-aside step
 * directly to observe one stage alone. Tests that need root, a second account or an unprivileged
 * user skip the part they cannot run.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <random>
#include <set>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "db/db_test_support.h"
#include "db/index_db.h"
#include "runtime/logging.h"
#include "testing/full_disk.h"
#include "testing/mapped_memory.h"
#include "paths/path_key.h"
#include "testing/other_user.h"
#include "testing/test_account.h"
#include "testing/temp_dir.h"

namespace marl_core::db {
namespace {

namespace fs = std::filesystem;
using marl_testing::mapped_resident_bytes;
using testing::must;

std::int64_t count_rows(Connection& conn, const std::string& sql) {
  auto stmt = must(conn.prepare(sql));
  return must(single_int64(stmt));
}

// Opening the stream truncates the file, so earlier content is replaced, and the data is flushed
// when the stream goes out of scope.
void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sorting puts the database's own copy first, because its name is a prefix of the names of its
// -wal and -shm copies. Callers rely on that when they take the first entry.
std::vector<std::string> corrupt_copies(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.find(".corrupt-") != std::string::npos) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A valid index with some content, closed cleanly (no WAL left).
void make_index_with_rows(const fs::path& p, int files) {
  auto db = must(open_index_db(p));
  for (int i = 0; i < files; ++i) {
    // The 400 padding characters are stored in both the key and the display path, so a few hundred
    // rows are enough to spread the file over many pages.
    must(db.connection.execute(
        "INSERT INTO files(path_key, display_path, file_name, mtime_secs, size_bytes, status) "
        "VALUES (?1, ?1, 'x.pdf', 1, 1, 'indexed')",
        "/f" + std::to_string(i) + std::string(400, 'p')));
  }
}

TEST(OpenIndexTest, MissingFolderAndFileGetTheFullSchemaAtVersion5) {
  marl_testing::TempDir dir;
  const fs::path p = dir / "a" / "b" / "index_v2.db";
  auto db = must(open_index_db(p));
  EXPECT_EQ(db.path, p);
  EXPECT_TRUE(fs::exists(p));
  EXPECT_EQ(must(read_user_version(db.connection)), 5);
  EXPECT_TRUE(must(index_table_exists(db.connection, "pages_fts")));
  // WAL mode is stored in the file, whereas the settings checked after it belong to the connection
  // and have to be set at every open.
  auto mode = must(db.connection.prepare("PRAGMA journal_mode"));
  ASSERT_TRUE(must(mode.step()));
  EXPECT_EQ(mode.text_view(0), "wal");
  EXPECT_EQ(count_rows(db.connection, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(count_rows(db.connection, "PRAGMA synchronous"), 1);  // NORMAL
  EXPECT_EQ(count_rows(db.connection, "PRAGMA busy_timeout"), 5000);
  EXPECT_EQ(count_rows(db.connection, "PRAGMA journal_size_limit"), 67108864);
}

// The index holds the text of every indexed PDF: it and its companions are
// the user's alone, also when an earlier run left the database open to all.
TEST(OpenIndexTest, TheDatabaseAndItsCompanionsAreTheUsersAlone) {
  const auto private_file = fs::perms::owner_read | fs::perms::owner_write;
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "left 0644 by an earlier run" : "new");
    marl_testing::TempDir dir;
    const fs::path p = dir / "index_v2.db";
    if (existing) {
      { auto first = must(open_index_db(p)); }
      fs::permissions(p, private_file | fs::perms::group_read | fs::perms::others_read);
    }
    // The connection stays open through the checks: closing the last one would remove the -wal and
    // -shm files whose modes are read below.
    auto db = must(open_index_db(p));
    must(db.connection.execute_batch("CREATE TABLE IF NOT EXISTS t(x); INSERT INTO t VALUES (1);"));
    for (const char* suffix : {"", "-wal", "-shm"}) {
      const fs::path file = dir / (std::string("index_v2.db") + suffix);
      ASSERT_TRUE(fs::exists(file)) << suffix;
      EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, private_file) << suffix;
    }
  }
}

// The index is opened only where no other account can steer it: not in a
// folder others may write, not through a folder of theirs, and not when the
// file or a companion in a shared sticky folder is theirs. Nothing is made
// there, and the reason names the folder or file.
TEST(OpenIndexTest, WhatAnotherAccountCouldSteerIsNotOpened) {
  // Giving a file to another account takes privileges, so without them the cases cannot be set up.
  if (!marl_testing::can_act_as_other_user()) GTEST_SKIP() << "needs root to give a file away";
  struct Row {
    const char* name;
    mode_t folder_mode;
    bool folder_of_other;
    const char* planted;  // a file of the other account's beside the index, or none
    const char* said;
  };
  const Row rows[] = {
      {"a folder open to all", 0777, false, nullptr, "chmod o-w"},
      {"a folder of another account", 0755, true, nullptr, "belongs to another user"},
      {"another account's index in a sticky folder", 01777, false, "index_v2.db",
       "belongs to another user"},
      {"another account's write-ahead log in a sticky folder", 01777, false, "index_v2.db-wal",
       "belongs to another user"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    marl_testing::TempDir dir;
    const fs::path folder = dir / "data";
    fs::create_directory(folder);
    // Sets the mode explicitly, since the one from creating the folder is narrowed by the
    // process's umask.
    ASSERT_EQ(::chmod(folder.c_str(), row.folder_mode), 0);
    if (row.folder_of_other)
      ASSERT_EQ(::chown(folder.c_str(), marl_testing::kNobody, marl_testing::kNobody), 0);
    if (row.planted) {
      marl_testing::write_file_bytes(folder / row.planted, "");
      ASSERT_EQ(::chown((folder / row.planted).c_str(), marl_testing::kNobody,
                        marl_testing::kNobody),
                0);
    }
    auto db = open_index_db(folder / "index_v2.db");
    ASSERT_FALSE(db);
    // The trust check runs before the step that creates the database file, which is why a refused
    // folder is still empty afterwards.
    EXPECT_EQ(db.error().kind, DbErrorKind::Refused);
    EXPECT_THAT(db.error().message, ::testing::HasSubstr(row.said));
    // The rows with a planted file are left out, as their folder holds that file from the start.
    if (!row.planted) EXPECT_TRUE(fs::is_empty(folder)) << "nothing was made";
    // The read-only open makes the same ownership checks but creates no folder.
    EXPECT_FALSE(open_index_db_read_only(folder / "index_v2.db"));
  }
}

// An index or companion that a run with sudo left to root in the user's
// data folder: the open says whose it is and the command that gives it
// back, not SQLite's "unable to open database file".
TEST(OpenIndexTest, AnIndexLeftToRootIsAdvisedBackToTheUser) {
  marl_testing::OtherUserDir tmp;
  if (auto why = tmp.why_not()) GTEST_SKIP() << *why;
  auto user = marl_testing::TestAccount::make();
  if (!user) GTEST_SKIP() << user.error();
  const fs::path home = tmp / (*user)->name();
  const fs::path data = home / "data";
  fs::create_directories(data);
  // Both levels must belong to the user with mode 0700, otherwise the folder check would refuse
  // first and the ownership of the file would not be reached.
  for (const fs::path& f : {home, data}) {
    ASSERT_EQ(::chown(f.c_str(), (*user)->uid(), (*user)->gid()), 0);
    ASSERT_EQ(::chmod(f.c_str(), 0700), 0);
  }
  for (const char* suffix : {"", "-wal"}) {
    SCOPED_TRACE(suffix);
    const fs::path index = data / "index_v2.db";
    // The index is first made by the user's own run, so that in the second round only the
    // companion is foreign.
    ASSERT_EQ((*user)->run(022, [&]() -> std::optional<std::string> {
      if (!open_index_db(index)) return "no index";
      return std::nullopt;
    }),
              std::nullopt);
    fs::path left = index;
    left += suffix;
    // Rewrites the file with its own bytes, or creates it empty when the clean close left no log,
    // so ownership is the one thing that makes the open fail.
    marl_testing::write_file_bytes(left, fs::exists(left) ? marl_testing::read_file_bytes(left) : "");
    ASSERT_EQ(::chown(left.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(left.c_str(), 0644), 0);
    EXPECT_EQ((*user)->run(022, [&]() -> std::optional<std::string> {
      ::setenv("HOME", home.c_str(), 1);
      auto db = open_index_db(index);
      if (db) return "root's file was opened to write";
      const std::string want = "belongs to root, not to this user (a run with sudo leaves that); "
                               "give it back: sudo chown " + (*user)->name() + ": " +
                               paths::shell_word_in_message(left);
      if (db.error().message.find(want) == std::string::npos) return "said: " + db.error().message;
      return std::nullopt;
    }),
              std::nullopt);
    // Clears root's file so that the next round can open the index as the user again.
    fs::remove(left);
  }
}

// Damaged files of every sort are moved aside with their companions and a
// fresh, empty index opens; the bytes the user had survive untouched.
TEST(OpenIndexTest, DamagedFilesAreMovedAsideAndAFreshIndexOpens) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> damage;
    int expected_primary;  // of the first open's failure; 0 = any
  };
  // The fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 rng(42);
  std::string random_bytes(8192, '\0');
  for (char& c : random_bytes) c = static_cast<char>(rng());
  const std::vector<Case> cases = {
      {"random bytes", [&](const fs::path& p) { write_file(p, random_bytes); }, SQLITE_NOTADB},
      {"truncated database",
       [&](const fs::path& p) {
         make_index_with_rows(p, 200);
         const std::string whole = read_file(p);
         ASSERT_GT(whole.size(), 20000u);
         // The header promises many pages; the schema pages are cut away.
         write_file(p, whole.substr(0, 4096 + 1000));
       },
       0},
      {"a folder in place of the file",
       [&](const fs::path& p) {
         // A folder cannot be opened as a database. The recovery renames it as a whole, so the
         // file nested inside travels along.
         fs::create_directories(p / "inner");
         write_file(p / "inner" / "keep.txt", "user data");
       },
       SQLITE_CANTOPEN},
      {"random bytes with companions",
       [&](const fs::path& p) {
         write_file(p, random_bytes);
         write_file(fs::path(p.string() + "-wal"), "old wal");
         write_file(fs::path(p.string() + "-shm"), "old shm");
       },
       SQLITE_NOTADB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    marl_testing::TempDir dir;
    const fs::path p = dir / "index_v2.db";
    c.damage(p);
    // The single-attempt open reports the damage without moving anything, which lets the test see
    // the error that the full open recovers from below.
    auto first = open_index_connection(p);
    ASSERT_FALSE(first);
    if (c.expected_primary != 0) {
      EXPECT_EQ(first.error().primary_code(), c.expected_primary);
    }
    first = decltype(first){};

    auto db = must(open_index_db(p));
    EXPECT_EQ(must(read_user_version(db.connection)), 5);
    EXPECT_EQ(count_rows(db.connection, "SELECT COUNT(*) FROM files"), 0);
    const auto copies = corrupt_copies(dir.path());
    ASSERT_FALSE(copies.empty());
    const fs::path moved = dir / copies.front();
    EXPECT_TRUE(fs::exists(moved));
    if (c.name == "a folder in place of the file") {
      EXPECT_EQ(read_file(moved / "inner" / "keep.txt"), "user data");
    }
    if (c.name == "random bytes with companions") {
      EXPECT_EQ(copies.size(), 3u);
      // Comparing the bytes shows that the failed opens wrote nothing into the damaged file.
      EXPECT_EQ(read_file(moved), random_bytes);
      // Closing a connection normally deletes the log. It survives here because the open keeps the
      // log persistent until every step has succeeded.
      EXPECT_EQ(read_file(moved.string() + "-wal"), "old wal");
      // The shared-memory index is rebuilt by SQLite on every open; it only has
      // to travel with its database.
      EXPECT_TRUE(fs::exists(moved.string() + "-shm"));
    }
  }
}

TEST(OpenIndexTest, RecoveryLogsOneWarningAndNothingForAbsentCompanions) {
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  auto logger = runtime::logger_for("marl_core::db");
  // The logger is shared by the process, so the sink is attached just for this open.
  logger->sinks().push_back(sink);
  marl_testing::TempDir dir;
  const fs::path p = dir / "index_v2.db";
  write_file(p, std::string(4096, 'r'));
  auto db = must(open_index_db(p));
  // Detached before the assertions: a failing ASSERT returns at once and would otherwise leave the
  // sink attached for later tests.
  logger->sinks().pop_back();
  const auto lines = sink->last_formatted();
  // A missing -wal or -shm fails to rename with ENOENT, which the move treats as nothing to do, so
  // only the warning about the database itself is logged.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], ::testing::HasSubstr("database unreadable ("));
  EXPECT_THAT(lines[0], ::testing::HasSubstr("moving it aside and starting fresh path=" + p.string()));
  EXPECT_THAT(lines[0], ::testing::HasSubstr("[warning]"));
}

TEST(OpenIndexTest, MovedAsideNamesCarryTheTimeAndNeverReplaceAnEarlierCopy) {
  marl_testing::TempDir dir;
  const fs::path p = dir / "index_v2.db";
  const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  std::set<std::string> contents;
  // The rounds usually fall within one second, so the names collide and a counter is added: the
  // plain stamp first, then the stamp with .1 and .2.
  for (int round = 0; round < 3; ++round) {
    write_file(p, "not a database, round " + std::to_string(round) + std::string(600, 'x'));
    must(move_corrupt_db_aside(p));
    EXPECT_FALSE(fs::exists(p));
  }
  const auto copies = corrupt_copies(dir.path());
  ASSERT_EQ(copies.size(), 3u);
  for (const auto& name : copies) {
    contents.insert(read_file(dir / name));
    const std::string stamp = name.substr(std::string("index_v2.db.corrupt-").size());
    // Parsing stops at the first character that is not a digit, so a stamp with a counter such as
    // 1700000000.1 is read as 1700000000.
    EXPECT_GE(std::stoll(stamp), before) << name;
  }
  EXPECT_EQ(contents.size(), 3u);  // every round's bytes survive
}

TEST(OpenIndexTest, ACompanionThatCannotBeMovedFailsTheOpen) {
  marl_testing::TempDir dir;
  // The WAL's dated name is one component longer than the system allows,
  // while the database's dated name still fits.
  const std::string name(236, 'n');
  const fs::path p = dir / name;
  write_file(p, std::string(1024, 'z'));
  write_file(fs::path(p.string() + "-wal"), "old wal");
  auto r = open_index_db(p);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, DbErrorKind::MoveAside);
  EXPECT_THAT(r.error().message, ::testing::HasSubstr("could not be moved aside"));
  // No fresh database beside the old WAL, and nothing deleted.
  EXPECT_FALSE(fs::exists(p));
  EXPECT_EQ(read_file(p.string() + "-wal"), "old wal");
  // The one copy is the database. The log's rename failed, and there was no shared-memory file to
  // move.
  EXPECT_EQ(corrupt_copies(dir.path()).size(), 1u);
}

TEST(OpenIndexTest, ZeroLengthFileOpensAsANewIndex) {
  marl_testing::TempDir dir;
  const fs::path p = dir / "index_v2.db";
  // SQLite takes an empty file for a new database, so this is not damage. The version is 0 and
  // there is no full-text table, hence the current version is written.
  write_file(p, "");
  auto db = must(open_index_db(p));
  EXPECT_EQ(must(read_user_version(db.connection)), 5);
  EXPECT_TRUE(corrupt_copies(dir.path()).empty());
}

TEST(OpenIndexTest, OlderFileKeepsItsVersionAndGainsColumns) {
  marl_testing::TempDir dir;
  const fs::path p = dir / "index_v2.db";
  {
    // Built through a bare connection, because the index open would add the present schema and
    // version.
    auto conn = must(Connection::open(p.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    must(conn.execute_batch(
        "CREATE TABLE files (id INTEGER PRIMARY KEY, path_key TEXT UNIQUE NOT NULL, "
        "display_path TEXT NOT NULL, file_name TEXT NOT NULL, mtime_secs INTEGER NOT NULL, "
        "size_bytes INTEGER NOT NULL, page_count INTEGER NOT NULL DEFAULT 0, "
        "scanned_pages INTEGER NOT NULL DEFAULT 0, status TEXT NOT NULL, error_msg TEXT);"
        "CREATE VIRTUAL TABLE pages_fts USING fts5(body, file_name, "
        "tokenize = 'unicode61 remove_diacritics 2', prefix = '2 3');"
        "PRAGMA user_version = 3;"));
  }
  auto db = must(open_index_db(p));
  // The version is written only when the full-text table was missing before the open. This file
  // already has one, so it stays at 3 even though columns were added to its files table.
  EXPECT_EQ(must(read_user_version(db.connection)), 3);
  EXPECT_EQ(count_rows(db.connection,
                       "SELECT COUNT(*) FROM pragma_table_info('files') WHERE name IN "
                       "('path_raw', 'english', 'title', 'ocr_version')"),
            4);
  // The added columns concern the files table only; the full-text table stays as the old file
  // defined it.
  EXPECT_FALSE(must(fts_has_context_column(db.connection)));
  EXPECT_TRUE(corrupt_copies(dir.path()).empty());
}

TEST(OpenIndexTest, DroppedFullTextTableIsCreatedAgainAndVersionStays) {
  marl_testing::TempDir dir;
  const fs::path p = dir / "index_v2.db";
  {
    auto db = must(open_index_db(p));
    must(db.connection.execute_batch("DROP TABLE pages_vocab; DROP TABLE pages_fts;"));
  }
  auto db = must(open_index_db(p));
  EXPECT_TRUE(must(index_table_exists(db.connection, "pages_fts")));
  // Here the full-text table was missing, but the stored version is already 5 and not below the
  // current one, so it is not written again.
  EXPECT_EQ(must(read_user_version(db.connection)), 5);
}

TEST(OpenIndexTest, InvalidPathsFailWithoutTouchingAnything) {
  marl_testing::TempDir dir;
  // The first name holds bytes that are not UTF-8. The second has a NUL in the middle: passed on
  // as a C string it would end there and name the different file "nul", so it has to be refused
  // before any system call creates something.
  const std::vector<fs::path> paths = {
      dir / std::string("bad\xff\xfe.db"),
      fs::path((dir / "nul").string() + std::string(1, '\0') + "x.db"),
  };
  for (const auto& p : paths) {
    auto r = open_index_db(p);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, DbErrorKind::InvalidPath);
  }
  EXPECT_TRUE(corrupt_copies(dir.path()).empty());
}

TEST(OpenIndexTest, ALockedDatabaseIsReportedBusyAndNotMoved) {
  marl_testing::TempDir dir;
  const fs::path p = dir / "index_v2.db";
  { auto db = must(open_index_db(p)); }
  // Another connection holds an exclusive lock in rollback mode, so even the
  // switch to WAL must wait; after the busy timeout the open gives up.
  auto holder = must(Connection::open(p.string(), SQLITE_OPEN_READWRITE));
  // Leaving WAL mode needs the database to itself, which is why the first connection was closed in
  // its own block above.
  must(holder.execute_batch("PRAGMA journal_mode = DELETE; BEGIN EXCLUSIVE;"));
  auto r = open_index_db(p);
  ASSERT_FALSE(r);
  // Busy is not among the codes that count as damage. Treating it so would rename a healthy index
  // while another connection is using it.
  EXPECT_EQ(r.error().primary_code(), SQLITE_BUSY);
  EXPECT_TRUE(corrupt_copies(dir.path()).empty());
  must(holder.execute_batch("ROLLBACK;"));
}

// Runs `fn` while files this process writes may not grow at all; a write
// fails with EFBIG instead of ending the process.
void with_no_room_for_file_growth(const std::function<void()>& fn) {
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  // The default action of this signal ends the process, so it has to be ignored before the limit
  // is lowered.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit becomes 0. The hard limit keeps its value, because an unprivileged process
  // could not raise it again afterwards.
  const rlimit none{0, saved.rlim_max};
  ::setrlimit(RLIMIT_FSIZE, &none);
  fn();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
}

TEST(OpenIndexTest, FileSystemFailuresNameTheFileAndWhyItsFolderTakesNoFiles) {
  marl_testing::TempDir dir;
  marl_testing::FullDisk disk;
  const struct {
    const char* name;
    // Each row supplies a wrapper that sets up its failure, runs the given function and lifts the
    // failure again.
    std::function<void(const std::function<void()>&)> around;
    std::vector<std::string> parts;
  } rows[] = {
      {"the disk is full",
       [&](const std::function<void()>& fn) {
         disk.fill();
         fn();
         disk.make_room();
       },
       {"database or disk is full", "The index file is "}},
      {"files may not grow",
       with_no_room_for_file_growth,
       {"The index file is ", "; its folder ", " cannot take new files: File too large."}},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets its own folder, so no file from an earlier failure influences the next.
    const fs::path p = dir / std::to_string(++n) / "index_v2.db";
    fs::create_directories(p.parent_path());
    std::optional<DbError> error;
    // Only the error is carried out of the wrapper. The assertions run once the disk or limit is
    // back to normal, so that they can report and an early return cannot skip the restoring step.
    row.around([&] {
      auto r = open_index_db(p);
      if (!r) error = r.error();
    });
    ASSERT_TRUE(error.has_value()) << "the open succeeded";
    EXPECT_THAT(error->message, ::testing::HasSubstr(p.string()));
    for (const auto& part : row.parts) EXPECT_THAT(error->message, ::testing::HasSubstr(part));
  }
  if (::geteuid() != 0) {  // root writes into any folder
    const fs::path locked = dir / "locked";
    fs::create_directories(locked);
    ::chmod(locked.c_str(), 0555);
    auto r = open_index_db(locked / "index_v2.db");
    ::chmod(locked.c_str(), 0755);
    // Checked after the folder is writable again, so a failure here does not leave a locked folder
    // behind for the cleanup.
    ASSERT_FALSE(r.has_value());
    EXPECT_THAT(r.error().message,
                ::testing::HasSubstr("cannot take new files: Permission denied."));
  }
}

TEST(OpenIndexTest, ReadOnlyConnectionReadsButCannotWrite) {
  marl_testing::TempDir dir;
  const fs::path p = dir / "index_v2.db";
  // The read-only open neither creates a file nor adds a schema, so a writing connection has to
  // come first.
  auto db = must(open_index_db(p));
  auto ro = must(open_index_db_read_only(p));
  auto stmt = must(ro.prepare("SELECT COUNT(*) FROM files"));
  EXPECT_EQ(must(single_int64(stmt)), 0);
  auto w = ro.execute_batch("INSERT INTO files(path_key, display_path, file_name, mtime_secs, "
                            "size_bytes, status) VALUES ('k', 'k', 'k', 1, 1, 'indexed')");
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().primary_code(), SQLITE_READONLY);
}

// Asks SQLite how much heap memory this connection's page caches use. The final 0 means that no
// high-water mark is reset, and the second value is fetched only because the call requires it.
int cache_used_bytes(Connection& conn) {
  int used = 0;
  int high = 0;
  sqlite3_db_status(conn.raw(), SQLITE_DBSTATUS_CACHE_USED, &used, &high, 0);
  return used;
}

TEST(OpenIndexTest, AConnectionGivesBackItsMappedPagesAndItsPageCacheAndReadsOnAsBefore) {
  marl_testing::TempDir dir;
  const fs::path p = dir / "index_v2.db";
  // Keeps just the connection from the opened index; it remains open as the writer to the end of
  // the test.
  Connection writer = must(open_index_db(p)).connection;
  // 12 MB in overflow pages of the main file (checkpointed, so that the
  // readers find them there and not in the log).
  must(writer.execute_batch(
      "CREATE TABLE bulk(b BLOB);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
      "INSERT INTO bulk SELECT randomblob(4096) FROM n;"
      "PRAGMA wal_checkpoint(TRUNCATE);"));
  const auto read_all = [](Connection& conn) {
    // SQLite can tell a blob's length without reading its content, but counting distinct values
    // has to compare the bytes, so this really loads the overflow pages.
    auto stmt = must(conn.prepare("SELECT sum(length(b)) + count(DISTINCT b) FROM bulk"));
    return must(single_int64(stmt));
  };
  // 3000 blobs of 4096 bytes give 12288000, plus 3000 distinct values: 12291000 in total.
  const std::int64_t expected = 3000 * 4096 + 3000;
  constexpr std::uint64_t kMiB = 1u << 20;

  // A reader: its pages come through the map.
  auto reader = must(open_index_db_read_only(p));
  ASSERT_EQ(read_all(reader), expected);
  // The 8 MiB bound stays well below the roughly 12 MB of data, leaving room for pages the system
  // has not kept resident.
  ASSERT_GT(mapped_resident_bytes(p), 8 * kMiB);
  ASSERT_TRUE(release_connection_memory(reader));
  // The release sets the map size to 0 and back. The first step unmaps the file, and the second
  // maps nothing until a page is read.
  EXPECT_LT(mapped_resident_bytes(p), kMiB);
  EXPECT_LT(cache_used_bytes(reader), 256 * 1024);
  // Still mapped at the same size: the next read maps the file again.
  {
    auto size = must(reader.prepare("PRAGMA mmap_size"));
    EXPECT_EQ(must(single_int64(size)), std::int64_t{1} << 30);
  }
  EXPECT_EQ(read_all(reader), expected);
  EXPECT_GT(mapped_resident_bytes(p), 8 * kMiB);
  // Released once more so that the reader's map does not count in the check on the writer, since
  // the measurement is taken per file.
  ASSERT_TRUE(release_connection_memory(reader));

  // The writer reads through its page cache, which fills to its size.
  ASSERT_EQ(read_all(writer), expected);
  ASSERT_GT(cache_used_bytes(writer), 1 << 20);
  // The writer's open sets no map size. Its release frees cache pages and finds no map to drop,
  // which the zero mapped bytes below confirm.
  ASSERT_TRUE(release_connection_memory(writer));
  EXPECT_LT(cache_used_bytes(writer), 256 * 1024);
  EXPECT_EQ(mapped_resident_bytes(p), 0u);
  // Giving the memory back must not disturb the connection: the same query returns the same total
  // when the pages are loaded anew.
  EXPECT_EQ(read_all(writer), expected);
}

}  // namespace
}  // namespace marl_core::db
