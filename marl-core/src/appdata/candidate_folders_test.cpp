/*
 * Runs the folder listing against a throwaway home, a written user-dirs.dirs and made-up mountinfo
 * text, then compares whole entries in order. A table covers the combinations of folders and
 * settings; separate tests cover a link back to home, a missing home, the process's own sources
 * and the cached home key.
 */
#include "appdata/candidate_folders.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace marl_core::appdata {
namespace {

namespace fs = std::filesystem;

// The temporary folder is declared first because the two paths below are initialised from it. The
// home exists from the start, while user-dirs.dirs is written only when dirs_file is called.
struct World {
  marl_testing::TempDir tmp;
  fs::path home = tmp / "home" / "u";
  fs::path user_dirs = tmp / "config" / "user-dirs.dirs";
  World() { fs::create_directories(home); }
  void dirs_file(const std::string& text) {
    fs::create_directories(user_dirs.parent_path());
    std::ofstream(user_dirs) << text;
  }
  void folders(std::initializer_list<const char*> names) {
    for (const char* n : names) fs::create_directories(home / n);
  }
  // The user-dirs.dirs path is passed even when no such file was written, so those cases also show
  // that an absent file leads to the default names. The sysfs root points at nothing, which keeps
  // the test machine's own disks out of the result.
  CandidateSources sources(std::string mountinfo = {}) const {
    return CandidateSources{home, user_dirs, std::move(mountinfo), tmp / "no-sysfs"};
  }
};

TEST(ListCandidateFolders, Cases) {
  struct Case {
    const char* name;
    std::vector<const char*> folders;  // created below home
    std::optional<std::string> user_dirs;
    std::string mountinfo;
    // Expected entries: path below home ("~/") or absolute, label, selected.
    std::vector<std::tuple<std::string, std::string, bool>> want;
  };
  // Of these four mounts only /data and /srv are expected: "/" is dropped as the root and /run is
  // a tmpfs. Neither path has to exist on the test machine, since the listing does not check that
  // a mount point is there.
  const std::string two_disks =
      "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "2 1 8:2 / /data rw - ext4 /dev/sda2 rw\n"
      "3 1 0:40 / /run rw - tmpfs tmpfs rw\n"
      "4 1 8:3 / /srv rw - xfs /dev/sda3 rw\n";
  const Case cases[] = {
      {"default folders",
       {"Documents", "Downloads", "Desktop"},
       std::nullopt,
       "",
       {{"~/Documents", "Documents", true},
        {"~/Downloads", "Downloads", true},
        {"~/Desktop", "Desktop", true}}},
      {"deleted Downloads is not offered",
       {"Documents", "Desktop"},
       std::nullopt,
       "",
       {{"~/Documents", "Documents", true}, {"~/Desktop", "Desktop", true}}},
      {"configured folders",
       {"Docs", "Dl", "Desktop"},
       "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DOWNLOAD_DIR=\"$HOME/Dl\"\n",
       "",
       {{"~/Docs", "Documents", true},
        {"~/Dl", "Downloads", true},
        {"~/Desktop", "Desktop", true}}},
      {"folder disabled by pointing at home",
       {"Documents"},
       "XDG_DESKTOP_DIR=\"$HOME/\"\nXDG_DOWNLOAD_DIR=\"$HOME\"\n",
       "",
       {{"~/Documents", "Documents", true}}},
      {"folder set to the root is never offered", {}, "XDG_DOCUMENTS_DIR=\"/\"\n", "", {}},
      {"Documents inside Desktop is unticked",
       {"Desktop/Documents"},
       "XDG_DOCUMENTS_DIR=\"$HOME/Desktop/Documents\"\n",
       "",
       {{"~/Desktop/Documents", "Documents", false}, {"~/Desktop", "Desktop", true}}},
      {"two folders set to one place both stay ticked",
       {"Stuff"},
       "XDG_DOCUMENTS_DIR=\"$HOME/Stuff\"\nXDG_DESKTOP_DIR=\"$HOME/Stuff\"\n",
       "",
       {{"~/Stuff", "Documents", true}, {"~/Stuff", "Desktop", true}}},
      {"similar prefix is not nesting",
       {"Desk", "Desktop"},
       "XDG_DOCUMENTS_DIR=\"$HOME/Desk\"\n",
       "",
       {{"~/Desk", "Documents", true}, {"~/Desktop", "Desktop", true}}},
      {"disks after the user folders, unticked, never the root",
       {"Documents"},
       std::nullopt,
       two_disks,
       {{"~/Documents", "Documents", true},
        {"/data", "Drive (/data)", false},
        {"/srv", "Drive (/srv)", false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new World for each case, so folders made for one row cannot show up in the next.
    World w;
    w.folders({});
    for (const char* f : c.folders) fs::create_directories(w.home / f);
    if (c.user_dirs) w.dirs_file(*c.user_dirs);
    std::vector<CandidateEntry> want;
    for (const auto& [p, label, selected] : c.want) {
      // "~/Docs" becomes home / "Docs". Both characters are cut, because joining "/Docs" would
      // give the absolute path and lose the home folder.
      const fs::path path = p.starts_with("~/") ? w.home / p.substr(2) : fs::path(p);
      want.push_back({path, label, selected});
    }
    EXPECT_EQ(list_candidate_folders_from(w.sources(c.mountinfo)), want);
  }
}

TEST(ListCandidateFolders, LinkToHomeIsNotHomeTwice) {
  World w;
  // The link exists and has another name than the home folder, so only the on-disk comparison can
  // drop it; Desktop is then the single entry left.
  fs::create_directory_symlink(w.home, w.home / "Documents");
  w.folders({"Desktop"});
  const auto got = list_candidate_folders_from(w.sources());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].label, "Desktop");
}

TEST(ListCandidateFolders, WithoutHomeOnlyDisksUnticked) {
  World w;
  w.folders({"Documents"});
  CandidateSources s = w.sources("1 0 8:2 / /data rw - ext4 /dev/sda2 rw\n");
  // Documents is there on disk, yet without a home it must not be offered.
  s.home.reset();
  EXPECT_EQ(list_candidate_folders_from(s),
            (std::vector<CandidateEntry>{{"/data", "Drive (/data)", false}}));
}

TEST(ListCandidateFolders, ProcessSourcesComeFromTheEnvironment) {
  World w;
  marl_testing::ScopedEnv env;
  env.set("HOME", w.home.string());
  env.set("XDG_CONFIG_HOME", w.user_dirs.parent_path().string());
  const auto s = current_candidate_sources();
  EXPECT_EQ(s.home, w.home);
  EXPECT_EQ(s.user_dirs_file, w.user_dirs);
  // This call reads the real mount table, so the number of disks is unknown; the checks are
  // limited to what must hold on whatever machine runs them.
  for (const auto& e : list_candidate_folders()) {
    EXPECT_NE(e.path, fs::path("/"));
    EXPECT_FALSE(e.selected) << "no user folders exist in the test home";
  }
}

TEST(KnownFolderPathKey, IsTheKeyOfHome) {
  // Computed once per process: whatever HOME held at the first call.
  const auto first = known_folder_path_key();
  marl_testing::ScopedEnv env;
  env.set("HOME", "/elsewhere");
  // HOME has changed since the first call, so an equal answer shows that the value was kept and
  // not worked out again.
  EXPECT_EQ(known_folder_path_key(), first);
  if (first) {
    EXPECT_EQ(first->key, first->path.native());
  }
}

}  // namespace
}  // namespace marl_core::appdata
