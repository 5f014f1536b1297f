// The rule for the user's files and the program's folders, tried as real
// accounts of this system do: an account with a group of its own under the
// umask Debian and Ubuntu give it (002), or none at all (000), and accounts
// that share a group or plant files in the user's place.

#include "appdata/trusted_path.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "appdata/app_dirs.h"
#include "appdata/candidate_folders.h"
#include "appdata/desktop_integration.h"
#include "appdata/instance_lock.h"
#include "appdata/json_file.h"
#include "appdata/settings.h"
#include "appdata/user_files.h"
#include "paths/path_key.h"
#include "testing/other_user.h"
#include "testing/test_account.h"

namespace marl_core::appdata {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Account = marl_testing::TestAccount;

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

std::string octal(mode_t m) { return fmt::format("{:04o}", m); }

// A plain write, for the child processes (no test assertion there).
bool plant(const fs::path& file, const std::string& bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  return ok;
}

// The account's own home below a folder every account may enter.
fs::path make_home(const marl_testing::OtherUserDir& tmp, const Account& user) {
  const fs::path home = tmp / user.name();
  fs::create_directory(home);
  EXPECT_EQ(::chown(home.c_str(), user.uid(), user.gid()), 0);
  EXPECT_EQ(::chmod(home.c_str(), 0755), 0);
  return home;
}

// The XDG variables of the home: none, as on a desktop.
void use_home(const fs::path& home) {
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("XDG_DATA_HOME");
}

std::optional<std::string> expect_mode(const fs::path& p, mode_t want) {
  if (mode_of(p) == want) return std::nullopt;
  return p.string() + " is " + octal(mode_of(p)) + ", not " + octal(want);
}

// What the program does for the user at a start and in a session: make its
// folders, take the instance lock, write the second launch's request, save
// settings, pins and history and read them back, and make the menu and
// autostart entries. None when all of it worked.
std::optional<std::string> a_session(const fs::path& home) {
  use_home(home);
  auto dirs = resolve_app_dirs();
  if (!dirs) return "no folders";
  if (auto prepared = prepare_app_dirs(*dirs); !prepared) return prepared.error().message;
  auto lock = acquire_instance_lock(dirs->data_local, false);
  if (!lock || !lock->locked) return "no instance lock: " + (lock ? std::string() : lock.error());
  if (auto w = write_file_atomically(dirs->data_local / "second-launch-request", "fractions"); !w)
    return "-q: " + w.error().message;
  AppSettings settings;
  settings.roots = {home / "Documents"};
  if (auto saved = save_settings(*dirs, settings); !saved) return "settings: " + saved.error().message;
  if (load_settings(*dirs).roots != settings.roots) return "the settings did not come back";
  PinnedPages pins;
  pins.pins.push_back({home / "a.pdf", 3, "label"});
  if (auto saved = save_pins(*dirs, pins); !saved) return "pins: " + saved.error().message;
  if (load_pins(*dirs) != pins) return "the pins did not come back";
  SearchHistory history;
  history.patterns = {"fractions"};
  if (auto saved = save_search_history(*dirs, history); !saved)
    return "history: " + saved.error().message;
  if (auto w = write_file_atomically(window_fonts_path(*dirs), "DejaVu Sans\n"); !w)
    return "window fonts: " + w.error().message;
  auto log = open_trusted_file(gui_log_path(*dirs), O_WRONLY | O_CREAT | O_APPEND, 0600, 0700);
  if (!log) return "log: " + log.error().error.message;
  auto folders = resolve_desktop_folders();
  if (!folders) return "no desktop folders";
  register_autostart_and_shortcut_for(fs::path("/usr/bin/marlpdf"), dirs->data_local, folders);
  for (const fs::path& entry : {folders->menu_file, folders->autostart_file}) {
    if (!fs::is_regular_file(entry)) return entry.string() + " was not made";
    if (auto m = expect_mode(entry, 0644)) return m;
    if (auto m = expect_mode(entry.parent_path(), 0755)) return m;
  }
  for (const fs::path& own : {dirs->config, dirs->data_local.parent_path(), dirs->data_local})
    if (auto m = expect_mode(own, 0700)) return m;
  if (!json_file::take_refused_reads().empty()) return "a read was refused";
  return std::nullopt;
}

// An ordinary desktop: the account's group is its own, and under umask 002
// the folders that other programs made first are 0775. Under umask 000 the
// program makes every folder itself; they come out as modes the rule takes,
// so the next start takes them too.
TEST(TrustedPath, AnOrdinaryHomeWorksUnderItsUmask) {
  for (const mode_t mask : {mode_t{002}, mode_t{000}}) {
    SCOPED_TRACE("umask " + octal(mask));
    marl_testing::OtherUserDir tmp;
    if (auto why = tmp.why_not()) GTEST_SKIP() << *why;
    auto user = Account::make();
    if (!user) GTEST_SKIP() << user.error();
    const fs::path home = make_home(tmp, **user);
    auto others_folders = (*user)->run(mask, [&]() -> std::optional<std::string> {
      if (mask != 002) return std::nullopt;
      // What other programs of the desktop make before this one runs.
      for (const char* f : {".config", ".local", ".local/share"})
        if (::mkdir((home / f).c_str(), 0777) != 0) return "mkdir failed";
      return expect_mode(home / ".local/share", 0775);
    });
    ASSERT_EQ(others_folders, std::nullopt);
    EXPECT_EQ((*user)->run(mask, [&] { return a_session(home); }), std::nullopt);
    EXPECT_EQ((*user)->run(mask, [&] { return a_session(home); }), std::nullopt)
        << "the next start takes what the first one made";
  }
}

// Reading the user's files leaves them as they are: user-dirs.dirs belongs
// to xdg-user-dirs and stays 0664 under umask 002 after every start reads
// it; only a file the program opens to write (its log) is closed up to its
// own mode.
TEST(TrustedPath, AReadNeverChangesAFilesMode) {
  marl_testing::OtherUserDir tmp;
  if (auto why = tmp.why_not()) GTEST_SKIP() << *why;
  auto user = Account::make();
  if (!user) GTEST_SKIP() << user.error();
  const fs::path home = make_home(tmp, **user);
  EXPECT_EQ((*user)->run(002, [&]() -> std::optional<std::string> {
    if (::mkdir((home / ".config").c_str(), 0777) != 0 ||
        ::mkdir((home / "Documents").c_str(), 0777) != 0)
      return "mkdir failed";
    const fs::path dirs_file = home / ".config" / "user-dirs.dirs";
    const fs::path notes = home / "notes.txt";
    const fs::path written = home / "written.log";
    for (const fs::path& f : {dirs_file, notes, written})
      if (!plant(f, "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n") || ::chmod(f.c_str(), 0664) != 0)
        return "no file";  // as xdg-user-dirs leaves it under umask 002
    if (auto m = expect_mode(dirs_file, 0664)) return m;
    const auto found = list_candidate_folders_from(CandidateSources{home, dirs_file, {}, {}});
    if (found.empty() || found.front().path != home / "Documents")
      return "the folders file was not read";
    if (auto m = expect_mode(dirs_file, 0664)) return "after the read: " + *m;
    if (!open_trusted_file(notes, O_RDONLY)) return "no read";
    if (auto m = expect_mode(notes, 0664)) return "after a read: " + *m;
    if (!open_trusted_file(written, O_WRONLY | O_APPEND)) return "no write";
    return expect_mode(written, 0600);
  }),
            std::nullopt);
}

// A group-writable folder whose group holds another account, as a member or
// as that account's primary group, is not the user's alone: refused, and the
// message names the folder and what to change. So is one whose group lists
// no other account but is not named after the user: a directory service's
// shared group need not list the accounts that have it as primary group.
TEST(TrustedPath, AGroupThatHoldsAnotherAccountIsRefused) {
  enum class Other { Member, SharesPrimaryGroup, NotListed };
  for (const Other how : {Other::Member, Other::SharesPrimaryGroup, Other::NotListed}) {
    SCOPED_TRACE(how == Other::Member               ? "another member"
                 : how == Other::SharesPrimaryGroup ? "another account's primary group"
                                                    : "a group not named after the user");
    marl_testing::OtherUserDir tmp;
    if (auto why = tmp.why_not()) GTEST_SKIP() << *why;
    auto user = Account::make();
    if (!user) GTEST_SKIP() << user.error();
    std::expected<std::unique_ptr<Account>, std::string> other;
    if (how == Other::Member) other = Account::make({"-G", (*user)->name()});
    if (how == Other::SharesPrimaryGroup) other = Account::make({"-N", "-g", (*user)->name()});
    if (how == Other::NotListed) {
      ASSERT_TRUE((*user)->rename_group()) << "groupmod failed";
    } else {
      ASSERT_TRUE(other) << other.error();
    }
    const fs::path home = make_home(tmp, **user);
    auto failed = (*user)->run(002, [&]() -> std::optional<std::string> {
      for (const char* f : {".config", ".local", ".local/share"})
        if (::mkdir((home / f).c_str(), 0777) != 0) return "mkdir failed";
      use_home(home);
      auto dirs = resolve_app_dirs();
      auto prepared = prepare_app_dirs(*dirs);
      if (prepared) return "the start took a folder another account may change";
      const std::string want = "chmod g-w " + paths::shell_word_in_message(home / ".config");
      if (prepared.error().message.find(want) == std::string::npos)
        return "the start said: " + prepared.error().message;
      if (how == Other::NotListed &&
          prepared.error().message.find("holds other accounts") != std::string::npos)
        return "a reason that is not true: " + prepared.error().message;
      auto saved = save_settings(*dirs, AppSettings{});
      if (saved) return "settings were saved in a folder another account may change";
      if (saved.error().message.find(want) == std::string::npos)
        return "the save said: " + saved.error().message;
      return std::nullopt;
    });
    EXPECT_EQ(failed, std::nullopt);
  }
}

// A folder of the program's that a run with sudo left to root (0700): the
// start, a save and a read each say whose it is and the command that gives
// it back, not a chmod that the user may not run.
TEST(TrustedPath, AFolderLeftToRootIsAdvisedBackToTheUser) {
  marl_testing::OtherUserDir tmp;
  if (auto why = tmp.why_not()) GTEST_SKIP() << *why;
  auto user = Account::make();
  if (!user) GTEST_SKIP() << user.error();
  const fs::path home = make_home(tmp, **user);
  ASSERT_EQ((*user)->run(002, [&] { return a_session(home); }), std::nullopt);
  const fs::path config = home / ".config" / "MarlPdf";
  const fs::path data = home / ".local" / "share" / "MarlPdf" / "data";
  const auto give_back = [&](const fs::path& f) {
    return "belongs to root, not to this user (a run with sudo leaves that); give it back: "
           "sudo chown -R " + (*user)->name() + ": " + paths::shell_word_in_message(f);
  };
  ASSERT_EQ(::chown(data.c_str(), 0, 0), 0);
  EXPECT_EQ((*user)->run(002, [&]() -> std::optional<std::string> {
    use_home(home);
    auto prepared = prepare_app_dirs(*resolve_app_dirs());
    if (prepared) return "a data folder of root's was used";
    if (prepared.error().message.find(give_back(data)) == std::string::npos)
      return "the start said: " + prepared.error().message;
    return std::nullopt;
  }),
            std::nullopt);
  ASSERT_EQ(::chown(data.c_str(), (*user)->uid(), (*user)->gid()), 0);
  ASSERT_EQ(::chown(config.c_str(), 0, 0), 0);
  EXPECT_EQ((*user)->run(002, [&]() -> std::optional<std::string> {
    use_home(home);
    auto dirs = resolve_app_dirs();
    if (!load_settings(*dirs).roots.empty()) return "settings were read";
    const auto refused = json_file::take_refused_reads();
    if (refused.empty() || refused[0].find(give_back(config)) == std::string::npos)
      return "the read said: " + (refused.empty() ? std::string("nothing") : refused[0]);
    auto saved = save_settings(*dirs, AppSettings{});
    if (saved) return "settings were saved in root's folder";
    if (saved.error().message.find(give_back(config)) == std::string::npos)
      return "the save said: " + saved.error().message;
    return std::nullopt;
  }),
            std::nullopt);
}

// Files of the program's that a run with sudo left to root (the instance
// lock, the log): the start and the log say whose each is and the command
// that gives it back, not a bare "Permission denied".
TEST(TrustedPath, AFileLeftToRootIsAdvisedBackToTheUser) {
  marl_testing::OtherUserDir tmp;
  if (auto why = tmp.why_not()) GTEST_SKIP() << *why;
  auto user = Account::make();
  if (!user) GTEST_SKIP() << user.error();
  const fs::path home = make_home(tmp, **user);
  ASSERT_EQ((*user)->run(002, [&] { return a_session(home); }), std::nullopt);
  const fs::path data = home / ".local" / "share" / "MarlPdf" / "data";
  const fs::path lock = data / "instance.lock";
  const fs::path log = data / "logs" / "marlpdf.log";
  for (const fs::path& f : {lock, log}) {
    ASSERT_EQ(::chown(f.c_str(), 0, 0), 0) << f;
    ASSERT_EQ(::chmod(f.c_str(), 0644), 0) << f;
  }
  const auto give_back = [&](const fs::path& f) {
    return "the file " + paths::quoted_path_in_message(f) +
           " belongs to root, not to this user (a run with sudo leaves that); give it back: "
           "sudo chown " + (*user)->name() + ": " + paths::shell_word_in_message(f);
  };
  EXPECT_EQ((*user)->run(002, [&]() -> std::optional<std::string> {
    use_home(home);
    auto dirs = resolve_app_dirs();
    auto locked = acquire_instance_lock(dirs->data_local, false);
    if (locked) return "root's lock was taken";
    if (locked.error().find(give_back(lock)) == std::string::npos) return "the lock: " + locked.error();
    auto opened = open_trusted_file(gui_log_path(*dirs), O_WRONLY | O_CREAT | O_APPEND, 0600, 0700);
    if (opened) return "root's log was opened";
    if (opened.error().error.message.find(give_back(log)) == std::string::npos)
      return "the log: " + opened.error().error.message;
    return std::nullopt;
  }),
            std::nullopt);
}

// Where a folder on the way is not the user's, the advice never hands the
// user another account's folder, nor one of the system's: what was planted
// there would become the user's. Only a leftover of a run with sudo in the
// user's own places is offered back (above); anything else is to be moved
// away or left by pointing the variable elsewhere.
TEST(TrustedPath, OnlyTheUsersOwnPlacesAreOfferedToBeTakenBack) {
  marl_testing::OtherUserDir tmp;
  if (auto why = tmp.why_not()) GTEST_SKIP() << *why;
  auto user = Account::make();
  if (!user) GTEST_SKIP() << user.error();
  auto other = Account::make();
  ASSERT_TRUE(other) << other.error();
  const fs::path home = make_home(tmp, **user);
  const fs::path theirs = tmp / "theirs";
  const fs::path systems_open = tmp / "systems-open";
  const fs::path systems = tmp / "systems";
  fs::create_directory(theirs);
  ASSERT_EQ(::chown(theirs.c_str(), (*other)->uid(), (*other)->gid()), 0);
  ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
  fs::create_directory(systems_open);
  ASSERT_EQ(::chmod(systems_open.c_str(), 0777), 0);
  fs::create_directories(systems / "shared");
  ASSERT_EQ(::chmod(systems.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((systems / "shared").c_str(), 0755), 0);
  const std::string other_name = (*other)->name();
  const auto never_adopted = [](const std::string& said) -> std::optional<std::string> {
    if (said.find("chown") != std::string::npos || said.find("sudo") != std::string::npos)
      return "offered to take over: " + said;
    if (said.find("point XDG_DATA_HOME at a folder of this user's") == std::string::npos)
      return "no way out: " + said;
    return std::nullopt;
  };
  EXPECT_EQ((*user)->run(002, [&]() -> std::optional<std::string> {
    use_home(home);
    for (const fs::path& base : {theirs, systems_open}) {
      ::setenv("XDG_DATA_HOME", base.c_str(), 1);
      auto prepared = prepare_app_dirs(*resolve_app_dirs());
      if (prepared) return base.string() + " was used";
      if (auto bad = never_adopted(prepared.error().message)) return bad;
      if (base == theirs &&
          prepared.error().message.find("belongs to another user (" + other_name + ")") ==
              std::string::npos)
        return "the owner was not named: " + prepared.error().message;
    }
    // Root's folder, neither the program's nor in the user's home: a write
    // there is denied.
    ::setenv("XDG_DATA_HOME", systems.c_str(), 1);
    auto written = write_file_atomically(systems / "shared" / "x", "x");
    if (written) return "wrote in root's folder";
    if (auto bad = never_adopted(written.error().message)) return bad;
    // The root of a sandbox that maps none of the host's accounts.
    struct stat st {};
    if (::stat("/", &st) != 0) return "no stat of /";
    st.st_uid = 65534;
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    const std::string said = folder_not_users("/", st).message;
    if (said.find("chown") != std::string::npos || said.find("move it away") != std::string::npos)
      return "for /: " + said;
    return std::nullopt;
  }),
            std::nullopt);
}

// Writes `text` to the file `path` of /proc; true when all of it went.
bool write_proc(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// In a sandbox's user namespace that maps only the user's own ids (unshare
// -U, bubblewrap), the host's root folders, `/` first, show an owner the
// namespace does not map: they are the system's as outside, so the program
// starts there. Outside one, that uid is a real account like any other, and
// its folder on the way is refused.
TEST(TrustedPath, ASandboxThatMapsOnlyTheUserStartsAndNobodyIsStillAnAccountOutside) {
  marl_testing::OtherUserDir tmp;
  if (auto why = tmp.why_not()) GTEST_SKIP() << *why;
  auto user = Account::make();
  if (!user) GTEST_SKIP() << user.error();
  const fs::path home = make_home(tmp, **user);
  const fs::path nobodys = tmp / "nobodys";
  fs::create_directory(nobodys);
  ASSERT_EQ(::chown(nobodys.c_str(), marl_testing::kNobody, marl_testing::kNobody), 0);
  ASSERT_EQ(::chmod(nobodys.c_str(), 0755), 0);
  const std::string no_sandbox = "no user namespace: ";
  auto failed = (*user)->run(002, [&]() -> std::optional<std::string> {
    auto outside = trusted_folder(nobodys);
    if (outside) return "outside a sandbox, nobody's folder was taken";
    if (outside.error().message.find("belongs to another user (nobody)") == std::string::npos)
      return "outside, said: " + outside.error().message;
    const std::string uid = std::to_string(::getuid());
    const std::string gid = std::to_string(::getgid());
    // The child's /proc files are root's once it changed its uid, unless it
    // may be dumped again.
    ::prctl(PR_SET_DUMPABLE, 1);
    if (::unshare(CLONE_NEWUSER) != 0) return no_sandbox + std::strerror(errno);
    if (!write_proc("/proc/self/setgroups", "deny") ||
        !write_proc("/proc/self/uid_map", uid + " " + uid + " 1\n") ||
        !write_proc("/proc/self/gid_map", gid + " " + gid + " 1\n"))
      return no_sandbox + "the id maps could not be written";
    struct stat root {};
    if (::stat("/", &root) != 0 || root.st_uid == 0) return "/ still shows root as its owner";
    return a_session(home);
  });
  if (failed && failed->starts_with(no_sandbox)) GTEST_SKIP() << *failed;
  EXPECT_EQ(failed, std::nullopt);
}

// An access list (POSIX ACL) in its stored form: version 2, then each entry
// as a tag, its permissions and an id, little-endian, in the kernel's order.
std::string access_list(const std::vector<std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>>& entries) {
  std::string out;
  const auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  put(2, 4);
  for (const auto& [tag, perm, id] : entries) {
    put(tag, 2);
    put(perm, 2);
    put(id, 4);
  }
  return out;
}

// A folder of the user's own group that reads 0775 because an access list
// gives another account, or another group, write (setfacl -m u:other:rwx):
// the mode's group bits are the list's mask, and the named entry is what
// lets the other account in. Refused, saying how to close it; a list that
// gives others only read and the user's own entry write are taken.
TEST(TrustedPath, AnAccessListThatLetsAnotherAccountWriteIsRefused) {
  marl_testing::OtherUserDir tmp;
  if (auto why = tmp.why_not()) GTEST_SKIP() << *why;
  auto user = Account::make();
  if (!user) GTEST_SKIP() << user.error();
  auto other = Account::make();
  ASSERT_TRUE(other) << other.error();
  constexpr std::uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08,
                          kMask = 0x10, kOther = 0x20;
  constexpr std::uint32_t kNoId = 0xffffffff;
  const struct {
    const char* what;
    std::uint16_t tag;
    std::uint16_t perm;
    uid_t id;
    bool taken;
  } cases[] = {
      {"another account may write", kUser, 7, (*other)->uid(), false},
      {"another account's group may write", kGroup, 7, (*other)->gid(), false},
      {"another account may only read", kUser, 5, (*other)->uid(), true},
      {"the user's own entry", kUser, 7, (*user)->uid(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    marl_testing::OtherUserDir place;
    const fs::path home = make_home(place, **user);
    const fs::path config = home / ".config";
    ASSERT_EQ((*user)->run(002, [&]() -> std::optional<std::string> {
      if (::mkdir(config.c_str(), 0755) != 0) return "mkdir failed";
      return std::nullopt;
    }),
              std::nullopt);
    const std::string list = access_list({{kUserObj, 7, kNoId},
                                          {c.tag == kUser ? c.tag : kGroupObj, c.tag == kUser ? c.perm : 5,
                                           c.tag == kUser ? c.id : kNoId},
                                          {c.tag == kUser ? kGroupObj : c.tag, c.tag == kUser ? 5 : c.perm,
                                           c.tag == kUser ? kNoId : c.id},
                                          {kMask, 7, kNoId},
                                          {kOther, 5, kNoId}});
    if (::setxattr(config.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0)
      GTEST_SKIP() << "no access lists here: " << std::strerror(errno);
    ASSERT_EQ(expect_mode(config, 0775), std::nullopt) << "the mask shows as the group's bits";
    auto failed = (*user)->run(002, [&]() -> std::optional<std::string> {
      use_home(home);
      auto prepared = prepare_app_dirs(*resolve_app_dirs());
      if (c.taken) return prepared ? std::nullopt : std::optional(prepared.error().message);
      if (prepared) return "a folder another account may write was taken";
      const std::string want = "chmod g-w " + paths::shell_word_in_message(config);
      if (prepared.error().message.find(want) == std::string::npos ||
          prepared.error().message.find("access list") == std::string::npos)
        return "said: " + prepared.error().message;
      return std::nullopt;
    });
    EXPECT_EQ(failed, std::nullopt);
  }
}

// The read(2) calls this process has made so far (/proc/self/io).
long long reads_so_far() {
  const int fd = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char buf[512];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return -1;
  buf[n] = 0;
  const char* at = std::strstr(buf, "syscr: ");
  return at == nullptr ? -1 : std::atoll(at + 7);
}

// The group check on an ordinary home (umask 002, three 0775 folders on the
// way) reads the account database once, not at every folder and every save;
// an account added to the user's group later is seen all the same.
TEST(TrustedPath, TheAccountListIsReadOnceAndChangesAreSeen) {
  marl_testing::OtherUserDir tmp;
  if (auto why = tmp.why_not()) GTEST_SKIP() << *why;
  auto user = Account::make();
  if (!user) GTEST_SKIP() << user.error();
  const fs::path home = make_home(tmp, **user);
  const fs::path ready = home / "ready";
  const fs::path added = home / "added";
  std::optional<std::string> failed;
  std::atomic<bool> ended{false};
  std::thread as_user([&] {
    failed = (*user)->run(002, [&]() -> std::optional<std::string> {
      for (const char* f : {".config", ".local", ".local/share"})
        if (::mkdir((home / f).c_str(), 0777) != 0) return "mkdir failed";
      // /proc/self/io is root's once the child changed its uid, unless it
      // may be dumped again.
      ::prctl(PR_SET_DUMPABLE, 1);
      const fs::path share = home / ".local" / "share";
      if (!trusted_folder(share)) return "the ordinary home was refused";
      // Other tests running beside this one add and remove accounts, and a
      // changed account database is rightly read again: a round of looks
      // during such a change may read. Reading at every look reads in
      // every round.
      long long reads = 0;
      for (int round = 0; round < 5; ++round) {
        const long long before = reads_so_far();
        const long long one_look = reads_so_far() - before;  // the look itself
        const long long start = reads_so_far();
        for (int i = 0; i < 20; ++i)
          if (!trusted_folder(share)) return "refused at a later look";
        reads = reads_so_far() - start - one_look;
        if (before < 0) return "no /proc/self/io";
        if (reads == 0) break;
      }
      if (reads > 0) return std::to_string(reads) + " reads for 20 looks at the same folders";
      if (!plant(ready, "")) return "no ready file";
      for (int i = 0; i < 6000 && !fs::exists(added); ++i) ::usleep(10000);
      auto later = trusted_folder(share);
      if (later) return "a group that now holds another account was taken";
      if (later.error().message.find("chmod g-w") == std::string::npos)
        return "said: " + later.error().message;
      return std::nullopt;
    });
    ended = true;
  });
  for (int i = 0; i < 6000 && !ended && !fs::exists(ready); ++i) ::usleep(10000);
  auto other = Account::make({"-G", (*user)->name()});
  std::ofstream(added.string()) << "";
  as_user.join();
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ(failed, std::nullopt);
}

// A thread that looks at a folder's group while the process ends (a model
// download that the window's quit left running) finds the verdicts still
// there. (A read of a freed list passes unseen in a plain build; the
// sanitizer build, MARL_SANITIZE, sees it.)
TEST(TrustedPath, TheGroupVerdictsOutliveTheEndOfTheProcess) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    static std::atomic<int> looks{0};
    for (gid_t first = 0; first < 4; ++first)
      std::thread([first] {
        for (gid_t i = 0;; ++i) {
          struct stat st {};
          st.st_uid = ::geteuid();
          st.st_gid = 100000 + first + 4 * (i % 32);
          st.st_mode = S_IFDIR | 0775;
          (void)others_may_change(st);
          looks.fetch_add(1);
        }
      }).detach();
    while (looks.load() < 200) std::this_thread::yield();
    std::exit(0);  // the static objects are destroyed while the threads look
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// An account whose primary group has no entry in the group database (a
// container run as uid:gid): the group is the user's own when no other
// account has it as primary group, so the ordinary home works.
TEST(TrustedPath, APrimaryGroupWithoutAnEntryIsTheUsersOwn) {
  marl_testing::OtherUserDir tmp;
  if (auto why = tmp.why_not()) GTEST_SKIP() << *why;
  auto user = Account::make();
  if (!user) GTEST_SKIP() << user.error();
  if (!(*user)->drop_group_entry()) GTEST_SKIP() << "groupdel -f failed";
  const fs::path home = make_home(tmp, **user);
  EXPECT_EQ((*user)->run(002, [&]() -> std::optional<std::string> {
    if (::getgrgid(::getgid()) != nullptr) return "the group still has an entry";
    for (const char* f : {".config", ".local", ".local/share"})
      if (::mkdir((home / f).c_str(), 0777) != 0) return "mkdir failed";
    return a_session(home);
  }),
            std::nullopt);
}

// A uid and the gid after it that neither the account nor the group
// database knows, or none.
std::optional<uid_t> unknown_ids() {
  for (uid_t id = 61000; id < 62000; id += 2)
    if (::getpwuid(id) == nullptr && ::getgrgid(id) == nullptr && ::getgrgid(id + 1) == nullptr)
      return id;
  return std::nullopt;
}

// A process with no account entry (a container run as --user uid:gid) under
// umask 002, its base folders 0775: its group is its own when it is
// numbered like the user and no account holds it, so it starts; a group
// numbered otherwise is refused with the reason that holds.
TEST(TrustedPath, AUserWithoutAnAccountEntryIsJudgedByItsOwnGroup) {
  if (!marl_testing::can_act_as_other_user()) GTEST_SKIP() << "needs root to take another uid";
  marl_testing::OtherUserDir tmp;
  if (auto why = tmp.why_not()) GTEST_SKIP() << *why;
  const auto id = unknown_ids();
  if (!id) GTEST_SKIP() << "no free uid";
  for (const gid_t gid : {gid_t{*id}, gid_t{*id + 1}}) {
    SCOPED_TRACE("gid " + std::to_string(gid));
    const fs::path home = tmp / ("nobody-" + std::to_string(gid));
    fs::create_directory(home);
    ASSERT_EQ(::chown(home.c_str(), *id, gid), 0);
    ASSERT_EQ(::chmod(home.c_str(), 0755), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(*id) != 0) ::_exit(2);
      ::umask(002);
      for (const char* f : {".config", ".local", ".local/share"})
        if (::mkdir((home / f).c_str(), 0777) != 0) ::_exit(3);
      if (gid == *id) ::_exit(a_session(home) ? 4 : 0);
      use_home(home);
      auto prepared = prepare_app_dirs(*resolve_app_dirs());
      if (prepared) ::_exit(5);
      const std::string& said = prepared.error().message;
      if (said.find("holds other accounts") != std::string::npos) ::_exit(6);
      if (said.find("has no account entry") == std::string::npos ||
          said.find("chmod g-w " + paths::shell_word_in_message(home / ".config")) ==
              std::string::npos)
        ::_exit(7);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// Another account puts files in the user's place: a config folder left
// 1777 takes its settings.json (a plain file of its own) and a link to its
// pins; a data base folder left 0777 or 1777 takes a MarlPdf folder of its
// own. None of it is applied or used; each refusal says why.
TEST(TrustedPath, WhatAnotherAccountPutInTheUsersPlaceIsNotRead) {
  marl_testing::OtherUserDir tmp;
  if (auto why = tmp.why_not()) GTEST_SKIP() << *why;
  auto user = Account::make();
  if (!user) GTEST_SKIP() << user.error();
  auto other = Account::make();
  ASSERT_TRUE(other) << other.error();
  const fs::path home = make_home(tmp, **user);
  const fs::path other_home = make_home(tmp, **other);
  ASSERT_EQ((*user)->run(022, [&]() -> std::optional<std::string> {
    if (::mkdir((home / ".config").c_str(), 0755) != 0) return "no ~/.config";
    use_home(home);
    auto dirs = resolve_app_dirs();
    if (auto prepared = prepare_app_dirs(*dirs); !prepared) return prepared.error().message;
    ::chmod(dirs->config.c_str(), 01777);
    return std::nullopt;
  }),
            std::nullopt);
  const fs::path config = home / ".config" / "MarlPdf";
  ASSERT_EQ((*other)->run(022, [&]() -> std::optional<std::string> {
    AppSettings planted;
    planted.roots = {home / "private"};
    auto text = settings_to_json(planted);
    if (!plant(config / "settings.json", *text)) return "no plant";
    PinnedPages pins;
    pins.pins.push_back({home / "private" / "a.pdf", 1, "planted"});
    AppDirs theirs{"MarlPdf", other_home, other_home};
    if (!save_pins(theirs, pins)) return "no pins of their own";
    if (::symlink((other_home / "pins.json").c_str(), (config / "pins.json").c_str()) != 0)
      return "no link";
    return std::nullopt;
  }),
            std::nullopt);
  EXPECT_EQ((*user)->run(022, [&]() -> std::optional<std::string> {
    use_home(home);
    auto dirs = resolve_app_dirs();
    if (!load_settings(*dirs).roots.empty()) return "the planted settings were applied";
    if (!load_pins(*dirs).pins.empty()) return "the planted pins were read";
    const auto refused = json_file::take_refused_reads();
    if (refused.size() != 2) return "refusals: " + std::to_string(refused.size());
    if (refused[0].find("settings.json was not read: the file") == std::string::npos ||
        refused[0].find("belongs to another user (" + (*other)->name() + ")") == std::string::npos)
      return "said: " + refused[0];
    if (refused[1].find("is a symbolic link that another user made") == std::string::npos)
      return "said: " + refused[1];
    return std::nullopt;
  }),
            std::nullopt);

  for (const mode_t base_mode : {mode_t{0777}, mode_t{01777}}) {
    SCOPED_TRACE(octal(base_mode));
    const fs::path data_home = home / ("data-" + octal(base_mode));
    ASSERT_EQ((*user)->run(022, [&]() -> std::optional<std::string> {
      if (::mkdir(data_home.c_str(), 0700) != 0 || ::chmod(data_home.c_str(), base_mode) != 0)
        return "no base folder";
      return std::nullopt;
    }),
              std::nullopt);
    ASSERT_EQ((*other)->run(022, [&]() -> std::optional<std::string> {
      if (::mkdir((data_home / "MarlPdf").c_str(), 0777) != 0) return "no folder of theirs";
      ::chmod((data_home / "MarlPdf").c_str(), 0777);
      return std::nullopt;
    }),
              std::nullopt);
    EXPECT_EQ((*user)->run(022, [&]() -> std::optional<std::string> {
      use_home(home);
      ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
      auto dirs = resolve_app_dirs();
      auto prepared = prepare_app_dirs(*dirs);
      if (prepared) return "a folder of another account's was used";
      const std::string& said = prepared.error().message;
      const bool names_it = base_mode == 0777
                                ? said.find("chmod o-w " + paths::shell_word_in_message(data_home)) !=
                                      std::string::npos
                                : said.find("belongs to another user") != std::string::npos;
      if (!names_it) return "said: " + said;
      if (fs::exists(data_home / "MarlPdf" / "data")) return "a folder was made in theirs";
      return std::nullopt;
    }),
              std::nullopt);
  }
}

}  // namespace
}  // namespace marl_core::appdata
