/*
 * Exercises the Exec= quoting, the entry text, the start-up writes and the theme lookup on real
 * files and stub programs. Quoting is checked by a round trip: desktop_exec_value writes a value
 * and parse_exec reads it back. Later tests can then use desktop_entry_text as the expected
 * content of a file. The start-up tests build a LauncherWorldIn, arrange what is already on disk,
 * run the registration and compare the entries, the marker and the captured log lines. The folder
 * and theme tests change environment variables, which belong to the whole process, so they must
 * not run beside other threads that read them.
 */
#include "appdata/desktop_integration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "runtime/logging.h"
#include "testing/other_user.h"
#include "testing/scoped_env.h"
#include "testing/stub_program.h"
#include "testing/temp_dir.h"

namespace marl_core::appdata {
namespace {

namespace fs = std::filesystem;

// How a desktop launcher reads Exec=: string escapes first, then the quoting
// rules, then the "%%" field code. Written from the Desktop Entry rules, not
// from our writer, so the two check each other.
std::vector<std::string> parse_exec(std::string_view value) {
  // The string escapes are undone over the whole value before any quote is looked at. For the
  // value "/a b/\\$x" this pass turns the two backslashes into one, and the next pass reads the
  // remaining backslash and dollar as a plain dollar. Merging the passes would lose that second
  // layer.
  std::string s;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char n = value[++i];
      s.push_back(n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n);
    } else {
      s.push_back(value[i]);
    }
  }
  std::vector<std::string> args;
  std::string cur;
  // in_arg is kept apart from cur being empty, so that a pair of quotes with nothing between them
  // still counts as an argument, while several spaces in a row add none.
  bool in_arg = false, quoted = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quoted) {
      // Within quotes a backslash escapes just the double quote, backtick, dollar and backslash;
      // before another character it stays in the text as itself.
      if (c == '\\' && i + 1 < s.size() &&
          std::string_view("\"`$\\").find(s[i + 1]) != std::string_view::npos) {
        cur.push_back(s[++i]);
      } else if (c == '"') {
        quoted = false;
      } else {
        cur.push_back(c);
      }
    } else if (c == '"') {
      quoted = in_arg = true;
    } else if (c == ' ') {
      if (in_arg) args.push_back(cur);
      cur.clear();
      in_arg = false;
    } else if (c == '%' && i + 1 < s.size() && s[i + 1] == '%') {
      cur.push_back('%');
      ++i;
      in_arg = true;
    } else {
      // A reserved character here means the writer left out quotes it needed. The expectation
      // marks the test as failed but parsing goes on, so the comparison of the arguments is
      // reported as well.
      EXPECT_EQ(std::string_view(" \t\n\"'\\><~|&;$*?#()`").find(c), std::string_view::npos)
          << "reserved character outside quotes: " << c;
      cur.push_back(c);
      in_arg = true;
    }
  }
  EXPECT_FALSE(quoted);
  // No space follows the last argument, so it has to be added here.
  if (in_arg) args.push_back(cur);
  return args;
}

// Comparing with a one-element list catches both a changed byte and a path split at a space into
// several arguments.
TEST(DesktopExecValue, EveryPathReadsBackAsOneArgument) {
  const char* paths[] = {"/opt/marl/marlpdf",
                         "/home/a b/marlpdf",
                         "/home/it's/\"q\"/marlpdf",
                         "/x/$HOME/`id`/marlpdf",
                         "/x/back\\slash/marlpdf",
                         "/x/100%/%f/marlpdf",
                         "/x/tab\there/new\nline/marlpdf",
                         "/x/a;b&c|d<e>f~g*h?i#j(k)/marlpdf",
                         "/x/caf\xc3\xa9/marlpdf"};
  for (const char* p : paths) {
    SCOPED_TRACE(p);
    auto v = desktop_exec_value(p);
    ASSERT_TRUE(v);
    // A raw line break would end the Exec= line and turn the rest of the path into a line of its
    // own; it has to appear as an escape.
    EXPECT_EQ(v->find('\n'), std::string::npos) << "one line in the file";
    EXPECT_EQ(parse_exec(*v), std::vector<std::string>{p});
  }
  EXPECT_EQ(*desktop_exec_value("/opt/marl/marlpdf"), "/opt/marl/marlpdf");
  // Two layers add up here: quoting puts one backslash before the dollar, then the string escape
  // doubles it. The space is what forces the quotes; the plain path above gets none.
  EXPECT_EQ(*desktop_exec_value("/a b/$x"), R"("/a b/\\$x")");
  // The byte 0xff occurs in no valid UTF-8 text, unlike the pair 0xc3 0xa9 in the table above,
  // which is an ordinary two-byte character.
  EXPECT_FALSE(desktop_exec_value("/x/\xff/marlpdf"));
}

TEST(DesktopEntryText, HasTheFixedKeys) {
  auto text = desktop_entry_text("/opt/marl dir/marlpdf");
  ASSERT_TRUE(text);
  // The same space is treated differently in two keys: Exec= is quoted, whereas Path=, the
  // executable's folder, takes it as it is.
  EXPECT_EQ(*text,
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=MarlPdf\n"
            "Comment=Fast offline PDF search and preview\nExec=\"/opt/marl dir/marlpdf\"\n"
            "Path=/opt/marl dir\nTerminal=false\nCategories=Office;Viewer;\n");
}

template <class Dir = marl_testing::TempDir>
struct LauncherWorldIn {
  // Must stay the first member: data, folders and marker are built from it in declaration order,
  // and it is destroyed after them.
  Dir tmp;
  fs::path data = tmp / "data";
  // The fixture creates neither these folders nor data, so a first run also shows that missing
  // parent folders are made.
  DesktopFolders folders{tmp / "config/autostart/marlpdf.desktop",
                         tmp / "share/applications/marlpdf.desktop"};
  fs::path marker = data / "start-menu-shortcut";
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink =
      std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(32);
  LauncherWorldIn() { runtime::logger_for("marlpdf::launcher")->sinks().push_back(sink); }
  ~LauncherWorldIn() {
    // The logger outlives this object, so the sink is taken out again; otherwise every world built
    // in the process would leave one behind. Comparing the shared pointers removes this world's
    // sink alone.
    auto& sinks = runtime::logger_for("marlpdf::launcher")->sinks();
    std::erase(sinks, sink);
  }
  void run(const fs::path& exe) { register_autostart_and_shortcut_for(exe, data, folders); }
  // Returns whatever the logger let through since the world was built, not just warnings, so the
  // tests that expect an empty list also rule out other messages. The buffer keeps the last 32.
  std::vector<std::string> warnings() { return sink->last_formatted(); }
};
using LauncherWorld = LauncherWorldIn<>;

TEST(RegisterAutostartAndShortcut, FirstStartWritesBothEntriesAndTheMarker) {
  LauncherWorld w;
  w.run("/opt/marl/marlpdf");
  EXPECT_EQ(marl_testing::read_file_bytes(w.folders.autostart_file), *desktop_entry_text("/opt/marl/marlpdf"));
  EXPECT_EQ(marl_testing::read_file_bytes(w.folders.menu_file), *desktop_entry_text("/opt/marl/marlpdf"));
  EXPECT_EQ(marl_testing::read_file_bytes(w.marker), "/opt/marl/marlpdf");
  EXPECT_TRUE(w.warnings().empty());
}

TEST(RegisterAutostartAndShortcut, SecondStartRewritesOnlyTheAutostartEntry) {
  LauncherWorld w;
  w.run("/opt/marl/marlpdf");
  // With both files gone, whatever exists after the second run was written by that run.
  fs::remove(w.folders.autostart_file);
  fs::remove(w.folders.menu_file);
  w.run("/opt/marl/marlpdf");
  EXPECT_TRUE(fs::exists(w.folders.autostart_file));
  EXPECT_FALSE(fs::exists(w.folders.menu_file)) << "the marker says the entry was made";
}

TEST(RegisterAutostartAndShortcut, MarkerDecidesWhetherTheMenuEntryIsMade) {
  struct Case {
    const char* name;
    // No value means no marker file, which differs from a file that is there but empty.
    std::optional<std::string> marker;
    bool menu_written;
  };
  const Case cases[] = {
      {"no marker", std::nullopt, true},    {"same path", "/new/marlpdf", false},
      {"other path", "/old/marlpdf", true}, {"same path with a line break", "/new/marlpdf\n", true},
      {"empty marker", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherWorld w;
    if (c.marker) {
      ASSERT_TRUE(write_file_atomically(w.marker, *c.marker));
    }
    w.run("/new/marlpdf");
    EXPECT_EQ(marl_testing::read_file_bytes(w.folders.autostart_file), *desktop_entry_text("/new/marlpdf"));
    EXPECT_EQ(fs::exists(w.folders.menu_file), c.menu_written);
    // The marker is read from the row only when the menu entry is not expected, so a row with
    // menu_written false must supply one.
    EXPECT_EQ(marl_testing::read_file_bytes(w.marker), c.menu_written ? "/new/marlpdf" : *c.marker);
  }
}

TEST(RegisterAutostartAndShortcut, KeepsAnEntryTheUserTurnedOff) {
  struct Case {
    const char* name;
    std::string present;
    bool kept;
  };
  // The old path differs from the one run later, so a kept entry and a rewritten one can't be
  // mistaken for each other. The text has a single group, so a line appended to it still belongs
  // to [Desktop Entry] unless the row opens another group first.
  const std::string ours = *desktop_entry_text("/old/marlpdf");
  const Case cases[] = {
      {"Hidden=true", ours + "Hidden=true\n", true},
      {"GNOME switch off", ours + "X-GNOME-Autostart-enabled=false\n", true},
      {"spaces and CRLF", "[Desktop Entry]\r\nExec=/old/marlpdf\r\nHidden = true\r\n", true},
      {"GNOME switch on", ours + "X-GNOME-Autostart-enabled=true\n", false},
      {"Hidden=false", ours + "Hidden=false\n", false},
      {"switch in another group", ours + "[Desktop Action x]\nHidden=true\n", false},
      {"commented out", ours + "# Hidden=true\n", false},
      {"an earlier start's entry", ours, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherWorld w;
    ASSERT_TRUE(write_file_atomically(w.folders.autostart_file, c.present));
    w.run("/new/marlpdf");
    // A kept entry is compared byte for byte, so even its CRLF line ends must survive.
    EXPECT_EQ(marl_testing::read_file_bytes(w.folders.autostart_file),
              c.kept ? c.present : *desktop_entry_text("/new/marlpdf"));
    EXPECT_TRUE(fs::exists(w.folders.menu_file)) << "the menu entry is made all the same";
    EXPECT_TRUE(w.warnings().empty());
  }
}

TEST(RegisterAutostartAndShortcut, FailuresAreWarningsAndLeaveNoMarker) {
  LauncherWorld w;
  // Folders where the files should go block both writes.
  fs::create_directories(w.folders.autostart_file / "x");
  fs::create_directories(w.folders.menu_file / "x");
  w.run("/opt/marlpdf");
  EXPECT_FALSE(fs::exists(w.marker));
  // ElementsAre fixes the number and the order: the autostart entry is tried first, and its
  // failure does not stop the attempt at the menu entry.
  EXPECT_THAT(w.warnings(), ::testing::ElementsAre(
                                ::testing::HasSubstr("Startup entry not written for /opt/marlpdf"),
                                ::testing::HasSubstr("Start menu shortcut not created: " +
                                                     w.folders.menu_file.string())));
}

// Each entry lies in a folder of the desktop's. Where a second, real
// account can write there (a folder left 0777) and plants a link to a file
// of the user's, the start writes nothing there and says why in its warning;
// a link the user made (dotfiles) is followed.
TEST(RegisterAutostartAndShortcut, LeavesAloneAnEntryAnotherAccountCouldSteer) {
  struct Row {
    const char* name;
    bool menu;  // else the autostart entry
    bool others_link;
  };
  const Row rows[] = {
      {"menu entry, another account's link", true, true},
      {"autostart entry, another account's link", false, true},
      {"menu entry, the user's link", true, false},
      {"autostart entry, the user's link", false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    LauncherWorldIn<marl_testing::OtherUserDir> w;
    // The skip returns from the whole test, so the rows after this one are not run either.
    if (auto why = w.tmp.why_not()) {
      GTEST_SKIP() << *why;
    }
    const fs::path victim = w.tmp / "victim.txt";
    marl_testing::write_file_bytes(victim, "the user's own words");
    const fs::path entry = row.menu ? w.folders.menu_file : w.folders.autostart_file;
    const fs::path other = row.menu ? w.folders.autostart_file : w.folders.menu_file;
    fs::create_directories(entry.parent_path());
    // Opens the folders from the entry's own up to, but not including, the temporary one. The loop
    // ends only because the entry lies below tmp; from elsewhere it would stay at the root for
    // good.
    for (fs::path p = entry.parent_path(); p != w.tmp.path(); p = p.parent_path())
      marl_testing::open_to_others(p);
    if (row.others_link) {
      // Set after the loop so that 0777 is the final mode. Only these rows get it; with the user's
      // own link the folder is not made writable to all here.
      fs::permissions(entry.parent_path(), fs::perms::all);
      ASSERT_TRUE(marl_testing::other_user_makes_link(victim, entry));
    } else {
      fs::create_symlink(victim, entry);
    }
    w.run("/opt/marl/marlpdf");
    const std::string text = *desktop_entry_text("/opt/marl/marlpdf");
    // Holds for all rows: refusing one entry must not keep the other from being written.
    EXPECT_EQ(marl_testing::read_file_bytes(other), text);
    if (row.others_link) {
      EXPECT_EQ(marl_testing::read_file_bytes(victim), "the user's own words");
      EXPECT_THAT(w.warnings(),
                  ::testing::ElementsAre(::testing::AllOf(
                      ::testing::HasSubstr(row.menu ? "Start menu shortcut not created: "
                                                    : "Startup entry not written for "),
                      ::testing::HasSubstr("reason=the folder \"" + entry.parent_path().string() +
                                           "\" can be changed by other users"))));
      // The marker follows the menu entry alone: a refused autostart entry still leaves one, a
      // refused menu entry does not, so a later start tries again.
      EXPECT_EQ(fs::exists(w.marker), !row.menu) << "the marker waits for a menu entry";
    } else {
      // The text arrives in the file the link leads to and the link itself remains, so the write
      // went through it instead of replacing it.
      EXPECT_EQ(marl_testing::read_file_bytes(victim), text);
      EXPECT_TRUE(fs::is_symlink(entry));
      EXPECT_TRUE(w.warnings().empty());
    }
  }
}

TEST(RegisterAutostartAndShortcut, UnknownExecutableDoesNothing) {
  LauncherWorld w;
  register_autostart_and_shortcut_for(std::nullopt, w.data, w.folders);
  EXPECT_FALSE(fs::exists(w.folders.autostart_file));
  EXPECT_FALSE(fs::exists(w.folders.menu_file));
}

TEST(ResolveDesktopFolders, FollowsXdgVariables) {
  marl_testing::ScopedEnv env;
  env.set("XDG_CONFIG_HOME", "/c");
  env.set("XDG_DATA_HOME", "/d");
  auto f = resolve_desktop_folders();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->autostart_file, fs::path("/c/autostart/marlpdf.desktop"));
  EXPECT_EQ(f->menu_file, fs::path("/d/applications/marlpdf.desktop"));
  // XDG_DATA_HOME stays set from here on, so only the autostart path falls back to $HOME.
  env.unset("XDG_CONFIG_HOME");
  env.set("HOME", "/h");
  EXPECT_EQ(resolve_desktop_folders()->autostart_file,
            fs::path("/h/.config/autostart/marlpdf.desktop"));
  env.unset("HOME");
  // The menu path could still be found through XDG_DATA_HOME, but the result is both paths or
  // none.
  EXPECT_FALSE(resolve_desktop_folders());
}

TEST(ReadDarkAppTheme, PortalThenGsettingsThenDark) {
  struct Answer {
    int exit_code;
    const char* output;
  };
  struct Case {
    const char* name;
    // No value means the program is not on PATH at all, while a non-zero exit code stands for one
    // that runs and fails.
    std::optional<Answer> gdbus;
    std::optional<Answer> gsettings;
    bool dark;
  };
  // Where the portal answers, gsettings is given the opposite preference, so a wrong order shows
  // up as a wrong result. The row with a failing gsettings prints a light preference on purpose:
  // output that comes with exit code 1 must not count.
  const Case cases[] = {
      {"portal prefers dark", Answer{0, "(<<uint32 1>>,)\n"}, Answer{0, "'prefer-light'\n"}, true},
      {"portal prefers light", Answer{0, "(<<uint32 2>>,)\n"}, Answer{0, "'prefer-dark'\n"}, false},
      {"portal without preference", Answer{0, "(<<uint32 0>>,)\n"}, Answer{0, "'prefer-light'\n"},
       false},
      {"portal fails", Answer{1, ""}, Answer{0, "'prefer-light'\n"}, false},
      {"no gdbus", std::nullopt, Answer{0, "'default'\n"}, false},
      {"gsettings dark", std::nullopt, Answer{0, "'prefer-dark'\n"}, true},
      {"gsettings fails", Answer{1, ""}, Answer{1, "'prefer-light'\n"}, true},
      {"gsettings says something else", std::nullopt, Answer{0, "'weird'\n"}, true},
      {"empty output", Answer{0, ""}, Answer{0, ""}, true},
      {"nothing answers", std::nullopt, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    marl_testing::TempDir tmp;
    marl_testing::ScopedEnv env;
    // PATH holds this one folder, so a gdbus or gsettings installed on the machine cannot answer
    // in place of a missing stub.
    env.set("PATH", (tmp / "bin").string());
    fs::create_directories(tmp / "bin");
    std::optional<fs::path> gdbus, gsettings;
    if (c.gdbus)
      gdbus = marl_testing::write_stub_program(tmp / "bin", "gdbus", c.gdbus->exit_code,
                                               c.gdbus->output);
    if (c.gsettings)
      gsettings = marl_testing::write_stub_program(tmp / "bin", "gsettings", c.gsettings->exit_code,
                                                   c.gsettings->output);
    EXPECT_EQ(read_dark_app_theme(), c.dark);
    if (gdbus) {
      EXPECT_EQ(marl_testing::recorded_argv(*gdbus),
                (std::vector<std::string>{"call", "--session", "--timeout", "5", "--dest",
                                          "org.freedesktop.portal.Desktop", "--object-path",
                                          "/org/freedesktop/portal/desktop", "--method",
                                          "org.freedesktop.portal.Settings.Read",
                                          "org.freedesktop.appearance", "color-scheme"}));
    }
    // The record is checked first because gsettings is not asked once the portal has given a
    // preference, and a stub that never ran has no arguments to compare.
    if (gsettings && marl_testing::recorded_argv(*gsettings)) {
      EXPECT_EQ(marl_testing::recorded_argv(*gsettings),
                (std::vector<std::string>{"get", "org.gnome.desktop.interface", "color-scheme"}));
    }
  }
}

}  // namespace
}  // namespace marl_core::appdata
