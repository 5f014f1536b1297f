/*
 * Checks the line format, the filter rules, rotation and the set-up functions against real files
 * and descriptors. The set-up tests point XDG_DATA_HOME and HOME at a temporary folder, plant what
 * an earlier run or another account could have left, run the set-up and then read the results
 * back. The set-up functions replace spdlog's default logger for the whole process, so each of
 * these tests installs its own before it logs. The console test also swaps descriptor 1 for a file
 * while it runs.
 */
#include "log_setup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "runtime/logging.h"
#include "testing/other_user.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace marlpdf::logs {
namespace {

namespace fs = std::filesystem;

// A missing file reads as an empty string, so comparing with a non-empty text also checks that the
// file exists.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// code under test runs. Missing parent folders are not created.
void write_file(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// The instant is fixed so that whole lines can be compared: 1797508800 s is 20804.5 days after the
// epoch, hence exactly noon UTC. The 42 microseconds show the padding to six digits.
TEST(LogLine, FormatOfOneEvent) {
  using namespace std::chrono;
  // 2026-12-17T12:00:00.000042Z
  const auto when = system_clock::time_point(seconds(1797508800) + microseconds(42));
  // INFO and WARN rows have two spaces after the Z: the separator and the padding of the level.
  const struct {
    spdlog::level::level_enum level;
    const char* target;
    const char* message;
    const char* line;
  } rows[] = {
      {spdlog::level::trace, "marl_core::db", "x",
       "2026-12-17T12:00:00.000042Z TRACE marl_core::db: x\n"},
      {spdlog::level::debug, "marl_core::db", "x",
       "2026-12-17T12:00:00.000042Z DEBUG marl_core::db: x\n"},
      {spdlog::level::info, "marlpdf::controller", "started pid=7",
       "2026-12-17T12:00:00.000042Z  INFO marlpdf::controller: started pid=7\n"},
      {spdlog::level::warn, "marl_core::worker", "tray unavailable: gone",
       "2026-12-17T12:00:00.000042Z  WARN marl_core::worker: tray unavailable: gone\n"},
      {spdlog::level::err, "marl_core::worker", "boom",
       "2026-12-17T12:00:00.000042Z ERROR marl_core::worker: boom\n"},
  };
  auto formatter = make_line_formatter();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    // Built by hand, with the target in the place of the logger name, so neither a logger nor a
    // sink nor a level filter takes part.
    spdlog::details::log_msg msg(when, spdlog::source_loc{}, row.target, row.level, row.message);
    spdlog::memory_buf_t buf;
    formatter->format(msg, buf);
    EXPECT_EQ(std::string(buf.data(), buf.size()), row.line);
  }
}

TEST(LogFilter, GuiAndWorkerDefaults) {
  // "not a level" has no '=' and is looked up as a level name, which fails, so each process keeps
  // its own default. "marl_core::db=trace" does parse but names only a target, so the default
  // level stays at warn or info too.
  const struct {
    const char* env;  // nullptr: unset
    spdlog::level::level_enum worker;
    spdlog::level::level_enum gui;
  } rows[] = {
      {nullptr, spdlog::level::warn, spdlog::level::info},
      {"not a level", spdlog::level::warn, spdlog::level::info},
      {"debug", spdlog::level::debug, spdlog::level::debug},
      {"marl_core::db=trace", spdlog::level::warn, spdlog::level::info},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.env ? row.env : "(unset)");
    marl_testing::ScopedEnv env;
    if (row.env)
      env.set("SPDLOG_LEVEL", row.env);
    else
      env.unset("SPDLOG_LEVEL");
    EXPECT_EQ(worker_log_filter().default_level, row.worker);
    EXPECT_EQ(gui_log_filter().default_level, row.gui);
  }
}

TEST(LogRotation, KeepsOneOldGenerationOfEachLog) {
  struct File {
    const char* name;
    const char* text;
  };
  // In the last row "gui 0" must survive: without a marlpdf.log there is nothing to rename over
  // the old copy. In the row before it, the rename replaces "gui 1" by "gui 2".
  const struct {
    const char* name;
    std::vector<File> before;
    std::vector<File> after;  // every file that must exist afterwards, with its text
    std::vector<const char*> gone;
  } rows[] = {
      {"nothing to rotate", {}, {}, {"marlpdf.log", "marlpdf.old.log", "marlpdf-worker.old.log"}},
      {"first rotation",
       {{"marlpdf.log", "gui 1"}, {"marlpdf-worker.log", "worker 1"}},
       {{"marlpdf.old.log", "gui 1"}, {"marlpdf-worker.old.log", "worker 1"}},
       {"marlpdf.log", "marlpdf-worker.log"}},
      {"older copies are replaced",
       {{"marlpdf.log", "gui 2"},
        {"marlpdf.old.log", "gui 1"},
        {"marlpdf-worker.log", "worker 2"},
        {"marlpdf-worker.old.log", "worker 1"}},
       {{"marlpdf.old.log", "gui 2"}, {"marlpdf-worker.old.log", "worker 2"}},
       {"marlpdf.log", "marlpdf-worker.log"}},
      {"only the worker log exists",
       {{"marlpdf-worker.log", "worker 3"}, {"marlpdf.old.log", "gui 0"}},
       {{"marlpdf-worker.old.log", "worker 3"}, {"marlpdf.old.log", "gui 0"}},
       {"marlpdf-worker.log"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A new folder for each row, so that files of an earlier row cannot satisfy or upset the
    // checks.
    marl_testing::TempDir dir;
    for (const auto& f : row.before) write_file(dir / f.name, f.text);
    rotate_logs(dir.path());
    for (const auto& f : row.after) EXPECT_EQ(read_file(dir / f.name), f.text) << f.name;
    for (const char* g : row.gone) EXPECT_FALSE(fs::exists(dir / g)) << g;
  }
  // A missing folder is not an error.
  rotate_logs("/nonexistent-marlpdf-log-folder");
}

// The desktop set-up in this process: rotation, a fresh file, the line format
// and the filter.
TEST(GuiLogging, WritesAFreshFileAfterRotating) {
  marl_testing::TempDir home;
  marl_testing::ScopedEnv env;
  env.set("XDG_DATA_HOME", (home / "data").string());
  env.set("HOME", home.path().string());
  // Without the variable the filter falls back to info, which the two log calls below rely on:
  // info is written, debug is not.
  env.unset("SPDLOG_LEVEL");
  // Must match the folder that gui_log_path derives from XDG_DATA_HOME, or the planted logs would
  // not be the ones rotated.
  const fs::path logs = home / "data" / "MarlPdf" / "data" / "logs";
  fs::create_directories(logs);
  write_file(logs / "marlpdf.log", "previous gui\n");
  write_file(logs / "marlpdf-worker.log", "previous worker\n");

  init_gui_logging();
  marl_core::runtime::logger_for("marlpdf::controller")->info("window shown");
  marl_core::runtime::logger_for("marlpdf::controller")->debug("not written at info");
  spdlog::default_logger()->flush();

  EXPECT_EQ(read_file(logs / "marlpdf.old.log"), "previous gui\n");
  EXPECT_EQ(read_file(logs / "marlpdf-worker.old.log"), "previous worker\n");
  // The desktop set-up moves the worker's log aside but opens only its own, so no new worker log
  // appears.
  EXPECT_FALSE(fs::exists(logs / "marlpdf-worker.log"));
  const std::string text = read_file(logs / "marlpdf.log");
  static const std::regex line(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  INFO marlpdf::controller: window shown\n)");
  // regex_match has to cover the whole text, so a leftover of the previous log or the debug line
  // would fail it as well.
  EXPECT_TRUE(std::regex_match(text, line)) << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

// A log names the user's files and folders: the log folder and file are the
// user's alone, also a log that an earlier run left readable by all.
TEST(GuiLogging, TheLogIsTheUsersAlone) {
  marl_testing::TempDir home;
  marl_testing::ScopedEnv env;
  env.set("XDG_DATA_HOME", (home / "data").string());
  env.set("HOME", home.path().string());
  const fs::path logs = home / "data" / "MarlPdf" / "data" / "logs";
  // The order matters: the first pass starts without a log folder and lets the set-up create it,
  // and the second writes its 0644 log into that folder.
  for (bool earlier_run : {false, true}) {
    SCOPED_TRACE(earlier_run ? "a log left 0644" : "no log yet");
    if (earlier_run) {
      write_file(logs / "marlpdf.log", "");
      fs::permissions(logs / "marlpdf.log", fs::perms::owner_read | fs::perms::owner_write |
                                                fs::perms::group_read | fs::perms::others_read);
      fs::remove(logs / "marlpdf.old.log");
    }
    init_gui_logging();
    spdlog::default_logger()->flush();
    // owner_all is 0700. The mask keeps the nine permission bits only, so a set-group or sticky
    // bit does not affect the comparison.
    EXPECT_EQ(fs::status(logs).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(logs / "marlpdf.log").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
}

// The logs are written only where no other account can steer them: a log
// folder that another account swapped in (its own, open to all) or a link
// it planted in place of the worker's log takes no line; the process logs
// to its standard error instead.
TEST(WorkerLogging, NoLineGoesWhereAnotherAccountCouldSteerIt) {
  if (!marl_testing::can_act_as_other_user()) GTEST_SKIP() << "needs root to give a folder away";
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "another account's link" : "another account's folder");
    marl_testing::TempDir home;
    marl_testing::ScopedEnv env;
    env.set("XDG_DATA_HOME", (home / "data").string());
    env.set("HOME", home.path().string());
    const fs::path logs = home / "data" / "MarlPdf" / "data" / "logs";
    const fs::path theirs = home / "theirs.log";
    fs::create_directories(logs);
    write_file(theirs, "");
    // Asserted, because a file still owned by the test's user would not stand for another
    // account's. The mode 0666 that follows means that plain permission bits would not keep a
    // writer out.
    ASSERT_EQ(::chown(theirs.c_str(), marl_testing::kNobody, marl_testing::kNobody), 0);
    ::chmod(theirs.c_str(), 0666);
    if (link) {
      fs::create_symlink(theirs, logs / "marlpdf-worker.log");
      // lchown changes the link itself, whereas chown would follow it to theirs.log and leave the
      // link with its old owner.
      ASSERT_EQ(::lchown((logs / "marlpdf-worker.log").c_str(), marl_testing::kNobody,
                         marl_testing::kNobody),
                0);
    } else {
      ASSERT_EQ(::chown(logs.c_str(), marl_testing::kNobody, marl_testing::kNobody), 0);
      ::chmod(logs.c_str(), 0777);
    }
    init_worker_logging();
    spdlog::info("a line of the worker's");
    spdlog::default_logger()->flush();
    EXPECT_EQ(fs::file_size(theirs), 0u);
    // Opening with O_CREAT would have left a file in the folder, even an empty one. With the link
    // the check makes no sense, since exists follows it to theirs.log, which is there.
    if (!link) EXPECT_FALSE(fs::exists(logs / "marlpdf-worker.log"));
    // Replaces the worker's default logger, so later default log calls in this process do not go
    // through it.
    init_silent_logging();
  }
}

// Without a usable data folder the desktop process logs to standard output:
// at "error" unless SPDLOG_LEVEL says otherwise, coloured unless NO_COLOR is
// set to something.
TEST(GuiLogging, FallsBackToTheConsole) {
  // "loud,info" shows info because the console filter skips only the bad directive. The first row
  // expects colour although standard output is a file by then, and an empty NO_COLOR counts as
  // unset.
  const struct {
    const char* name;
    const char* no_color;  // nullptr: unset
    const char* level;     // nullptr: unset
    bool info_shown;
    bool coloured;
  } rows[] = {
      {"defaults", nullptr, nullptr, false, true},
      {"NO_COLOR set", "1", nullptr, false, false},
      {"NO_COLOR empty", "", nullptr, false, true},
      {"level from the variable", "1", "info", true, false},
      {"invalid directives skipped", "1", "loud,info", true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    marl_testing::TempDir dir;
    marl_testing::ScopedEnv env;
    // Folders cannot be created under /proc, not even by root, so opening the log fails and the
    // set-up takes the console path.
    env.set("XDG_DATA_HOME", "/proc/marlpdf-no-such-folder");
    env.set("HOME", "/proc/marlpdf-no-such-folder");
    if (row.no_color)
      env.set("NO_COLOR", row.no_color);
    else
      env.unset("NO_COLOR");
    if (row.level)
      env.set("SPDLOG_LEVEL", row.level);
    else
      env.unset("SPDLOG_LEVEL");

    // Empties stdio's buffer before descriptor 1 changes, or earlier test output would land in the
    // captured file.
    std::fflush(stdout);
    // Keeps the real standard output open under another number, so that it can be put back after
    // the capture.
    const int saved = ::dup(1);
    const int file = ::open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(file, 1);
    init_gui_logging();
    spdlog::default_logger()->info("an info line");
    spdlog::default_logger()->error("an error line");
    spdlog::default_logger()->flush();
    // Must run while descriptor 1 is still the file: lines left in stdio's buffer would otherwise
    // go to the real standard output and be missing from the capture.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    ::close(file);

    const std::string text = read_file(dir / "out.txt");
    EXPECT_EQ(text.find("an info line") != std::string::npos, row.info_shown) << text;
    EXPECT_NE(text.find("an error line"), std::string::npos) << text;
    // The escape byte starts each terminal colour sequence, so its presence tells coloured output
    // from plain.
    EXPECT_EQ(text.find('\x1b') != std::string::npos, row.coloured) << text;
  }
}

}  // namespace
}  // namespace marlpdf::logs
