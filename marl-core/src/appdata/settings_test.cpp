/*
 * Pins down how settings are read from and written to settings.json, using real files in a
 * temporary folder. Most load behaviour is held in one table: load_cases pairs a file's text with
 * the settings it should give, and a single test writes each text, loads it, and checks the
 * result, the untouched file and the .bad copy. The table's texts come mostly from file_with, and
 * its expected values from required_only, so those two must change together. The remaining tests
 * cover the exact bytes of a save, round trips, a failing write, the lifetime of the .bad copy and
 * what is logged.
 */
#include "appdata/settings.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "runtime/logging.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace marl_core::appdata {
namespace {

namespace fs = std::filesystem;

// Only puts the paths together and creates nothing, so a test that saves first also relies on
// save_settings making the missing config folder.
AppDirs dirs_in(const marl_testing::TempDir& tmp) {
  return AppDirs{"MarlPdf", tmp / "config" / "MarlPdf", tmp / "data" / "MarlPdf" / "data"};
}

// Compared byte for byte with a saved file, so key order, the two-space indent, empty lists on one
// line and the absence of a final newline all count. A new setting or a changed default has to be
// entered here too.
const char* const kDefaultsJson = R"({
  "roots": [],
  "exclude_roots": [],
  "first_run_completed": false,
  "ocr_enabled": true,
  "preview_visible": true,
  "theme": "System",
  "max_results": 500,
  "match_filename": false,
  "case_sensitive": false,
  "exact_words": false,
  "show_mascot": true,
  "show_tips": true,
  "ocr_notice_dismissed": false,
  "reindex_notice_version": 0,
  "last_version": "",
  "semantic_enabled": true,
  "semantic_default_applied": true,
  "search_profile": "Datasheets",
  "keep_in_tray": true,
  "check_updates": true,
  "install_prompt_declined": false
})";

// These names must match the ones in file_with: a name that matches nothing there would skip
// nothing, and the "required key missing" case would load normally instead of falling back.
const char* const kRequiredKeys[] = {
    "roots", "first_run_completed", "ocr_enabled",    "preview_visible",
    "theme", "max_results",         "match_filename", "case_sensitive"};

// The eight required keys, with values that differ from the defaults so a
// successful load is told apart from a fallback, then `extra` members.
std::string file_with(std::string_view extra = {}, std::string_view skip = {}) {
  const std::pair<const char*, const char*> members[] = {
      {"roots", R"(["/home/u/Docs"])"}, {"first_run_completed", "true"}, {"ocr_enabled", "false"},
      {"preview_visible", "false"},     {"theme", R"("Dark")"},          {"max_results", "250"},
      {"match_filename", "true"},       {"case_sensitive", "true"},
  };
  std::string out = "{";
  bool first = true;
  for (const auto& [k, v] : members) {
    // Skipping a key makes room for `extra` to give it another value without repeating it. With
    // skip "theme", seven members are written and `extra` brings the eighth. The default empty
    // `skip` equals no key, so all eight stay.
    if (k == skip) continue;
    // The separator goes before a member and depends on what was really written, not on the
    // position in the table, so skipping "roots", the first entry, still leaves no comma after the
    // brace.
    out += first ? "\n  " : ",\n  ";
    first = false;
    out += std::string("\"") + k + "\": " + v;
  }
  // `extra` is pasted in as it stands, so it must be one or more whole members without a leading
  // or trailing comma. At most one key can be skipped, so a member always precedes this comma.
  if (!extra.empty()) out += std::string(",\n  ") + std::string(extra);
  out += "\n}";
  return out;
}

// What file_with() loads as when every optional key is missing.
AppSettings required_only() {
  AppSettings s;
  s.roots = {"/home/u/Docs"};
  s.first_run_completed = true;
  s.ocr_enabled = false;
  s.preview_visible = false;
  s.theme = Theme::Dark;
  s.max_results = 250;
  s.match_filename = true;
  s.case_sensitive = true;
  // The one optional field whose value for a missing key (false) differs from the struct's
  // initialiser (true). Without this line, each case built on this record would expect the wrong
  // value.
  s.semantic_default_applied = false;
  return s;
}

struct LoadCase {
  std::string name;
  std::optional<std::string> file;  // none: no settings.json
  // An empty `want` says more than "equal to the defaults": together with a file it also makes the
  // test demand a .bad copy. A file that loads properly must therefore be given an explicit value.
  std::optional<AppSettings> want;  // none: the whole-record defaults
};

std::vector<LoadCase> load_cases() {
  std::vector<LoadCase> cases;
  // Starts from what file_with() loads as and applies one change, so a case states only how it
  // differs from that record.
  auto with = [](auto change) {
    AppSettings s = required_only();
    change(s);
    return s;
  };
  cases.push_back({"no file", std::nullopt, std::nullopt});
  cases.push_back({"only the required keys", file_with(), required_only()});
  // One missing key rejects the file as a whole: the seven other values, though readable, must not
  // show up in the result.
  for (const char* key : kRequiredKeys)
    cases.push_back(
        {std::string("required key missing: ") + key, file_with({}, key), std::nullopt});
  cases.push_back(
      {"lower-case theme name", file_with(R"("theme": "dark")", "theme"), std::nullopt});
  cases.push_back(
      {"lower-case profile name", file_with(R"("search_profile": "articles")"), std::nullopt});
  cases.push_back({"profile Articles", file_with(R"("search_profile": "Articles")"),
                   with([](AppSettings& s) { s.search_profile = SearchProfile::Articles; })});
  // Each of these makes the whole file unusable, because the value must be written as an integer
  // that fits 32 unsigned bits. 500.0 and 5e2 equal 500 but are not written as integers, and
  // 4294967296 is 2^32, one past the top.
  for (const char* bad : {"500.0", "-1", "4294967296", "\"500\"", "null", "5e2", "true"}) {
    cases.push_back({std::string("max_results ") + bad,
                     file_with(std::string("\"max_results\": ") + bad, "max_results"),
                     std::nullopt});
  }
  // A number the settings page does not offer is the default number.
  for (const char* other : {"4294967295", "0", "-0", "1", "499", "100000"}) {
    // These pass as integers, so the file loads and only this field is replaced. 4294967295 is the
    // largest value that fits, and "-0" counts as zero where "-1" above is rejected.
    cases.push_back({std::string("max_results ") + other + " that the page does not offer",
                     file_with(std::string("\"max_results\": ") + other, "max_results"),
                     with([](AppSettings& s) { s.max_results = 500; })});
  }
  // 250 needs no turn here, since file_with() already carries it.
  for (std::uint32_t offered : {500u, 1000u}) {
    cases.push_back({"max_results " + std::to_string(offered),
                     file_with("\"max_results\": " + std::to_string(offered), "max_results"),
                     with([offered](AppSettings& s) { s.max_results = offered; })});
  }
  // Only an absolute path names a folder to index.
  cases.push_back({"roots that are not absolute paths are left out",
                   file_with(R"("roots": ["relative/dir", "/a", "", ".", "./b", "../c", "/d"])",
                             "roots"),
                   with([](AppSettings& s) { s.roots = {"/a", "/d"}; })});
  // One folder written many ways by hand is read as one spelling.
  cases.push_back({"folders are read in their normal form",
                   file_with(R"("roots": ["/h/Documents", "/h//Documents/d/..", "/h/Documents/d/",
    "/h/./Papers"], "exclude_roots": ["/h/Documents//old/", "/h/x/../y"])",
                             "roots"),
                   with([](AppSettings& s) {
                     // The second root, "/h//Documents/d/..", collapses to "/h/Documents", the
                     // same as the first. Both stay in the list: loading normalises spellings but
                     // does not remove duplicates.
                     s.roots = {"/h/Documents", "/h/Documents", "/h/Documents/d", "/h/Papers"};
                     s.exclude_roots = {"/h/Documents/old", "/h/y"};
                   })});
  // A list left with no usable folder is not an error: the other settings still load, and no .bad
  // copy is made.
  cases.push_back({"no absolute root at all",
                   file_with(R"("roots": ["", "."])", "roots"),
                   with([](AppSettings& s) { s.roots = {}; })});
  cases.push_back({"reindex_notice_version -1", file_with(R"("reindex_notice_version": -1)"),
                   with([](AppSettings& s) { s.reindex_notice_version = -1; })});
  cases.push_back({"reindex_notice_version lowest",
                   file_with(R"("reindex_notice_version": -9223372036854775808)"),
                   with([](AppSettings& s) { s.reindex_notice_version = INT64_MIN; })});
  cases.push_back({"reindex_notice_version highest",
                   file_with(R"("reindex_notice_version": 9223372036854775807)"),
                   with([](AppSettings& s) { s.reindex_notice_version = INT64_MAX; })});
  // This number is 2^63, one more than INT64_MAX. It is refused along with the whole file, not
  // clamped to the highest value.
  cases.push_back({"reindex_notice_version past the top",
                   file_with(R"("reindex_notice_version": 9223372036854775808)"), std::nullopt});
  cases.push_back(
      {"unknown key with an object", file_with(R"("future": {"a": [1, null]})"), required_only()});
  // Key names are case-sensitive: "Theme" is an unknown key here, so its null is ignored and the
  // real "theme" still applies.
  cases.push_back({"unknown key with null", file_with(R"("Theme": null)"), required_only()});
  cases.push_back({"repeated key inside an unknown value is not ours to judge",
                   file_with(R"("future": {"a": 1, "a": 2})"), required_only()});
  // Nothing is skipped, so file_with's own "ocr_enabled": false is still there and this is the
  // second one. Neither value wins; the file is refused.
  cases.push_back({"same key twice", file_with(R"("ocr_enabled": true)"), std::nullopt});
  cases.push_back({"optional key twice", file_with("\"show_tips\": false,\n  \"show_tips\": false"),
                   std::nullopt});
  // Null is not the same as a missing key, which would simply take its default.
  cases.push_back({"null for an optional key", file_with(R"("exact_words": null)"), std::nullopt});
  cases.push_back({"stray character after the object", file_with() + "x", std::nullopt});
  cases.push_back({"second value after the object", file_with() + " {}", std::nullopt});
  cases.push_back(
      {"white space around the object", "\n\t " + file_with() + "\r\n ", required_only()});
  cases.push_back({"byte-order mark", "\xEF\xBB\xBF" + file_with(), std::nullopt});
  cases.push_back({"not UTF-8", file_with(R"("last_version": "caf\xe9")"), std::nullopt});
  cases.push_back({"empty file", "", std::nullopt});
  cases.push_back({"an array instead of an object", "[]", std::nullopt});
  cases.push_back(
      {"root that is not a string", file_with(R"("roots": [1])", "roots"), std::nullopt});
  cases.push_back(
      {"roots as a single string", file_with(R"("roots": "/a")", "roots"), std::nullopt});
  cases.push_back({"comment", "// hi\n" + file_with(), std::nullopt});
  // Folder names that are not UTF-8 are stored as their bytes in base64.
  cases.push_back({"a root in the bytes form",
                   file_with(R"("roots": ["/a", {"path_bytes": "L2hvbWUvdS9jYWbp"}])", "roots"),
                   with([](AppSettings& s) {
                     s.roots = {"/a", fs::path("/home/u/caf\xe9")};
                   })});
  cases.push_back({"a skipped folder in the bytes form",
                   file_with(R"("exclude_roots": [{"path_bytes": "L3gv/w=="}])"),
                   with([](AppSettings& s) { s.exclude_roots = {fs::path("/x/\xff")}; })});
  cases.push_back({"the bytes form of a UTF-8 name reads as that name",
                   file_with(R"("roots": [{"path_bytes": "L2hvbWUvdS9Eb2Nz"}])", "roots"),
                   required_only()});
  // A faulty object costs only its own entry, whether path_bytes is a number, has a second member
  // beside it, or is absent. An entry that is neither a string nor an object, such as 1 or ["/a"],
  // makes the whole file unusable, as the cases around this one show.
  cases.push_back({"unreadable bytes entries are left out, the other folders stay",
                   file_with(R"("roots": ["/a", {"path_bytes": "L2E"}, {"path_bytes": "L2E=\n"},
    {"path_bytes": "not base64!"}, {"path_bytes": "L2F="}, {"path_bytes": "AA=="},
    {"path_bytes": 5}, {"path_bytes": "L2E=", "also": 1}, {"path": "/a"}, {}, "/c"])",
                             "roots"),
                   with([](AppSettings& s) {
                     s.roots = {"/a", "/c"};
                   })});
  cases.push_back(
      {"a root that is an array", file_with(R"("roots": [["/a"]])", "roots"), std::nullopt});
  cases.push_back(
      {"every optional key",
       file_with(R"("exclude_roots": ["/x", "/y"], "exact_words": true, "show_mascot": false,
  "show_tips": false, "ocr_notice_dismissed": true, "reindex_notice_version": 7,
  "last_version": "1.2.3", "semantic_enabled": false, "semantic_default_applied": true,
  "search_profile": "Articles", "keep_in_tray": false, "check_updates": false,
  "install_prompt_declined": true)"),
       with([](AppSettings& s) {
         s.exclude_roots = {"/x", "/y"};
         s.exact_words = true;
         s.show_mascot = false;
         s.show_tips = false;
         s.ocr_notice_dismissed = true;
         s.reindex_notice_version = 7;
         s.last_version = "1.2.3";
         s.semantic_enabled = false;
         // True is the struct's default but not what a missing key gives, so this still proves
         // that the key was read.
         s.semantic_default_applied = true;
         s.search_profile = SearchProfile::Articles;
         s.keep_in_tray = false;
         s.check_updates = false;
         s.install_prompt_declined = true;
       })});
  return cases;
}

TEST(LoadSettings, CasesFromTheFile) {
  for (const auto& c : load_cases()) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case, so that a .bad copy from one case cannot be mistaken for the
    // next one's.
    marl_testing::TempDir tmp;
    const AppDirs dirs = dirs_in(tmp);
    if (c.file) marl_testing::write_file_bytes(settings_path(dirs), *c.file);
    const AppSettings got = load_settings(dirs);
    EXPECT_EQ(got, c.want.value_or(AppSettings{}));
    fs::path bad = settings_path(dirs);
    // Appends to the file name, giving settings.json.bad; the / operator would name something
    // inside settings.json instead.
    bad += ".bad";
    if (c.file) {
      EXPECT_EQ(marl_testing::read_file_bytes(settings_path(dirs)), *c.file)
          << "the file stays untouched";
    }
    // An unusable file is kept aside before anything can overwrite it.
    if (c.file && !c.want) {
      EXPECT_EQ(marl_testing::read_file_bytes(bad), *c.file);
    } else {
      // Covers files that load with some values left out or replaced as well: those repairs alone
      // do not produce a copy.
      EXPECT_FALSE(fs::exists(bad));
    }
  }
}

TEST(SaveSettings, DefaultsAreWrittenByteExact) {
  marl_testing::TempDir tmp;
  const AppDirs dirs = dirs_in(tmp);
  ASSERT_TRUE(save_settings(dirs, AppSettings{}));
  EXPECT_EQ(marl_testing::read_file_bytes(settings_path(dirs)), kDefaultsJson);
  EXPECT_EQ(load_settings(dirs), AppSettings{});
}

TEST(SaveSettings, RequiredOnlyFileIsRewrittenWithAllKeys) {
  marl_testing::TempDir tmp;
  const AppDirs dirs = dirs_in(tmp);
  marl_testing::write_file_bytes(settings_path(dirs),
                                 file_with(R"("reindex_notice_version": -1, "unknown": [1])"));
  AppSettings s = load_settings(dirs);
  EXPECT_FALSE(s.semantic_default_applied);
  EXPECT_EQ(s.reindex_notice_version, -1);
  ASSERT_TRUE(save_settings(dirs, s));
  const std::string text = marl_testing::read_file_bytes(settings_path(dirs));
  // Unknown keys are ignored on load and have no place in AppSettings, so the next save drops
  // them.
  EXPECT_EQ(text.find("unknown"), std::string::npos);
  EXPECT_NE(text.find("\n  \"reindex_notice_version\": -1,\n"), std::string::npos);
  EXPECT_NE(text.find("\n  \"roots\": [\n    \"/home/u/Docs\"\n  ],\n"), std::string::npos);
  EXPECT_EQ(load_settings(dirs), s);
}

TEST(SaveSettings, StringsEscapeOnlyQuotesBackslashesAndControls) {
  AppSettings s;
  s.roots = {"/a \"quoted\" \\back\\/é€😀", "/tab\there"};
  s.last_version = "x\b\f\n\r\t\x01\x1f\x7f/y";
  auto text = settings_to_json(s);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find(R"("/a \"quoted\" \\back\\/é€😀",)"), std::string::npos) << *text;
  EXPECT_NE(text->find(R"("/tab\there")"), std::string::npos);
  EXPECT_NE(text->find("\"last_version\": \"x\\b\\f\\n\\r\\t\\u0001\\u001f\x7f/y\","),
            std::string::npos)
      << *text;
  marl_testing::TempDir tmp;
  const AppDirs dirs = dirs_in(tmp);
  ASSERT_TRUE(save_settings(dirs, s));
  EXPECT_EQ(load_settings(dirs), s);
}

TEST(SaveSettings, FoldersThatAreNotUtf8RoundTripByteForByte) {
  marl_testing::TempDir tmp;
  const AppDirs dirs = dirs_in(tmp);
  AppSettings s;
  s.roots = {"/home/u/Docs", fs::path("/home/u/caf\xe9")};
  s.exclude_roots = {fs::path("/x/\xff")};
  ASSERT_TRUE(save_settings(dirs, s));
  const std::string first = marl_testing::read_file_bytes(settings_path(dirs));
  EXPECT_NE(first.find(R"(  "roots": [
    "/home/u/Docs",
    {
      "path_bytes": "L2hvbWUvdS9jYWbp"
    }
  ],
  "exclude_roots": [
    {
      "path_bytes": "L3gv/w=="
    }
  ],)"),
            std::string::npos)
      << first;
  const AppSettings loaded = load_settings(dirs);
  EXPECT_EQ(loaded, s);
  // Saving what was loaded must give the same bytes again, so repeated load and save cycles cannot
  // alter a folder's name.
  ASSERT_TRUE(save_settings(dirs, loaded));
  EXPECT_EQ(marl_testing::read_file_bytes(settings_path(dirs)), first);
  fs::path bad = settings_path(dirs);
  bad += ".bad";
  EXPECT_FALSE(fs::exists(bad));
}

TEST(SaveSettings, FailedSaveReportsTheWriteError) {
  marl_testing::TempDir tmp;
  const AppDirs dirs = dirs_in(tmp);
  // Puts a non-empty folder where settings.json belongs. A file cannot be renamed over it, so the
  // save fails at its last step, and the message checked below is the one for that step.
  fs::create_directories(settings_path(dirs) / "in-the-way");
  auto r = save_settings(dirs, AppSettings{});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("failed to persist temporary file: "));
}

TEST(LoadSettings, BadCopyKeepsOneGeneration) {
  marl_testing::TempDir tmp;
  const AppDirs dirs = dirs_in(tmp);
  fs::path bad = settings_path(dirs);
  bad += ".bad";
  marl_testing::write_file_bytes(settings_path(dirs), "{broken");
  EXPECT_EQ(load_settings(dirs), AppSettings{});
  EXPECT_EQ(marl_testing::read_file_bytes(bad), "{broken");
  // The save after the fallback replaces settings.json, but the user's old
  // file is still there to recover.
  ASSERT_TRUE(save_settings(dirs, AppSettings{}));
  EXPECT_EQ(marl_testing::read_file_bytes(bad), "{broken");
  // A second unusable file replaces the earlier .bad copy, so only the latest one can be
  // recovered.
  marl_testing::write_file_bytes(settings_path(dirs), "{also broken");
  EXPECT_EQ(load_settings(dirs), AppSettings{});
  EXPECT_EQ(marl_testing::read_file_bytes(bad), "{also broken");
}

TEST(LoadSettings, UnusableFileLogsOneWarning) {
  // Room for eight lines although one is expected, so that extra warnings would show up in the
  // count.
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
  auto logger = runtime::logger_for("marl_core::appdata");
  logger->sinks().push_back(sink);
  marl_testing::TempDir tmp;
  const AppDirs dirs = dirs_in(tmp);
  marl_testing::write_file_bytes(settings_path(dirs), "[1, 2]");
  EXPECT_EQ(load_settings(dirs), AppSettings{});
  // Must come before the assertions: a failing ASSERT_EQ leaves the test at once, and the sink
  // would stay attached to the logger.
  std::erase(logger->sinks(), sink);
  const auto lines = sink->last_formatted();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("settings.json.bad"), std::string::npos) << lines[0];
}

// What a load leaves out of a hand-edited file is said once per value.
TEST(LoadSettings, ValuesLeftOutAreLoggedOnce) {
  marl_testing::TempDir tmp;
  const AppDirs dirs = dirs_in(tmp);
  std::string file = file_with(R"("roots": ["relative/dir", "/a", ""])", "roots");
  const std::string offered = R"("max_results": 250)";
  // file_with can skip only one key and that is used for roots, so max_results is changed by
  // replacing its text.
  file.replace(file.find(offered), offered.size(), R"("max_results": 0)");
  marl_testing::write_file_bytes(settings_path(dirs), file);
  marl_testing::LogCapture log("marl_core::appdata");
  const AppSettings s = load_settings(dirs);
  EXPECT_EQ(s.roots, std::vector<fs::path>{"/a"});
  EXPECT_EQ(log.count("warning the folder to index \"relative/dir\" in settings.json is not an "
                      "absolute path; it is left out"),
            1);
  EXPECT_EQ(log.count("warning the folder to index \"\" in settings.json"), 1);
  EXPECT_EQ(log.count("warning max_results 0 in settings.json is not one of 250, 500 and 1000; "
                      "using 500"),
            1);
  // Two folders left out plus one replaced number make the three lines; "/a" and the other values
  // cause none.
  EXPECT_EQ(log.lines().size(), 3u) << "nothing else is said";
}

TEST(LoadSettings, FolderInPlaceOfTheFileGivesDefaults) {
  marl_testing::TempDir tmp;
  const AppDirs dirs = dirs_in(tmp);
  fs::create_directories(settings_path(dirs));
  EXPECT_EQ(load_settings(dirs), AppSettings{});
  // The folder is left in place rather than being moved aside or deleted.
  EXPECT_TRUE(fs::is_directory(settings_path(dirs)));
}

}  // namespace
}  // namespace marl_core::appdata
