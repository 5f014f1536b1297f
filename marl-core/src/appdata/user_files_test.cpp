/*
 * Checks the three records through real files in a temporary folder, and the list edits directly
 * in memory. Most tests walk a table of cases, where SCOPED_TRACE names the failing row. Load
 * cases write raw JSON and compare the record; save cases compare the exact bytes or load the file
 * again. Where entries are left out or kept in another form, a LogCapture made before the save
 * counts the warnings.
 */
#include "appdata/user_files.h"

#include <gtest/gtest.h>

#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace marl_core::appdata {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;
using Texts = std::vector<std::string>;

// The second member is the config folder that holds the three files. Each test, and each row of a
// load table, passes its own TempDir, so no file is carried from one to the next.
AppDirs dirs_in(const marl_testing::TempDir& tmp) {
  return AppDirs{"MarlPdf", tmp / "config" / "MarlPdf", tmp / "data"};
}

bool bad_copy_exists(const fs::path& file) {
  fs::path bad = file;
  // += extends the file name itself, giving history.json.bad; /= would name a child of
  // history.json instead.
  bad += ".bad";
  return fs::exists(bad);
}

// Either key missing, a wrong element type or a repeated key empties the whole record, while an
// unknown key is ignored.
TEST(SearchHistoryFile, LoadCases) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    SearchHistory want;
  };
  // A row with std::nullopt writes no file at all, which is a different case from a file with bad
  // content. The hand-edited row shows that loading just cuts the list: it does not trim " a ",
  // drop the empty text or merge duplicates, as add_search_pattern would.
  const Case cases[] = {
      {"no file", std::nullopt, {}},
      {"only patterns", R"({"patterns": ["a"]})", {}},
      {"only folders", R"({"folders": ["/x"]})", {}},
      {"both", R"({"patterns": ["b", "a"], "folders": ["/x", "y"]})", {{"b", "a"}, {"/x", "y"}}},
      {"a hand-edited list keeps its first five entries as they are",
       R"({"patterns": [" a ", "a", "a", "", "5", "6", "7"], "folders": []})",
       {{" a ", "a", "a", "", "5"}, {}}},
      {"number in patterns", R"({"patterns": [1], "folders": []})", {}},
      {"repeated key", R"({"patterns": [], "folders": [], "folders": []})", {}},
      {"unknown key", R"({"patterns": ["p"], "folders": [], "x": {}})", {{"p"}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    marl_testing::TempDir tmp;
    const AppDirs dirs = dirs_in(tmp);
    if (c.file) marl_testing::write_file_bytes(search_history_path(dirs), *c.file);
    EXPECT_EQ(load_search_history(dirs), c.want);
  }
}

// The most searches the file's list may hold: the history still shows the
// newest five, and its folders are all read.
TEST(SearchHistoryFile, AFullListLoadsAsItsNewestFive) {
  marl_testing::TempDir tmp;
  const AppDirs dirs = dirs_in(tmp);
  SearchHistory written;
  // "search 0" is pushed first and so counts as the newest; the cut on load must keep 0 to 4 and
  // not the last five.
  for (int n = 0; n < 10000; ++n) written.patterns.push_back("search " + std::to_string(n));
  written.folders = {"/a", "/b"};
  // The save writes all 10000 patterns, so the cut seen below comes from the load.
  ASSERT_TRUE(save_search_history(dirs, written));
  const SearchHistory loaded = load_search_history(dirs);
  EXPECT_EQ(loaded.patterns,
            (Texts{"search 0", "search 1", "search 2", "search 3", "search 4"}));
  EXPECT_EQ(loaded.folders, written.folders);
}

TEST(SearchHistoryFile, FoldersSurviveLoadAndSave) {
  marl_testing::TempDir tmp;
  const AppDirs dirs = dirs_in(tmp);
  // The keys stand in the opposite order to the one the save uses, and the folders are not sorted.
  // The save must put patterns first yet leave "/b" before "/a".
  marl_testing::write_file_bytes(search_history_path(dirs),
                                 R"({"folders":["/b","/a"],"patterns":["q"]})");
  SearchHistory h = load_search_history(dirs);
  EXPECT_TRUE(add_search_pattern(h, "new"));
  ASSERT_TRUE(save_search_history(dirs, h));
  // Pins the layout too: two spaces of indent, one list element per line and no line break at the
  // end.
  EXPECT_EQ(marl_testing::read_file_bytes(search_history_path(dirs)),
            "{\n  \"patterns\": [\n    \"new\",\n    \"q\"\n  ],\n  \"folders\": [\n    \"/b\",\n"
            "    \"/a\"\n  ]\n}");
  EXPECT_EQ(load_search_history(dirs), h);
}

// Empty lists are written as [] and not left out, since a file lacking either key would be refused
// on load.
TEST(SearchHistoryFile, EmptyRecordIsWrittenByteExact) {
  marl_testing::TempDir tmp;
  const AppDirs dirs = dirs_in(tmp);
  ASSERT_TRUE(save_search_history(dirs, {}));
  EXPECT_EQ(marl_testing::read_file_bytes(search_history_path(dirs)),
            "{\n  \"patterns\": [],\n  \"folders\": []\n}");
}

TEST(SearchHistoryFile, TextThatIsNotUtf8IsLeftOutAndAFolderIsKept) {
  marl_testing::TempDir tmp;
  const AppDirs dirs = dirs_in(tmp);
  marl_testing::LogCapture log("marl_core::appdata");
  // "\xe9" is é in Latin-1, but in UTF-8 that byte opens a longer sequence, so at the end of a
  // text it is invalid. "\xc3\xa9" is the same letter in valid UTF-8. The bad bytes appear once as
  // a search, which is dropped, and once as a folder, which is kept.
  SearchHistory h{{"new", "caf\xe9", "caf\xc3\xa9"}, {"/docs", "/caf\xe9"}};

  ASSERT_TRUE(save_search_history(dirs, h));
  EXPECT_EQ(log.count("warning a search text is left out of the patterns in history.json"), 1)
      << "the search text itself is not logged";
  EXPECT_EQ(log.lines().size(), 1u) << "one warning per entry left out, nothing else";
  // A folder is a path: its bytes take the lossless form.
  const SearchHistory want{{"new", "caf\xc3\xa9"}, {"/docs", "/caf\xe9"}};
  EXPECT_EQ(load_search_history(dirs), want);
  EXPECT_FALSE(bad_copy_exists(search_history_path(dirs)));

  // The entries stay in memory; the next save still writes every other one.
  EXPECT_TRUE(add_search_pattern(h, "later"));
  ASSERT_TRUE(save_search_history(dirs, h));
  // Memory now holds four patterns, among them the invalid one, and the file gets the other three
  // in the same order.
  EXPECT_EQ(load_search_history(dirs).patterns, (Texts{"later", "new", "caf\xc3\xa9"}));
}

TEST(AddSearchPattern, KeepsFiveTrimmedDistinctTextsNewestFirst) {
  struct Case {
    const char* name;
    Texts before;
    std::string text;
    bool changed;
    Texts after;
  };
  // The long-list row holds seven entries; with "8" in front there are eight, and the cut to five
  // leaves 8, 1, 2, 3, 4. Rows with changed = false expect the list back exactly as it was, which
  // lets the caller skip the save.
  const Case cases[] = {
      {"spaces around an existing text", {"alpha", "beta"}, "  beta  ", true, {"beta", "alpha"}},
      {"sixth text drops the oldest",
       {"5", "4", "3", "2", "1"},
       "6",
       true,
       {"6", "5", "4", "3", "2"}},
      {"case matters", {"beta"}, "Beta", true, {"Beta", "beta"}},
      {"empty after trimming", {"a"}, " \t\n", false, {"a"}},
      {"empty", {}, "", false, {}},
      {"equal to the first entry", {"a", "b"}, "a", false, {"a", "b"}},
      {"equal to the first after trimming", {"a", "b"}, " a\n", false, {"a", "b"}},
      {"non-ASCII white space trimmed", {}, "\u3000\u00a0q r\u2029\u0085", true, {"q r"}},
      {"inner white space kept", {}, "a  b", true, {"a  b"}},
      {"hand-edited duplicates all removed", {"x", "a", "a", "y"}, "a", true, {"a", "x", "y"}},
      {"hand-edited long list is cut",
       {"1", "2", "3", "4", "5", "6", "7"},
       "8",
       true,
       {"8", "1", "2", "3", "4"}},
      {"first entry already trimmed text", {"x"}, "y", true, {"y", "x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is there to show that adding a search leaves the other list alone.
    SearchHistory h{c.before, {"/folder"}};
    EXPECT_EQ(add_search_pattern(h, c.text), c.changed);
    EXPECT_EQ(h.patterns, c.after);
    EXPECT_EQ(h.folders, Texts{"/folder"});
  }
}

TEST(LibraryFile, LoadCases) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    Library want;
  };
  // A missing key costs nothing, but "history": null is a wrong type and takes the valid
  // favourites down with it. The trailing comma is a syntax error in JSON, so that file gives the
  // empty record as well.
  const Case cases[] = {
      {"no file", std::nullopt, {}},
      {"only favourites", R"({"favourites": ["/f.pdf"]})", {{}, {"/f.pdf"}}},
      {"only history", R"({"history": ["/h.pdf"]})", {{"/h.pdf"}, {}}},
      {"empty object", "{}", {}},
      {"both",
       R"({"history": ["/h.pdf"], "favourites": ["/f.pdf", "/g.pdf"]})",
       {{"/h.pdf"}, {"/f.pdf", "/g.pdf"}}},
      {"null history", R"({"history": null, "favourites": ["/f.pdf"]})", {}},
      {"trailing comma", R"({"history": [],})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    marl_testing::TempDir tmp;
    const AppDirs dirs = dirs_in(tmp);
    if (c.file) marl_testing::write_file_bytes(library_path(dirs), *c.file);
    EXPECT_EQ(load_library(dirs), c.want);
  }
}

// Loading a file without history and saving it again adds the key as an empty list, ahead of the
// favourites.
TEST(LibraryFile, MissingHistoryIsWrittenEmptyBeforeFavourites) {
  marl_testing::TempDir tmp;
  const AppDirs dirs = dirs_in(tmp);
  marl_testing::write_file_bytes(library_path(dirs), R"({"favourites": ["/f.pdf"]})");
  ASSERT_TRUE(save_library(dirs, load_library(dirs)));
  EXPECT_EQ(marl_testing::read_file_bytes(library_path(dirs)),
            "{\n  \"history\": [],\n  \"favourites\": [\n    \"/f.pdf\"\n  ]\n}");
}

// Favourites and recent files named in Latin-1 (legal in a Linux file name,
// not UTF-8) used to be left out of the file and were gone after a restart.
TEST(LibraryFile, PathThatIsNotUtf8IsKeptByteForByte) {
  marl_testing::TempDir tmp;
  const AppDirs dirs = dirs_in(tmp);
  marl_testing::LogCapture log("marl_core::appdata");
  // A hex escape takes in every hex digit that follows it. Here the dot ends it; a letter from a
  // to f straight after would become part of the escape.
  const fs::path latin1 = "/docs/caf\xe9.pdf";
  Library lib;
  lib.history = {"/docs/new.pdf", latin1, "/docs/caf\xc3\xa9 old.pdf"};
  lib.favourites = {latin1, "/docs/star.pdf"};

  ASSERT_TRUE(save_library(dirs, lib));
  // The text after << is evaluated only when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(log.lines().empty()) << log.lines().front();
  EXPECT_EQ(load_library(dirs), lib);
  // The path is stored as an object with the key path_bytes in place of a plain string. The raw
  // literal's line breaks and indentation are part of the match, so reformatting it breaks the
  // test.
  EXPECT_NE(marl_testing::read_file_bytes(library_path(dirs)).find(R"({
      "path_bytes": "L2RvY3MvY2Fm6S5wZGY="
    })"),
            std::string::npos)
      << marl_testing::read_file_bytes(library_path(dirs));
  EXPECT_FALSE(bad_copy_exists(library_path(dirs)));
}

// Counts from 1, so /docs/1.pdf is the newest and /docs/50.pdf sits at index 49.
Paths numbered(int n) {
  Paths out;
  for (int i = 1; i <= n; ++i) out.push_back("/docs/" + std::to_string(i) + ".pdf");
  return out;
}

TEST(PushRecentFile, Cases) {
  struct Case {
    const char* name;
    Paths before;
    fs::path path;
    bool changed;
    Paths after;
  };
  Paths fiftieth_moved = numbered(60);
  // Builds the expected order by hand: 50, then 1 to 49, then 51 to 60, still 60 entries because a
  // known file moves and is not added.
  fiftieth_moved.erase(fiftieth_moved.begin() + 49);
  fiftieth_moved.insert(fiftieth_moved.begin(), "/docs/50.pdf");
  // new.pdf followed by 1 to 99. The same list serves two rows: a push onto 100 entries drops
  // number 100, and a push onto 105 makes 106, of which the last six go.
  Paths full_pushed = numbered(100);
  full_pushed.pop_back();
  full_pushed.insert(full_pushed.begin(), "/docs/new.pdf");
  const Case cases[] = {
      {"first entry already",
       {"/docs/a.pdf", "/b.pdf"},
       "/docs/a.pdf",
       false,
       {"/docs/a.pdf", "/b.pdf"}},
      // File names differing in case are different files here.
      {"case differs: another file",
       {"/docs/a.pdf"},
       "/docs/A.pdf",
       true,
       {"/docs/A.pdf", "/docs/a.pdf"}},
      {"empty history", {}, "/x.pdf", true, {"/x.pdf"}},
      {"fiftieth moves to the front", numbered(60), "/docs/50.pdf", true, fiftieth_moved},
      {"new file on a full list", numbered(100), "/docs/new.pdf", true, full_pushed},
      {"hand-edited duplicates removed", {"/a", "/x", "/x"}, "/x", true, {"/x", "/a"}},
      {"hand-edited over-long list is cut", numbered(105), "/docs/new.pdf", true, full_pushed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The favourite must come through every push unchanged, just as the history must in the toggle
    // cases.
    Library lib{c.before, {"/fav.pdf"}};
    EXPECT_EQ(push_recent_file(lib, c.path), c.changed);
    EXPECT_EQ(lib.history, c.after);
    EXPECT_EQ(lib.favourites, Paths{"/fav.pdf"});
  }
}

TEST(ToggleFavourite, Cases) {
  struct Case {
    const char* name;
    Paths before;
    fs::path path;
    bool now_favourite;
    Paths after;
  };
  // The flag is the state after the call, not whether anything changed: false means the file was a
  // favourite and every copy of it is gone.
  const Case cases[] = {
      {"add to empty", {}, "/a.pdf", true, {"/a.pdf"}},
      {"add goes first", {"/b.pdf"}, "/a.pdf", true, {"/a.pdf", "/b.pdf"}},
      {"remove keeps the others in order",
       {"/b.pdf", "/a.pdf", "/c.pdf"},
       "/a.pdf",
       false,
       {"/b.pdf", "/c.pdf"}},
      {"one toggle removes every copy",
       {"/a.pdf", "/b.pdf", "/a.pdf"},
       "/a.pdf",
       false,
       {"/b.pdf"}},
      {"different case is another file", {"/a.pdf"}, "/A.pdf", true, {"/A.pdf", "/a.pdf"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Library lib{{"/h.pdf"}, c.before};
    EXPECT_EQ(toggle_favourite(lib, c.path), c.now_favourite);
    EXPECT_EQ(lib.favourites, c.after);
    EXPECT_EQ(lib.history, Paths{"/h.pdf"});
  }
}

// This holds because the file was not a favourite at first: it is added in front and taken out
// again. Starting with "/c.pdf" would give b, then c, b, a different order.
TEST(ToggleFavourite, TwiceRestoresTheList) {
  Library lib{{}, {"/b.pdf", "/c.pdf"}};
  const Library before = lib;
  EXPECT_TRUE(toggle_favourite(lib, "/a.pdf"));
  EXPECT_FALSE(toggle_favourite(lib, "/a.pdf"));
  EXPECT_EQ(lib, before);
}

// A trailing slash makes another key, and so does a difference in case. A name holding the byte
// 0xFF, which no valid UTF-8 contains, still equals itself.
TEST(SamePathKey, ComparesKeysByteForByte) {
  EXPECT_TRUE(same_path_key("/a/b.pdf", "/a/b.pdf"));
  EXPECT_FALSE(same_path_key("/a/b.pdf", "/a/B.pdf"));
  EXPECT_FALSE(same_path_key("/a/b.pdf", "/a/b.pdf/"));
  EXPECT_TRUE(same_path_key("/a/\xff.pdf", "/a/\xff.pdf"));
}

TEST(PinsFile, LoadCases) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    std::vector<PinRef> want;
  };
  // Nine pins built as text and as records side by side, with a comma before each pin but the
  // first. They show that pins are not cut to a handful as searches are.
  std::string nine = R"({"pins": [)";
  std::vector<PinRef> nine_pins;
  for (int i = 1; i <= 9; ++i) {
    nine += (i > 1 ? "," : "") + std::string(R"({"path": "/p.pdf", "page": )") + std::to_string(i) +
            R"(, "label": "L"})";
    nine_pins.push_back({"/p.pdf", static_cast<std::uint32_t>(i), "L"});
  }
  nine += "]}";
  // Pages run from 0 to 4294967295, the highest 32-bit value; one more, a negative number or a
  // number in quotes refuses the file. The row lacking a label shows that a good first pin is lost
  // together with the bad second one.
  const Case cases[] = {
      {"no file", std::nullopt, {}},
      {"one pin",
       R"({"pins": [{"path": "/a.pdf", "page": 3, "label": "Intro"}]})",
       {{"/a.pdf", 3, "Intro"}}},
      {"keys in any order and unknown keys skipped",
       R"({"x": 1, "pins": [{"label": "L", "extra": [null], "page": 0, "path": "/a.pdf"}]})",
       {{"/a.pdf", 0, "L"}}},
      {"pin lacking label",
       R"({"pins": [{"path": "/a.pdf", "page": 1, "label": "ok"}, {"path": "/b.pdf", "page": 2}]})",
       {}},
      {"negative page", R"({"pins": [{"path": "/a.pdf", "page": -1, "label": "L"}]})", {}},
      {"page past 32 bits",
       R"({"pins": [{"path": "/a.pdf", "page": 4294967296, "label": "L"}]})",
       {}},
      {"highest page",
       R"({"pins": [{"path": "/a.pdf", "page": 4294967295, "label": "L"}]})",
       {{"/a.pdf", 4294967295u, "L"}}},
      {"page as text", R"({"pins": [{"path": "/a.pdf", "page": "1", "label": "L"}]})", {}},
      {"repeated key inside a pin",
       R"({"pins": [{"path": "/a.pdf", "path": "/b.pdf", "page": 1, "label": "L"}]})",
       {}},
      {"pin that is not an object", R"({"pins": [1]})", {}},
      {"no pins key", R"({})", {}},
      {"nine pins", nine, nine_pins},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    marl_testing::TempDir tmp;
    const AppDirs dirs = dirs_in(tmp);
    if (c.file) marl_testing::write_file_bytes(pins_path(dirs), *c.file);
    EXPECT_EQ(load_pins(dirs).pins, c.want);
    // A missing file and a refused one both give no pins, but the refused one leaves a .bad copy.
    // The last condition excuses a valid empty list, whose empty result is not a refusal.
    EXPECT_EQ(
        bad_copy_exists(pins_path(dirs)),
        c.file.has_value() && c.want.empty() && c.file->find("\"pins\": []") == std::string::npos);
  }
}

TEST(PinsFile, WrittenByteExact) {
  marl_testing::TempDir tmp;
  const AppDirs dirs = dirs_in(tmp);
  ASSERT_TRUE(save_pins(dirs, {}));
  EXPECT_EQ(marl_testing::read_file_bytes(pins_path(dirs)), "{\n  \"pins\": []\n}");
  // Covers a quote in a path, which is escaped, and a letter beyond ASCII, which is written as it
  // is. Page 0 and the empty label must be written too, because the load requires all three keys.
  PinnedPages pins{{{"/a \"b\".pdf", 12, "Säge"}, {"/c.pdf", 0, ""}}};
  ASSERT_TRUE(save_pins(dirs, pins));
  EXPECT_EQ(marl_testing::read_file_bytes(pins_path(dirs)),
            "{\n  \"pins\": [\n    {\n      \"path\": \"/a \\\"b\\\".pdf\",\n      \"page\": 12,\n"
            "      \"label\": \"Säge\"\n    },\n    {\n      \"path\": \"/c.pdf\",\n"
            "      \"page\": 0,\n      \"label\": \"\"\n    }\n  ]\n}");
  EXPECT_EQ(load_pins(dirs), pins);
}

// A pin's path takes the lossless form of the other paths; its label is a
// text and must be UTF-8, or the pin is left out (and stays in memory).
TEST(PinsFile, PathThatIsNotUtf8IsKeptAndABadLabelIsLeftOut) {
  marl_testing::TempDir tmp;
  const AppDirs dirs = dirs_in(tmp);
  marl_testing::LogCapture log("marl_core::appdata");
  // In the second path 0xC3 opens a two-byte sequence but "(" cannot continue it, so the path is
  // invalid and yet must be kept. In the third pin the label is the invalid part, so that whole
  // pin is left out.
  PinnedPages pins{{{"/a.pdf", 1, "A"},
                    {"/\xc3(.pdf", 2, "bad path"},
                    {"/b.pdf", 3, "bad \xff label"},
                    {"/s\xc3\xa4ge.pdf", 4, "S\xc3\xa4ge"}}};

  ASSERT_TRUE(save_pins(dirs, pins));
  // The warning can name the pin by its path, unlike a search, whose text must stay out of the
  // log.
  EXPECT_EQ(log.count("warning /b.pdf is left out of the pins in pins.json"), 1)
      << "a label that is not UTF-8 leaves its pin out";
  EXPECT_EQ(log.lines().size(), 1u) << "one warning per entry left out, nothing else";
  const PinnedPages want{
      {{"/a.pdf", 1, "A"}, {"/\xc3(.pdf", 2, "bad path"}, {"/s\xc3\xa4ge.pdf", 4, "S\xc3\xa4ge"}}};
  EXPECT_EQ(load_pins(dirs), want);
  EXPECT_FALSE(bad_copy_exists(pins_path(dirs)));

  // The pins stay in memory; the next save still writes every other one.
  pins.pins.push_back({"/c.pdf", 5, "C"});
  ASSERT_TRUE(save_pins(dirs, pins));
  // Five pins are in memory and the one with the bad label is skipped again, so four load, with
  // the new one last.
  EXPECT_EQ(load_pins(dirs).pins.size(), 4u);
  EXPECT_EQ(load_pins(dirs).pins.back(), (PinRef{"/c.pdf", 5, "C"}));
}

}  // namespace
}  // namespace marl_core::appdata
