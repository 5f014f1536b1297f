#include "appdata/json_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>

#include "appdata/settings.h"
#include "appdata/user_files.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace marl_core::appdata {
namespace {

namespace fs = std::filesystem;

AppDirs dirs_in(const marl_testing::TempDir& tmp) {
  return AppDirs{"MarlPdf", tmp / "config" / "MarlPdf", tmp / "data"};
}

fs::path with_suffix(fs::path p, const char* suffix) {
  p += suffix;
  return p;
}

// One of the four user files: its path, a valid content that loads as
// something other than the defaults, and whether a load gave the defaults.
struct UserFile {
  const char* name;
  std::function<fs::path(const AppDirs&)> path;
  std::string valid;
  std::function<bool(const AppDirs&)> loads_defaults;
  std::function<std::expected<void, IoError>(const AppDirs&)> save_something;
};

std::vector<UserFile> user_files() {
  return {
      {"settings.json", settings_path,
       R"({"roots": ["/docs"], "first_run_completed": true, "ocr_enabled": true,
           "preview_visible": true, "theme": "Dark", "max_results": 250,
           "match_filename": false, "case_sensitive": false})",
       [](const AppDirs& d) { return load_settings(d) == AppSettings{}; },
       [](const AppDirs& d) {
         AppSettings s;
         s.roots = {"/saved"};
         return save_settings(d, s);
       }},
      {"history.json", search_history_path, R"({"patterns": ["q"], "folders": []})",
       [](const AppDirs& d) { return load_search_history(d) == SearchHistory{}; },
       [](const AppDirs& d) { return save_search_history(d, SearchHistory{{"saved"}, {}}); }},
      {"library.json", library_path, R"({"favourites": ["/f.pdf"]})",
       [](const AppDirs& d) { return load_library(d) == Library{}; },
       [](const AppDirs& d) { return save_library(d, Library{{"/saved.pdf"}, {}}); }},
      {"pins.json", pins_path, R"({"pins": [{"path": "/p.pdf", "page": 1, "label": "L"}]})",
       [](const AppDirs& d) { return load_pins(d) == PinnedPages{}; },
       [](const AppDirs& d) { return save_pins(d, PinnedPages{{{"/saved.pdf", 1, "S"}}}); }},
  };
}

// The valid content with a member nested `depth` arrays deep before it.
std::string nested(const std::string& valid, std::size_t depth) {
  return "{\"zz\": " + std::string(depth, '[') + std::string(depth, ']') + ", " + valid.substr(1);
}

// A load that would block (a FIFO) must end; if it does not, the FIFO is
// opened for writing and closed, which ends the reader, and the test fails.
bool load_ends(const std::function<bool()>& load, const fs::path& file, bool& defaults) {
  auto done = std::async(std::launch::async, load);
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    done.wait();
    return false;
  }
  defaults = done.get();
  return true;
}

// Hostile or odd things in place of a user file, through the one loader of
// user files. Each either loads (the user's own link or read-only file) or
// gives the defaults quickly, with no crash, hang or huge allocation, and an
// unusable file is set aside as NAME.bad where it can be.
TEST(UserFileLoad, HostileFilesGiveTheDefaultsAndAreSetAside) {
  enum class Want { Loads, DefaultsKeptAsBad, DefaultsLeftInPlace };
  struct Row {
    const char* name;
    std::function<void(const fs::path& file, const std::string& valid)> make;
    Want want;
  };
  const Row rows[] = {
      {"nested 100,000 deep",
       [](const fs::path& f, const std::string& valid) {
         marl_testing::write_file_bytes(f, nested(valid, 100000));
       },
       Want::DefaultsKeptAsBad},
      {"nested just too deep",
       [](const fs::path& f, const std::string& valid) {
         marl_testing::write_file_bytes(f, nested(valid, json_file::kMaxDepth));
       },
       Want::DefaultsKeptAsBad},
      {"nested as deep as allowed",
       [](const fs::path& f, const std::string& valid) {
         marl_testing::write_file_bytes(f, nested(valid, json_file::kMaxDepth - 1));
       },
       Want::Loads},
      {"larger than any real file",
       [](const fs::path& f, const std::string& valid) {
         const std::string pad(json_file::kMaxFileBytes, ' ');
         marl_testing::write_file_bytes(f, valid + pad);
       },
       Want::DefaultsKeptAsBad},
      {"a FIFO",
       [](const fs::path& f, const std::string&) {
         fs::create_directories(f.parent_path());
         ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
       },
       Want::DefaultsLeftInPlace},
      {"a link to /dev/zero",
       [](const fs::path& f, const std::string&) {
         fs::create_directories(f.parent_path());
         fs::create_symlink("/dev/zero", f);
       },
       Want::DefaultsKeptAsBad},
      {"a folder",
       [](const fs::path& f, const std::string&) { fs::create_directories(f / "inside"); },
       Want::DefaultsLeftInPlace},
      {"read-only",
       [](const fs::path& f, const std::string& valid) {
         marl_testing::write_file_bytes(f, valid);
         fs::permissions(f, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       Want::Loads},
      {"a link to the real file elsewhere",
       [](const fs::path& f, const std::string& valid) {
         const fs::path real = f.parent_path().parent_path() / "dotfiles" / f.filename();
         marl_testing::write_file_bytes(real, valid);
         fs::create_directories(f.parent_path());
         fs::create_symlink(fs::path("..") / "dotfiles" / f.filename(), f);
       },
       Want::Loads},
  };
  for (const auto& file : user_files()) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(file.name) + ": " + row.name);
      marl_testing::TempDir tmp;
      const AppDirs dirs = dirs_in(tmp);
      const fs::path path = file.path(dirs);
      row.make(path, file.valid);
      if (::testing::Test::HasFatalFailure()) return;
      marl_testing::LogCapture log("marl_core::appdata");
      bool defaults = false;
      ASSERT_TRUE(load_ends([&] { return file.loads_defaults(dirs); }, path, defaults));
      const bool kept_as_bad = fs::exists(fs::symlink_status(with_suffix(path, ".bad")));
      switch (row.want) {
        case Want::Loads:
          EXPECT_FALSE(defaults);
          EXPECT_FALSE(kept_as_bad);
          break;
        case Want::DefaultsKeptAsBad: {
          EXPECT_TRUE(defaults);
          EXPECT_TRUE(kept_as_bad);
          ASSERT_EQ(log.lines().size(), 1u);
          EXPECT_NE(log.lines()[0].find("; it was kept as " + with_suffix(path, ".bad").string() +
                                        " and the defaults apply"),
                    std::string::npos)
              << log.lines()[0];
          // Every later start ends the same way.
          bool again = false;
          ASSERT_TRUE(load_ends([&] { return file.loads_defaults(dirs); }, path, again));
          EXPECT_TRUE(again);
          break;
        }
        case Want::DefaultsLeftInPlace:
          EXPECT_TRUE(defaults);
          EXPECT_FALSE(kept_as_bad);
          EXPECT_EQ(log.lines().size(), 1u);
          break;
      }
    }
  }
}

// Lists the application itself bounds are cut at load time, so a hand-made
// file cannot fill the window; the favourites have no bound but the file's
// size (see below).
// The messages about a user file that the window shows (a refused read, a
// failed save) name its folder as it reads: an override in the folder's name
// ends where it stands, inside one isolate, so the words of the message keep
// their order.
TEST(UserFileLoad, TheMessagesNameTheFolderIsolated) {
  marl_testing::TempDir tmp;
  const fs::path folder = tmp / "conf\u202Egnp.d";
  const AppDirs dirs{"MarlPdf", folder / "MarlPdf", tmp / "data"};
  fs::create_directories(dirs.config);
  marl_testing::write_file_bytes(dirs.config / "settings.json", "{}");
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  (void)json_file::take_refused_reads();
  EXPECT_EQ(load_settings(dirs), AppSettings{});
  const auto refused = json_file::take_refused_reads();
  ASSERT_EQ(refused.size(), 1u);
  const auto saved = save_settings(dirs, AppSettings{});
  ASSERT_FALSE(saved);
  const std::string shown =
      "\"\u2068" + tmp.path().native() + "/conf\u202E\u202Cgnp.d\u2069\" can be changed by other users";
  for (const std::string& text : {refused[0], saved.error().message}) {
    SCOPED_TRACE(text);
    EXPECT_NE(text.find(shown), std::string::npos);
    EXPECT_EQ(text.find("\u202Egnp"), std::string::npos) << "the override reaches past the name";
  }
  EXPECT_EQ(refused[0].rfind("settings.json was not read: ", 0), 0u);
}

TEST(UserFileLoad, ListsAreCutAtLoadTime) {
  marl_testing::TempDir tmp;
  const AppDirs dirs = dirs_in(tmp);
  const std::size_t n = json_file::kMaxListEntries + 5;
  auto list = [n] {
    std::string out = "[";
    for (std::size_t i = 0; i < n; ++i) out += (i ? ",\"/p" : "\"/p") + std::to_string(i) + "\"";
    return out + "]";
  };
  marl_testing::write_file_bytes(library_path(dirs),
                                 "{\"history\": " + list() + ", \"favourites\": " + list() + "}");
  marl_testing::write_file_bytes(search_history_path(dirs),
                                 "{\"patterns\": " + list() + ", \"folders\": " + list() + "}");
  std::string pins = "{\"pins\": [";
  for (std::size_t i = 0; i < n; ++i)
    pins += std::string(i ? "," : "") + R"({"path": "/p.pdf", "page": )" + std::to_string(i) +
            R"(, "label": "L"})";
  marl_testing::write_file_bytes(pins_path(dirs), pins + "]}");

  marl_testing::LogCapture log("marl_core::appdata");
  const Library lib = load_library(dirs);
  EXPECT_EQ(lib.history.size(), kMaxRecentFiles);
  EXPECT_EQ(lib.favourites.size(), n);
  const SearchHistory h = load_search_history(dirs);
  EXPECT_EQ(h.patterns.size(), kMaxSearchPatterns);
  EXPECT_EQ(h.folders.size(), json_file::kMaxListEntries);
  EXPECT_EQ(load_pins(dirs).pins.size(), json_file::kMaxListEntries);
  EXPECT_EQ(log.count("warning history holds more than 10000 entries; the rest are left out"), 1);
  EXPECT_EQ(log.count("warning favourites holds more than"), 0);
  EXPECT_EQ(log.count("warning patterns holds more than 10000 entries"), 1);
  EXPECT_EQ(log.count("warning folders holds more than 10000 entries"), 1);
  EXPECT_EQ(log.count("warning pins holds more than 10000 entries"), 1);
}

// A user may star any number of files: a load and the next save keep every
// favourite, however long the list (the file's size bound keeps the load
// short).
TEST(UserFileLoad, EveryFavouriteSurvivesALoadAndTheNextSave) {
  marl_testing::TempDir tmp;
  const AppDirs dirs = dirs_in(tmp);
  Library starred;
  for (int i = 0; i < 3 * static_cast<int>(json_file::kMaxListEntries); ++i)
    starred.favourites.push_back("/docs/" + std::to_string(i) + ".pdf");
  starred.history = {"/docs/opened.pdf"};
  ASSERT_TRUE(save_library(dirs, starred));

  Library loaded = load_library(dirs);
  EXPECT_TRUE(loaded == starred);
  // A change and its save, as the window makes them.
  EXPECT_TRUE(toggle_favourite(loaded, "/docs/new.pdf"));
  ASSERT_TRUE(save_library(dirs, loaded));
  const Library again = load_library(dirs);
  ASSERT_EQ(again.favourites.size(), starred.favourites.size() + 1);
  EXPECT_EQ(again.favourites.front(), "/docs/new.pdf");
  EXPECT_EQ(again.favourites.back(), starred.favourites.back());
}

// A save keeps what the user set up: a dotfiles link stays a link (its
// target gets the new content), and a file the user made read-only is kept
// and the save reports the failure.
TEST(UserFileSave, WritesThroughALinkAndKeepsAReadOnlyFile) {
  for (const auto& file : user_files()) {
    SCOPED_TRACE(file.name);
    marl_testing::TempDir tmp;
    const AppDirs dirs = dirs_in(tmp);
    const fs::path path = file.path(dirs);
    const fs::path real = tmp / "dotfiles" / path.filename();
    marl_testing::write_file_bytes(real, file.valid);
    fs::create_directories(path.parent_path());
    fs::create_symlink(real, path);

    ASSERT_TRUE(file.save_something(dirs));
    EXPECT_TRUE(fs::is_symlink(path)) << "the link stays";
    EXPECT_NE(marl_testing::read_file_bytes(real).find("saved"), std::string::npos);
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // Read-only behind the link, then as a plain file.
    fs::permissions(real, fs::perms::owner_read);
    const std::string before = marl_testing::read_file_bytes(real);
    for (bool through_link : {true, false}) {
      SCOPED_TRACE(through_link ? "behind the link" : "a plain file");
      if (!through_link) {
        fs::remove(path);
        fs::copy_file(real, path);
      }
      auto saved = file.save_something(dirs);
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error().message, "failed to persist temporary file: Permission denied");
      EXPECT_EQ(marl_testing::read_file_bytes(path), before);
      EXPECT_EQ(fs::is_symlink(path), through_link);
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(real.parent_path())) ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file is left";
  }
}

}  // namespace
}  // namespace marl_core::appdata
