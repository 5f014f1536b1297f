/*
 * Tests that run the folder and file-replacement routines against real temporary folders and then
 * inspect what is left on disk: content, modes, links and stray temporary names. Folder resolution
 * is driven through environment variables, so the resolve tests need no disk at all. The write
 * tests mostly use the public function, and switch to the detail variant where they must choose
 * the temporary names, stop a writer before its rename, or force the named temporary file. A
 * second local account is simulated in the later tests, which skip the parts that need one when it
 * is not available.
 */
#include "appdata/app_dirs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "appdata/trusted_path.h"
#include "testing/other_user.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace marl_core::appdata {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Names only, hidden ones included, so a leftover ".tmpXXXXXX" shows up in the comparison. Sorted
// because directory iteration has no defined order. A folder that does not exist makes the
// iterator throw, which fails the test.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// One environment and the folders it must resolve to. A null want_config ends the row's checks
// early, so want_data is not read in that case.
struct DirsCase {
  const char* name;
  const char* xdg_data;     // nullptr: unset
  const char* xdg_config;   // nullptr: unset
  const char* home;         // nullptr: unset
  const char* want_config;  // nullptr: expect none
  const char* want_data;
};

// The rows with one XDG variable and no home expect none: config alone resolves to /x/conf, but
// the data base then falls back to HOME, which is unset, and resolve_app_dirs gives no result
// unless both bases resolve.
TEST(ResolveAppDirs, FollowsXdgVariablesThenHome) {
  const DirsCase cases[] = {
      {"both xdg set", "/x/data", "/x/conf", "/h", "/x/conf/MarlPdf", "/x/data/MarlPdf/data"},
      {"home defaults", nullptr, nullptr, "/h", "/h/.config/MarlPdf",
       "/h/.local/share/MarlPdf/data"},
      {"relative xdg ignored", "rel/data", "rel/conf", "/h", "/h/.config/MarlPdf",
       "/h/.local/share/MarlPdf/data"},
      {"empty xdg ignored", "", "", "/h", "/h/.config/MarlPdf", "/h/.local/share/MarlPdf/data"},
      {"config only from xdg, no home", nullptr, "/x/conf", nullptr, nullptr, nullptr},
      {"data only from xdg, no home", "/x/data", nullptr, nullptr, nullptr, nullptr},
      {"no home at all", nullptr, nullptr, nullptr, nullptr, nullptr},
      {"relative home", nullptr, nullptr, "h", nullptr, nullptr},
      {"xdg both, no home", "/x/data", "/x/conf", nullptr, "/x/conf/MarlPdf",
       "/x/data/MarlPdf/data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    marl_testing::ScopedEnv env;
    // Each row sets or unsets all three variables, so neither the previous row nor the shell that
    // started the tests can supply a value. An empty string is set, not unset, which is how the
    // "empty xdg ignored" row reaches the first-character check in xdg_base.
    auto put = [&](const char* var, const char* v) { v ? env.set(var, v) : env.unset(var); };
    put("XDG_DATA_HOME", c.xdg_data);
    put("XDG_CONFIG_HOME", c.xdg_config);
    put("HOME", c.home);
    auto dirs = resolve_app_dirs();
    if (c.want_config == nullptr) {
      EXPECT_FALSE(dirs.has_value());
      continue;
    }
    ASSERT_TRUE(dirs.has_value());
    EXPECT_EQ(dirs->config, fs::path(c.want_config));
    EXPECT_EQ(dirs->data_local, fs::path(c.want_data));
    EXPECT_EQ(dirs->project_path, fs::path("MarlPdf"));
  }
}

TEST(ResolveAppDirs, FileNamesInTheDataFolder) {
  // These folders need not exist: the path functions only join names onto data_local, and the
  // config path plays no part in them.
  AppDirs d{"MarlPdf", "/c/MarlPdf", "/d/MarlPdf/data"};
  EXPECT_EQ(models_dir(d), fs::path("/d/MarlPdf/data/models"));
  EXPECT_EQ(index_db_path(d), fs::path("/d/MarlPdf/data/index_v2.db"));
  EXPECT_EQ(gui_log_path(d), fs::path("/d/MarlPdf/data/logs/marlpdf.log"));
  EXPECT_EQ(window_fonts_path(d), fs::path("/d/MarlPdf/data/window-fonts.txt"));
}

TEST(WriteFileAtomically, CreatesMissingParentsAndLeavesNoTemporaryFile) {
  marl_testing::TempDir tmp;
  // None of a, b and c exists yet, so the write has to make three folders first. The listing
  // afterwards must hold the target alone, which shows that the temporary name was renamed away
  // and not left beside it.
  const fs::path target = tmp / "a" / "b" / "c" / "file.json";
  ASSERT_TRUE(write_file_atomically(target, std::string_view("{}")));
  EXPECT_EQ(marl_testing::read_file_bytes(target), "{}");
  EXPECT_EQ(entries(target.parent_path()), std::vector<std::string>{"file.json"});
}

TEST(WriteFileAtomically, ReplacesContentCompletely) {
  marl_testing::TempDir tmp;
  const fs::path target = tmp / "f";
  // The order matters: 100000 bytes are followed by 5, then by none, so a tail left over from the
  // longer version would show. The empty text makes write_all finish without a single write call.
  // The text with a NUL inside is built with its length of 3, since a plain literal would end at
  // the NUL.
  const std::string contents[] = {std::string(100000, 'x'), "short", "", std::string("a\0b", 3),
                                  "longer again"};
  for (const auto& c : contents) {
    ASSERT_TRUE(write_file_atomically(target, std::string_view(c)));
    EXPECT_EQ(marl_testing::read_file_bytes(target), c);
    EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"f"});
  }
}

TEST(WriteFileAtomically, RelativeTargetIsResolvedAgainstTheWorkingFolder) {
  marl_testing::TempDir tmp;
  const fs::path old_cwd = fs::current_path();
  // The working folder belongs to the whole process. Both results are kept and checked only after
  // it is restored, because a failing ASSERT returns at once and would leave the later tests
  // running in a deleted folder. The bare name has an empty parent path, which the writer turns
  // into ".".
  fs::current_path(tmp.path());
  auto r1 = write_file_atomically(fs::path("bare.txt"), std::string_view("one"));
  auto r2 = write_file_atomically(fs::path("sub/inner.txt"), std::string_view("two"));
  fs::current_path(old_cwd);
  ASSERT_TRUE(r1) << r1.error().message;
  ASSERT_TRUE(r2) << r2.error().message;
  EXPECT_EQ(marl_testing::read_file_bytes(tmp / "bare.txt"), "one");
  EXPECT_EQ(marl_testing::read_file_bytes(tmp / "sub" / "inner.txt"), "two");
}

TEST(WriteFileAtomically, FailedRenameKeepsTargetAndRemovesTemporaryFile) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
    marl_testing::TempDir tmp;
    // A folder that is not empty can never be replaced by a file.
    const fs::path target = tmp / "settings.json";
    // The writer's read-only check looks at regular files only, so a folder at the target gets as
    // far as the rename, and that is the step that fails. By then even the unnamed file has been
    // linked under a temporary name, so both variants have a name to remove.
    fs::create_directories(target / "inside");
    auto r = detail::write_file_atomically_with(target, std::span<const char>("new", 3),
                                                detail::next_temp_name, nullptr, unnamed);
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error().message, StartsWith("failed to persist temporary file: "));
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"settings.json"});
  }
}

TEST(WriteFileAtomically, GivesUpAfterTooManyNameCollisions) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
    marl_testing::TempDir tmp;
    std::ofstream(tmp / ".tmpAAAAAA") << "someone else's";
    std::ofstream(tmp / "target") << "old";
    // Counts the calls to the name source. The total must be exactly 65536 in both variants: when
    // linking the unnamed file runs out of names, the EEXIST error is final, and falling back to a
    // named file would start a second series and double the count.
    int draws = 0;
    auto names = [&] {
      ++draws;
      return std::string(".tmpAAAAAA");
    };
    auto r = detail::write_file_atomically_with(tmp / "target", std::span<const char>("new", 3),
                                                names, nullptr, unnamed);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message,
              "too many temporary files exist at path \"" + tmp.path().string() + "\"");
    EXPECT_EQ(draws, detail::kMaxTempNameAttempts);
    EXPECT_EQ(marl_testing::read_file_bytes(tmp / "target"), "old");
    EXPECT_EQ(marl_testing::read_file_bytes(tmp / ".tmpAAAAAA"), "someone else's");
    EXPECT_EQ(entries(tmp.path()), (std::vector<std::string>{".tmpAAAAAA", "target"}));
  }
}

TEST(WriteFileAtomically, CollisionIsRetriedWithAFreshName) {
  marl_testing::TempDir tmp;
  std::ofstream(tmp / ".tmpAAAAAA") << "x";
  // The first two names meet the existing file and are skipped, the third is free, so three draws
  // are used. at() throws on a fourth draw, so one retry too many fails loudly. The temporary file
  // .tmpBBBBBB becomes "t" and is gone from the listing.
  std::vector<std::string> queue = {".tmpAAAAAA", ".tmpAAAAAA", ".tmpBBBBBB"};
  std::size_t i = 0;
  auto names = [&] { return queue.at(i++); };
  ASSERT_TRUE(detail::write_file_atomically_with(tmp / "t", std::span<const char>("v", 1), names,
                                                 nullptr, false));
  EXPECT_EQ(i, 3u);
  EXPECT_EQ(marl_testing::read_file_bytes(tmp / "t"), "v");
  EXPECT_EQ(entries(tmp.path()), (std::vector<std::string>{".tmpAAAAAA", "t"}));
}

TEST(WriteFileAtomically, CreationFailureNamesTheTemporaryPath) {
  marl_testing::TempDir tmp;
  // A name inside a folder that does not exist cannot be created.
  auto names = [] { return std::string("missing/.tmpZZZZZZ"); };
  // The error here is ENOENT and not EEXIST, so the search for a name stops at the first attempt,
  // and the message carries the full path of that attempt.
  auto r = detail::write_file_atomically_with(tmp / "t", std::span<const char>("v", 1), names,
                                              nullptr, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, std::string(std::strerror(ENOENT)) + " at path \"" +
                                   (tmp / "missing/.tmpZZZZZZ").string() + "\"");
  EXPECT_FALSE(fs::exists(tmp / "t"));
}

TEST(WriteFileAtomically, PathInMessagesHasBackslashesAndQuotesEscaped) {
  marl_testing::TempDir tmp;
  const fs::path dir = tmp / "a\\b\"c";
  fs::create_directories(dir);
  std::ofstream(dir / ".tmpAAAAAA") << "x";
  auto names = [] { return std::string(".tmpAAAAAA"); };
  // Taking the only name on offer runs the writer into the "too many temporary files" message,
  // which quotes the folder. The folder a\b"c must appear there as a\\b\"c followed by the closing
  // quote.
  auto r = detail::write_file_atomically_with(dir / "t", std::span<const char>("v", 1), names,
                                              nullptr, false);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().message, HasSubstr("a\\\\b\\\"c\""));
}

TEST(WriteFileAtomically, DefaultNamesAreTmpAndSixAlphanumerics) {
  // Ten characters are ".tmp" plus six drawn ones. Many draws are made because one bad character
  // would turn up only now and then. The cast matters, since isalnum is undefined for a negative
  // char.
  for (int i = 0; i < 200; ++i) {
    const std::string n = detail::next_temp_name();
    ASSERT_EQ(n.size(), 10u);
    EXPECT_EQ(n.substr(0, 4), ".tmp");
    for (char c : n.substr(4)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << n;
  }
}

// A writer killed after its data is on disk but before the rename leaves the
// old file in place.
TEST(WriteFileAtomically, KilledWriterLeavesTheOldFile) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
    marl_testing::TempDir tmp;
    const fs::path target = tmp / "pins.json";
    ASSERT_TRUE(write_file_atomically(target, std::string_view("old content")));
    // The pipe tells the parent when the child has reached the hook, that is, when its data is
    // flushed but the target is not yet replaced. Without it the kill could land at any earlier
    // point and the test would prove less.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ready[0]);
      const std::string big(8 << 20, 'n');
      // Sends one byte and then stays put, so the child cannot go on to the rename. pause returns
      // after a handled signal, hence the loop; SIGKILL is what ends it.
      auto hook = [&] {
        char c = 'x';
        (void)!::write(ready[1], &c, 1);
        for (;;) ::pause();
      };
      (void)detail::write_file_atomically_with(target, std::span<const char>(big),
                                               detail::next_temp_name, hook, unnamed);
      ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    // Blocks until the child is inside the hook. The parent has closed its own copy of the write
    // end, so if the child exits without reaching the hook, read returns 0 and the assertion fails
    // where it would otherwise hang.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    // The folder may be listed only after this wait: an unnamed file disappears when its last
    // descriptor closes, and that is certain once the child has been reaped.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(marl_testing::read_file_bytes(target), "old content");
    auto names = entries(tmp.path());
    if (unnamed) {
      EXPECT_EQ(names, std::vector<std::string>{"pins.json"});
    } else {
      // Without an unnamed temporary the stopped writer's file stays; the
      // target is untouched either way.
      ASSERT_EQ(names.size(), 2u);
      // The list is sorted and '.' comes before 'p', so the temporary file is first and pins.json
      // second.
      EXPECT_THAT(names[0], StartsWith(".tmp"));
    }
  }
}

// Readers racing two writers always see one whole version.
TEST(WriteFileAtomically, ReadersNeverSeeAMixture) {
  marl_testing::TempDir tmp;
  const fs::path target = tmp / "library.json";
  // The versions differ in both letter and length, so a torn read shows up either as mixed letters
  // or as a size that is neither 65536 nor 32768.
  const std::string a(64 * 1024, 'a'), b(32 * 1024, 'b');
  // One whole version is in place before any thread starts, so the reader has something valid to
  // compare from its first read.
  ASSERT_TRUE(write_file_atomically(target, std::string_view(a)));
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::vector<std::jthread> writers;
  for (const std::string* s : {&a, &b}) {
    // The pointer is captured by value because the loop variable changes while the first thread is
    // already running; the rest outlives the threads and is shared by reference.
    writers.emplace_back([&, s] {
      for (int i = 0; i < 100; ++i)
        if (!write_file_atomically(target, std::string_view(*s))) ++failures;
    });
  }
  std::jthread reader([&] {
    while (!stop) {
      const std::string got = marl_testing::read_file_bytes(target);
      if (got != a && got != b) ++failures;
    }
  });
  // Destroying the jthreads joins them, so the reader keeps checking until both writers have
  // finished their 100 writes. The flag must be set before the reader is joined, or that join
  // would not return.
  writers.clear();
  stop = true;
  reader.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"library.json"});
}

}  // namespace
}  // namespace marl_core::appdata

namespace marl_core::appdata {
namespace {

// Each overload ends in the string_view one. The const char* form takes its length from the
// terminating NUL, so data with zero bytes has to come through a form that carries a length, as
// the two raw bytes 0 and 0xff do here.
TEST(WriteFileAtomically, TakesTextStringsAndBytes) {
  marl_testing::TempDir tmp;
  const std::string text = "string";
  ASSERT_TRUE(write_file_atomically(tmp / "a", text));
  ASSERT_TRUE(write_file_atomically(tmp / "b", "literal"));
  const std::byte raw[] = {std::byte{0}, std::byte{0xff}};
  ASSERT_TRUE(write_file_atomically(tmp / "c", std::span<const std::byte>(raw)));
  EXPECT_EQ(marl_testing::read_file_bytes(tmp / "a"), "string");
  EXPECT_EQ(marl_testing::read_file_bytes(tmp / "b"), "literal");
  EXPECT_EQ(marl_testing::read_file_bytes(tmp / "c"), std::string("\0\xff", 2));
}

// The instance lock lives in the data folder: a process with a runtime
// folder and one without (sudo -u, ssh) resolve the same folders, so both
// meet the lock of the one index they would open.
TEST(ResolveAppDirs, TheRuntimeFolderChangesNoFolder) {
  struct Row {
    const char* name;
    const char* runtime;  // nullptr: unset
  };
  const Row rows[] = {
      {"runtime folder", "/run/user/7"},
      {"none", nullptr},
      {"relative ignored", "run"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    marl_testing::ScopedEnv env;
    env.unset("XDG_DATA_HOME");
    env.unset("XDG_CONFIG_HOME");
    env.set("HOME", "/h");
    row.runtime ? env.set("XDG_RUNTIME_DIR", row.runtime) : env.unset("XDG_RUNTIME_DIR");
    auto dirs = resolve_app_dirs();
    ASSERT_TRUE(dirs);
    EXPECT_EQ(dirs->data_local, fs::path("/h/.local/share/MarlPdf/data"));
    EXPECT_EQ(dirs->config, fs::path("/h/.config/MarlPdf"));
  }
}

// Follows links, so for a link this is the mode of what it leads to. The mask keeps the nine
// permission bits and drops sticky, setuid and setgid: 01777 reads as 0777.
fs::perms mode_of(const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; }

// The index holds every indexed PDF's text and history.json every search: a
// second local account must reach none of it. Folders the program makes (or
// made open in an earlier run) are 0700 and its files 0600; the user's own
// XDG folders keep their mode.
TEST(PrepareAppDirs, TheApplicationsFoldersAndFilesAreTheUsersAlone) {
  marl_testing::OtherUserDir tmp;
  marl_testing::ScopedEnv env;
  env.set("HOME", tmp.path().string());
  env.unset("XDG_DATA_HOME");
  env.unset("XDG_CONFIG_HOME");
  env.set("XDG_RUNTIME_DIR", (tmp / "run").string());
  fs::create_directories(tmp / "run");
  fs::permissions(tmp / "run", fs::perms::owner_all);
  // The user's own ~/.config, and the program's folder from an earlier run.
  fs::create_directories(tmp / ".config" / "MarlPdf");
  marl_testing::open_to_others(tmp / ".config");
  marl_testing::open_to_others(tmp / ".config" / "MarlPdf");
  auto dirs = resolve_app_dirs();
  ASSERT_TRUE(dirs);

  // Covers both ways to 0700. The existing config folder goes from 0755 to 0755 & 0700 = 0700,
  // while .local, share, MarlPdf and data are missing and are made private. The .config folder
  // lies above the one level counted as the application's own, so it is left alone.
  ASSERT_TRUE(prepare_app_dirs(*dirs));
  const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                    fs::perms::others_read | fs::perms::others_exec;
  EXPECT_EQ(mode_of(tmp / ".config"), open) << "the user's folder keeps its mode";
  for (const fs::path& folder : {tmp / ".config" / "MarlPdf", tmp / ".local",
                                 tmp / ".local" / "share", tmp / ".local" / "share" / "MarlPdf",
                                 dirs->data_local}) {
    SCOPED_TRACE(folder.string());
    EXPECT_EQ(mode_of(folder), fs::perms::owner_all);
  }

  EXPECT_FALSE(fs::exists(tmp / "run" / "MarlPdf")) << "the runtime folder holds nothing of ours";

  const fs::path history = dirs->config / "history.json";
  // prepare_app_dirs does not make models; the write itself does, and with the default private
  // access that folder must come out 0700 as well.
  const fs::path deeper = dirs->data_local / "models" / "digests.json";
  ASSERT_TRUE(write_file_atomically(history, "{}"));
  ASSERT_TRUE(write_file_atomically(deeper, "{}"));
  const auto private_file = fs::perms::owner_read | fs::perms::owner_write;
  EXPECT_EQ(mode_of(history), private_file);
  EXPECT_EQ(mode_of(deeper), private_file);
  EXPECT_EQ(mode_of(deeper.parent_path()), fs::perms::owner_all);

  // Comes after the mode checks on purpose, so those still run where no second account can be
  // used.
  if (auto why = tmp.why_not()) {
    GTEST_SKIP() << *why;
  }
  EXPECT_FALSE(marl_testing::other_user_can_open(history));
  EXPECT_FALSE(marl_testing::other_user_can_open(dirs->data_local));
  // What the check would have seen before: a 0644 file in a 0755 folder.
  fs::permissions(dirs->config, open);
  // The other account needs both: search permission on the folder (0755) and read permission on
  // the file (0644). If it still could not open the file, the two refusals above would say nothing
  // about the modes.
  fs::permissions(history, private_file | fs::perms::group_read | fs::perms::others_read);
  EXPECT_TRUE(marl_testing::other_user_can_open(history)) << "the check itself works";
}

TEST(PrepareAppDirs, RefusesADataFolderOfAnotherUser) {
  if (!marl_testing::can_act_as_other_user()) GTEST_SKIP() << "needs root to give a folder away";
  marl_testing::TempDir tmp;
  AppDirs dirs{"MarlPdf", tmp / "config" / "MarlPdf", tmp / "data" / "MarlPdf" / "data"};
  fs::create_directories(dirs.data_local);
  // make_own_folder changes the mode of folders owned by the effective user only, so this one is
  // left as it is and the refusal has to come from an ownership check.
  ASSERT_EQ(::chown(dirs.data_local.c_str(), marl_testing::kNobody, marl_testing::kNobody), 0);
  auto prepared = prepare_app_dirs(dirs);
  ASSERT_FALSE(prepared);
  EXPECT_THAT(prepared.error().message, HasSubstr("it must be this user's alone"));
}

// A base folder that others may write in (mode 1777, like /tmp): another
// account plants a "MarlPdf" link there that leads into a folder of the
// user's. The link is refused before anything is made through it, and the
// folder it leads to keeps its mode. A link the user made (the data moved to
// another disk) is followed.
TEST(PrepareAppDirs, RefusesALinkAnotherUserPlantedInPlaceOfAnOwnFolder) {
  struct Row {
    const char* name;
    bool planted_by_other;
    bool in_config;  // the link in place of the config folder, else of the data folder's parent
  };
  const Row rows[] = {
      {"another user's link in place of MarlPdf under the data base", true, false},
      {"another user's link in place of the config folder", true, true},
      {"the user's own link", false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Moves on to the next row and does not skip the test, so the row with the user's own link
    // also runs without the right to give files away.
    if (row.planted_by_other && !marl_testing::can_act_as_other_user()) continue;
    marl_testing::TempDir tmp;
    const fs::path shared = tmp / "shared";
    fs::create_directories(shared);
    // Mode 01777. The sticky bit is what lets the folder pass the rule although others may create
    // entries in it, so the test gets as far as the link.
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const fs::path target = tmp / "documents";
    fs::create_directories(target);
    marl_testing::open_to_others(target);
    // Only one of the two paths goes through the shared folder. The link at shared/MarlPdf is then
    // either the last name of the config path or the second-last of the data path, which are both
    // names that make_app_folder treats as the application's own.
    const AppDirs dirs{"MarlPdf", (row.in_config ? shared : tmp / "config") / "MarlPdf",
                       (row.in_config ? tmp / "data" : shared) / "MarlPdf" / "data"};
    const fs::path link = shared / "MarlPdf";
    fs::create_symlink(target, link);
    // lchown changes the owner of the link itself; chown would follow it and give away the
    // documents folder.
    if (row.planted_by_other)
      ASSERT_EQ(::lchown(link.c_str(), marl_testing::kNobody, marl_testing::kNobody), 0);

    auto prepared = prepare_app_dirs(dirs);
    if (row.planted_by_other) {
      ASSERT_FALSE(prepared);
      // The folder that could not be made, then the link that was refused.
      const std::string refused = row.in_config
                                      ? "cannot create the config folder " + dirs.config.string()
                                      : "cannot create the data folder " + dirs.data_local.string();
      // For the data folder the two paths differ: the message opens with the requested
      // .../MarlPdf/data, while the refused link is its parent .../MarlPdf, because the folders
      // are handled from the top down.
      EXPECT_THAT(prepared.error().message,
                  StartsWith(refused + ": the folder \"" + link.string() +
                             "\" is a symbolic link that another user made"));
      EXPECT_EQ(mode_of(target), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
      EXPECT_TRUE(fs::is_empty(target)) << "nothing was made through the link";
    } else {
      ASSERT_TRUE(prepared) << prepared.error().message;
      // The link stays, "data" is made in the folder it leads to, and that folder is closed from
      // 0755 to 0700 just as a real MarlPdf folder would be.
      EXPECT_TRUE(fs::is_symlink(link));
      EXPECT_TRUE(fs::is_directory(target / "data"));
      EXPECT_EQ(mode_of(target), fs::perms::owner_all);
    }
  }
}

TEST(WriteFileAtomically, SharedFilesAreReadableByOthers) {
  marl_testing::TempDir tmp;
  // The umask belongs to the whole process, so it is put back before any assertion can leave the
  // test.
  const mode_t old_mask = ::umask(022);
  auto written = write_file_atomically(tmp / "apps" / "marlpdf.desktop", "[Desktop Entry]\n",
                                       FileAccess::Shared);
  ::umask(old_mask);
  ASSERT_TRUE(written);
  EXPECT_EQ(mode_of(tmp / "apps" / "marlpdf.desktop"),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

}  // namespace
}  // namespace marl_core::appdata

namespace marl_core::appdata {
namespace {

// A folder that the user writes files into (the desktop's applications
// folder, say) and that a second, real account can write in too: that
// account plants a link there to a file of the user's. A write through
// anything that account could steer is refused and writes nothing, not even
// a folder; what the user set up (their own link, a sticky shared folder) is
// written as before.
TEST(WriteFileAtomically, RefusesWhatAnotherAccountCouldSteer) {
  // Who made the link, and where it sits: at the target file, or in place of a folder on the way
  // to it.
  enum class Link { None, Users, Others, OthersInPlaceOfAFolder };
  // Trailing fields may be left out of a row: {"a sticky folder open to all", 01777} is the user's
  // own folder with no link, and the write must succeed.
  struct Row {
    const char* name;
    mode_t folder_mode;
    bool folder_of_other = false;
    Link link = Link::None;
    const char* refusal = nullptr;  // nullptr: written
    bool group_of_other = false;    // the group of "nobody" (its primary group)
  };
  // The first two rows differ only in the sticky bit. The parent folder is checked before the link
  // at the target, so with 0777 the refusal names the folder, and only with 01777 does the check
  // get as far as the link.
  const Row rows[] = {
      {"another account's link in a folder open to all", 0777, false, Link::Others,
       "can be changed by other users"},
      {"another account's link in a sticky folder open to all", 01777, false, Link::Others,
       "is a symbolic link that another user made"},
      {"a folder open to all", 0777, false, Link::None, "can be changed by other users"},
      {"a folder that a group holding another account may write", 0775, false, Link::None,
       "can be changed by other users", true},
      {"a folder that only the user's own group may write", 0775, false, Link::None, nullptr,
       false},
      {"a folder of another account", 0755, true, Link::None, "belongs to another user"},
      {"another account's link in place of a folder on the way", 01777, false,
       Link::OthersInPlaceOfAFolder, "is a symbolic link that another user made"},
      {"a sticky folder open to all", 01777},
      {"the user's own link", 0755, false, Link::Users},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    marl_testing::OtherUserDir tmp;
    if (auto why = tmp.why_not()) {
      GTEST_SKIP() << *why;
    }
    const fs::path home = tmp / "home";
    fs::create_directories(home);
    marl_testing::open_to_others(home);
    // The file a planted link leads to. In the refused rows it must keep this text; in the row
    // with the user's own link it is the file that gets replaced.
    const fs::path victim = home / "victim.txt";
    marl_testing::write_file_bytes(victim, "the user's own words");
    const fs::path shared = tmp / "applications";
    fs::create_directory(shared);
    // Set explicitly, because the mode of a newly created folder is reduced by the umask and would
    // lose the write bits the rows depend on.
    ASSERT_EQ(::chmod(shared.c_str(), row.folder_mode), 0);
    if (row.folder_of_other) {
      ASSERT_EQ(::chown(shared.c_str(), marl_testing::kNobody, marl_testing::kNobody), 0);
    }
    if (row.group_of_other) {
      // The owner stays the same and only the group changes, so the group's write bit in 0775 is
      // the one thing that lets another account in.
      ASSERT_EQ(::chown(shared.c_str(), ::geteuid(), marl_testing::kNobody), 0);
    }
    // This row expects success, which holds only if no other account shares the group that the new
    // folder received.
    if (row.folder_mode == 0775 && !row.group_of_other) {
      struct stat st {};
      ASSERT_EQ(::stat(shared.c_str(), &st), 0);
      if (!group_is_users_own(st.st_gid)) GTEST_SKIP() << "the test's group is not its own";
    }
    fs::path target = shared / "marlpdf.desktop";
    switch (row.link) {
      case Link::None:
        break;
      case Link::Users:
        fs::create_symlink(victim, target);
        break;
      case Link::Others:
        ASSERT_TRUE(marl_testing::other_user_makes_link(victim, target));
        break;
      case Link::OthersInPlaceOfAFolder:
        ASSERT_TRUE(marl_testing::other_user_makes_link(home, shared / "menu"));
        // "menu" is a link into home and "sub" does not exist. Had the writer followed the link
        // while making folders, "sub" would appear in home, which the listing of home below would
        // show.
        target = shared / "menu" / "sub" / "marlpdf.desktop";
        break;
    }
    const mode_t old_mask = ::umask(022);
    auto written = write_file_atomically(target, "[Desktop Entry]\n", FileAccess::Shared);
    ::umask(old_mask);
    if (row.refusal) {
      ASSERT_FALSE(written);
      EXPECT_THAT(written.error().message, HasSubstr(row.refusal));
      EXPECT_EQ(marl_testing::read_file_bytes(victim), "the user's own words");
      EXPECT_EQ(entries(home), std::vector<std::string>{"victim.txt"}) << "nothing was made";
      // symlink_status looks at the link itself. Plain status would follow the planted link to the
      // victim, report a regular file and fail the check although nothing was written.
      EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(shared / "marlpdf.desktop")));
    } else {
      ASSERT_TRUE(written) << written.error().message;
      // A write through the user's own link replaces the file it leads to, so the new text is
      // looked for there while the link stays in the shared folder.
      const fs::path file = row.link == Link::Users ? victim : target;
      EXPECT_EQ(marl_testing::read_file_bytes(file), "[Desktop Entry]\n");
      EXPECT_EQ(fs::is_symlink(target), row.link == Link::Users) << "the user's link stays";
    }
  }
}

}  // namespace
}  // namespace marl_core::appdata
