// Root lists, skip rules and PDF classification.

#include "indexer/roots.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "testing/temp_dir.h"

namespace marl_core::indexer {
namespace {

namespace fs = std::filesystem;

// A fixed home record for the overloads that take one, so the results do not depend on the account
// that runs the tests. Rules that hold only in the home folder, such as the one for snap, then
// apply under /home/me and nowhere else.
const std::optional<paths::PathRecord> kHome = paths::make_path_key("/home/me");

// `roots` is the list in settings order and `expected` the whole result, order included. Paths
// compare element by element, so a trailing slash or a dot step left in the result fails the row.
struct NormalizeCase {
  const char* name;
  std::vector<fs::path> roots;
  std::vector<fs::path> expected;
};

// No folder is created here, as paths that do not exist are compared by their normal form. An
// inner root may be dropped only when the outer walk reaches it: /home/me reaches Papers, but
// stops at node_modules and would lose the manuals below it. A root itself is exempt from the skip
// rules, so /home/me/.papers covers /home/me/.papers/old although its own name is a skipped one.
TEST(NormalizeRootList, Table) {
  const NormalizeCase cases[] = {
      {"same key twice keeps the first spelling", {"/home/me/Docs", "/home/me/Docs"}, {"/home/me/Docs"}},
      {"keys differ by case on Linux", {"/home/me/Docs", "/home/me/docs"}, {"/home/me/Docs", "/home/me/docs"}},
      {"inner root is covered", {"/home/me", "/home/me/Papers"}, {"/home/me"}},
      {"inner root first is still covered", {"/home/me/Papers", "/home/me"}, {"/home/me"}},
      {"skipped folder between keeps both", {"/home/me", "/home/me/node_modules/manuals"},
       {"/home/me", "/home/me/node_modules/manuals"}},
      {"hidden folder between keeps both", {"/home/me", "/home/me/.local/manuals"},
       {"/home/me", "/home/me/.local/manuals"}},
      {"drive root does not cover a skipped top folder", {"/", "/trash/Manuals"}, {"/", "/trash/Manuals"}},
      {"drive root covers an ordinary folder", {"/", "/data/Manuals"}, {"/"}},
      {"drive root does not cover a root in /run", {"/", "/run/media/me/stick"},
       {"/", "/run/media/me/stick"}},
      {"home-only skip applies in home", {"/home/me", "/home/me/snap/x"}, {"/home/me", "/home/me/snap/x"}},
      {"home-only skip not elsewhere", {"/data", "/data/snap/x"}, {"/data"}},
      {"prefix that is not a folder boundary", {"/home/m", "/home/me"}, {"/home/m", "/home/me"}},
      {"trailing separator covers too", {"/home/me/", "/home/me/Papers"}, {"/home/me"}},
      // One folder written several ways is one root, in its normal form.
      {"one folder written three ways",
       {"/home/me/Documents", "/home/me//Documents/d/..", "/home/me/Documents/d"},
       {"/home/me/Documents"}},
      {"the first spelling stands for the folder",
       {"/home/me//Documents/d/..", "/home/me/Documents/"},
       {"/home/me/Documents"}},
      {"a covering root written oddly still covers",
       {"/home/me/Documents/d", "/home/./me//Documents/"},
       {"/home/me/Documents"}},
      {"a dot step is no skipped folder", {"/home/me", "/home/me/./Papers/."}, {"/home/me"}},
      {"a skipped folder named as a root is walked by itself", {"/home/me", "/home/me/.papers"},
       {"/home/me", "/home/me/.papers"}},
      {"so is a skipped-anywhere folder", {"/d/R", "/d/R/node_modules"}, {"/d/R", "/d/R/node_modules"}},
      {"and a home-only one in home", {"/home/me", "/home/me/snap"}, {"/home/me", "/home/me/snap"}},
      {"but not a folder inside one", {"/home/me/.papers", "/home/me/.papers/old"},
       {"/home/me/.papers"}},
      {"empty list", {}, {}},
  };
  for (const auto& c : cases) {
    // The row's name goes into the message because a failure inside the loop would not tell which
    // row broke. EXPECT lets the remaining rows run.
    EXPECT_EQ(normalize_root_list(c.roots, kHome), c.expected) << c.name;
  }
}

// `at_drive_root` is handed to the function as the caller's knowledge, so a row must set it to fit
// its path: true for /trash, false for /data/Windows.
struct SkipCase {
  const char* name;
  fs::path dir;
  bool at_drive_root;
  bool skipped;
};

// Three kinds of rule meet here: names skipped anywhere, names skipped only directly in "/", and
// names skipped only in the home folder. Each of the last two kinds also has rows where the same
// name elsewhere is entered. The Library row ends in a slash, where filename() is empty, so the
// name has to be found without the separator. A dot name that is not valid UTF-8 is entered,
// unlike other dot names.
TEST(DirIsSkipped, Table) {
  const SkipCase cases[] = {
      {"drive root", "/", false, false},
      {".git anywhere", "/data/x/.git", false, true},
      {".cache", "/data/.cache", false, true},
      {".Trash", "/data/.Trash", false, true},
      {"venv", "/data/venv", false, true},
      {"__pycache__", "/data/p/__pycache__", false, true},
      {"node_modules any case", "/data/Node_Modules", false, true},
      {"Windows at drive root", "/Windows", true, true},
      {"Windows elsewhere", "/data/Windows", false, false},
      {"trash at drive root", "/trash", true, true},
      {"Program Files at drive root", "/Program Files", true, true},
      {"proc at drive root", "/proc", true, true},
      {"sys at drive root", "/sys", true, true},
      {"dev at drive root", "/dev", true, true},
      {"run at drive root", "/run", true, true},
      {"proc elsewhere", "/data/proc", false, false},
      {"dev elsewhere", "/home/me/dev", false, false},
      {"AppData in home", "/home/me/AppData", false, true},
      {"AppData elsewhere", "/data/AppData", false, false},
      {"snap in home", "/home/me/snap", false, true},
      {"Library in home, trailing separator", "/home/me/Library/", false, true},
      {"ordinary folder", "/home/me/Papers", false, false},
      {"name not valid UTF-8", fs::path(std::string("/data/.\xff")), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dir_is_skipped(c.dir, c.at_drive_root, kHome), c.skipped) << c.name;
  }
  // The same path is skipped in the table above; without a home record nothing counts as lying in
  // the home folder, so it is entered.
  EXPECT_FALSE(dir_is_skipped("/home/me/AppData", false, std::nullopt)) << "no home record";
}

// The name "target" is too common to skip by itself, so the rule also looks inside the folder for
// a CACHEDIR.TAG that is a file. That is why this test needs real folders while the table above
// works on paths alone.
TEST(DirIsSkipped, TargetFolderNeedsCacheDirTagFile) {
  marl_testing::TempDir tmp;
  struct Case {
    const char* name;
    const char* folder;
    int tag;  // 0 none, 1 file, 2 folder
    bool skipped;
  };
  const Case cases[] = {
      {"tag file", "Target", 1, true},
      {"no tag", "target", 0, false},
      {"tag is a folder", "target2/target", 2, false},
  };
  for (const auto& c : cases) {
    // The folders differ from row to row, so a tag made for one cannot decide another. In
    // "target2/target" the last name is still "target", which is the one the rule looks at.
    fs::path dir = tmp.path() / c.folder;
    fs::create_directories(dir);
    // The stream is a temporary that closes at the end of the statement, so the tag is fully
    // written before dir_is_skipped looks for it.
    if (c.tag == 1) std::ofstream(dir / "CACHEDIR.TAG") << "Signature: 8a477f597d28d172789f06886806bc55";
    if (c.tag == 2) fs::create_directories(dir / "CACHEDIR.TAG");
    EXPECT_EQ(dir_is_skipped(dir, false, std::nullopt), c.skipped) << c.name;
  }
}

// The ending counts with its dot: ".pdf" alone is a PDF name, "pdf" is not. A placeholder is
// judged by the name it stands for, so ".notes.txt.icloud" is skipped although it is a well-formed
// placeholder.
TEST(ClassifyPdfEntry, Table) {
  const FileFacts facts{1700000000, 1234};
  struct Case {
    const char* name;
    EntryClass::Kind kind;
  };
  const Case cases[] = {
      {"report.PDF", EntryClass::LocalPdf},
      {"report.pdf", EntryClass::LocalPdf},
      {".report.pdf.icloud", EntryClass::CloudPdf},
      {".Report.PDF.ICLOUD", EntryClass::CloudPdf},
      {".notes.txt.icloud", EntryClass::Skip},
      {"report.pdf.txt", EntryClass::Skip},
      {"pdf", EntryClass::Skip},
      {".pdf", EntryClass::LocalPdf},
  };
  for (const auto& c : cases) {
    EntryClass got = classify_pdf_entry(c.name, facts);
    EXPECT_EQ(got.kind, c.kind) << c.name;
    // Time and size have a meaning for the two PDF classes only; there they must be the facts
    // passed in, for a placeholder as well as for a local file.
    if (got.kind != EntryClass::Skip) {
      EXPECT_EQ(got.mtime_secs, facts.mtime_secs);
      EXPECT_EQ(got.size_bytes, facts.size_bytes);
    }
  }
}

// A placeholder needs a leading dot, the ending and at least one character between them.
// "..icloud" leaves an empty name, and in ".icloud" the single dot cannot serve as both the
// leading dot and the start of the ending. The hidden name need not be a PDF, as "a" shows; that
// test belongs to classify_pdf_entry.
TEST(IcloudPlaceholder, Names) {
  struct Case {
    const char* name;
    std::optional<std::string> target;
  };
  const Case cases[] = {
      {".Report.pdf.icloud", "Report.pdf"},
      {".a.icloud", "a"},
      {"..icloud", std::nullopt},
      {"Report.pdf.icloud", std::nullopt},
      {".icloud", std::nullopt},
      {".Report.pdf", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(icloud_placeholder_name(c.name), c.target) << c.name;
  // Only the last name changes and the folder stays; a path that is no placeholder comes back as
  // it was.
  EXPECT_EQ(placeholder_target_path("/d/.Report.pdf.icloud"), fs::path("/d/Report.pdf"));
  EXPECT_EQ(placeholder_target_path("/d/Report.pdf"), fs::path("/d/Report.pdf"));
}

// One root that reaches the path is enough: /home/me stops at .hidden, but the root
// /home/me/.hidden/deep starts below it, so deep/a.pdf is inside. An exclusion beats every root,
// even one named inside the excluded folder. Only the folders on the way are held against the skip
// rules, not the last name, so a file called node_modules still counts.
TEST(PathIsUnderRoots, Table) {
  const std::vector<fs::path> roots = {"/home/me", "/home/me/.hidden/deep", "/"};
  // This exclusion applies to every row, while the roots come from the row itself.
  const std::vector<paths::PathRecord> excluded = {paths::make_path_key("/home/me/Private")};
  struct Case {
    const char* name;
    fs::path path;
    std::vector<fs::path> roots;
    bool under;
  };
  const Case cases[] = {
      {"plain file", "/home/me/a.pdf", {"/home/me"}, true},
      {"deep file", "/home/me/x/y/a.pdf", {"/home/me"}, true},
      {"inside a hidden folder", "/home/me/.hidden/a.pdf", {"/home/me"}, false},
      {"inside an excluded folder", "/home/me/Private/a.pdf", {"/home/me"}, false},
      {"excluded even when a deeper root names it", "/home/me/Private/in/a.pdf",
       {"/home/me", "/home/me/Private/in"}, false},
      {"deeper root reaches into a hidden folder", "/home/me/.hidden/deep/a.pdf",
       {"/home/me", "/home/me/.hidden/deep"}, true},
      {"outside every root", "/srv/a.pdf", {"/home/me"}, false},
      {"sibling with a common prefix", "/home/mean/a.pdf", {"/home/me"}, false},
      {"the root itself", "/home/me", {"/home/me"}, true},
      {"skipped folder in home", "/home/me/snap/a.pdf", {"/home/me"}, false},
      {"Windows folder directly under /", "/Windows/a.pdf", {"/"}, false},
      {"Windows folder deeper", "/data/Windows/a.pdf", {"/"}, true},
      {"pseudo file system under /", "/proc/1/root/a.pdf", {"/"}, false},
      {"runtime folder under /", "/run/media/me/stick/a.pdf", {"/"}, false},
      {"a folder named dev deeper", "/home/me/dev/a.pdf", {"/"}, true},
      {"file named like a skipped folder", "/home/me/node_modules", {"/home/me"}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_is_under_roots(c.path, c.roots, excluded, kHome), c.under) << c.name;
  }
}

TEST(PathIsGone, Table) {
  marl_testing::TempDir tmp;
  fs::create_directories(tmp.path() / "ex");
  std::ofstream(tmp.path() / "present.pdf") << "x";
  const std::vector<paths::PathRecord> excluded = {paths::make_path_key(tmp.path() / "ex")};
  struct Case {
    const char* name;
    fs::path path;
    bool gone;
  };
  const Case cases[] = {
      {"present file", tmp.path() / "present.pdf", false},
      {"missing file", tmp.path() / "missing.pdf", true},
      {"missing under a missing folder", tmp.path() / "nofolder" / "a.pdf", true},
      {"under a file (not a directory)", tmp.path() / "present.pdf" / "a.pdf", true},
      {"deleted file under an excluded folder", tmp.path() / "ex" / "gone.pdf", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(path_is_gone(paths::make_path_key(c.path), excluded), c.gone) << c.name;
}

// Both links lead to things that would classify as Descend and LocalPdf if followed, so a change
// from lstat to stat would fail these two rows.
TEST(ClassifyEventPath, LinksAreNeverFollowed) {
  marl_testing::TempDir tmp;
  fs::create_directories(tmp.path() / "real");
  std::ofstream(tmp.path() / "real" / "a.pdf") << "%PDF-1.4";
  fs::create_directory_symlink(tmp.path() / "real", tmp.path() / "link");
  fs::create_symlink(tmp.path() / "real" / "a.pdf", tmp.path() / "link.pdf");
  fs::create_directories(tmp.path() / ".git");
  struct Case {
    const char* name;
    fs::path path;
    EntryClass::Kind kind;
  };
  const Case cases[] = {
      {"real PDF", tmp.path() / "real" / "a.pdf", EntryClass::LocalPdf},
      {"folder", tmp.path() / "real", EntryClass::Descend},
      {"link to a folder", tmp.path() / "link", EntryClass::Skip},
      {"link to a PDF", tmp.path() / "link.pdf", EntryClass::Skip},
      {"skipped folder", tmp.path() / ".git", EntryClass::Skip},
  };
  for (const auto& c : cases) {
    auto got = classify_event_path(c.path);
    // ASSERT, because reading the kind of a result that holds an error is undefined behaviour.
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->kind, c.kind) << c.name;
  }
  auto pdf = classify_event_path(tmp.path() / "real" / "a.pdf");
  // The size is that of the eight characters written above, which shows that the facts come from
  // the file on disk.
  EXPECT_EQ(pdf->size_bytes, 8u);
  // A missing path is an error and not Skip, so a caller can tell a deleted file from one the
  // rules ignore.
  auto missing = classify_event_path(tmp.path() / "nope.pdf");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().value(), ENOENT);
}

// A link to a folder is refused even though its target is one, and a missing path gives plain
// false instead of an error.
TEST(IsRealDirectory, LinksAndFilesAreNot) {
  marl_testing::TempDir tmp;
  fs::create_directories(tmp.path() / "real");
  std::ofstream(tmp.path() / "a.pdf") << "%PDF-1.4";
  fs::create_directory_symlink(tmp.path() / "real", tmp.path() / "link");
  EXPECT_TRUE(is_real_directory(tmp.path() / "real"));
  EXPECT_FALSE(is_real_directory(tmp.path() / "link"));
  EXPECT_FALSE(is_real_directory(tmp.path() / "a.pdf"));
  EXPECT_FALSE(is_real_directory(tmp.path() / "missing"));
}

// Unlike normalize_root_list, this drops nothing: "/b" given twice makes two records, so three
// folders in give three records out.
TEST(RootPathKeys, KeepsOrderAndDuplicates) {
  std::vector<fs::path> ex = {"/b", "/a", "/b"};
  auto keys = root_path_keys(ex);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].key, "/b");
  EXPECT_EQ(keys[1].key, "/a");
}

// An excluded folder written oddly excludes what lies under it.
TEST(RootPathKeys, AnExclusionWrittenOddlyStillExcludes) {
  // The normal forms are /home/me/Documents/old and /home/me/Drafts; matching the raw text would
  // let files below both folders through.
  const std::vector<fs::path> ex = {"/home/me//Documents/old/", "/home/me/x/../Drafts"};
  const auto keys = root_path_keys(ex);
  const std::vector<fs::path> roots = {"/home/me"};
  EXPECT_FALSE(path_is_under_roots("/home/me/Documents/old/a.pdf", roots, keys, kHome));
  EXPECT_FALSE(path_is_under_roots("/home/me/Drafts/b.pdf", roots, keys, kHome));
  // The exclusion must not widen to the parent: Documents itself stays in the index.
  EXPECT_TRUE(path_is_under_roots("/home/me/Documents/c.pdf", roots, keys, kHome));
}

// Folders that exist are compared where they lie: a link is the folder it
// leads to. Folders that do not exist keep the comparison as written.
TEST(NormalizeRootList, AFolderReachedThroughALinkIsThatFolder) {
  // The real folders lie under data, and home holds links to them. home/Documents leads to
  // data/Documents, and home/Manuals to data/node_modules/docs, so the second target sits behind a
  // skipped folder.
  marl_testing::TempDir tmp;
  const fs::path data = tmp / "data";
  const fs::path home = tmp / "home";
  fs::create_directories(data / "Documents" / "Private");
  fs::create_directories(data / "node_modules" / "docs");
  fs::create_directories(home);
  fs::create_directory_symlink(data / "Documents", home / "Documents");
  fs::create_directory_symlink(data / "node_modules" / "docs", home / "Manuals");
  const struct {
    const char* name;
    std::vector<fs::path> roots;
    std::vector<fs::path> expected;
  } cases[] = {
      {"the link and its folder are one root, the first wins",
       {home / "Documents", data / "Documents"}, {home / "Documents"}},
      {"the folder holding the link's target covers it", {home / "Documents", data}, {data}},
      {"a link inside a root is not walked by it", {home, home / "Documents"},
       {home, home / "Documents"}},
      {"a target behind a skipped folder is not covered", {data, home / "Manuals"},
       {data, home / "Manuals"}},
      {"a missing folder is compared as written", {data, home / "Documents" / "new"},
       {data, home / "Documents" / "new"}},
      {"a missing folder under a root as written", {home / "Documents", home / "Documents" / "new"},
       {home / "Documents"}},
  };
  // Coverage is decided by where folders lie: home/Documents is really data/Documents, so data
  // covers it. Home does not, since its walk stops at the link, and dropping the inner root would
  // lose its files.
  for (const auto& c : cases) EXPECT_EQ(normalize_root_list(c.roots, kHome), c.expected) << c.name;

  // The second entry is the first one reached without the link, so it goes. "new" stays although
  // it lies below the first, because this list drops repeated folders, not covered ones.
  const std::vector<fs::path> twice = {home / "Documents", data / "Documents" / ".",
                                       home / "Documents" / "new"};
  EXPECT_EQ(one_entry_per_folder(twice),
            (std::vector<fs::path>{home / "Documents", home / "Documents" / "new"}));
  // Documents lies directly in data. The next two have no covering root: .papers is itself
  // skipped, and Manuals lies behind node_modules.
  EXPECT_EQ(covering_root(home / "Documents", std::vector<fs::path>{data}, kHome), data);
  EXPECT_EQ(covering_root(home / ".papers", std::vector<fs::path>{home}, kHome), std::nullopt);
  EXPECT_EQ(covering_root(home / "Manuals", std::vector<fs::path>{data}, kHome), std::nullopt);

  // A skip holds under either spelling, whichever the root uses.
  for (const auto& [root, excluded, file] :
       {std::tuple{data, home / "Documents" / "Private", data / "Documents" / "Private" / "a.pdf"},
        std::tuple{home / "Documents", data / "Documents" / "Private",
                   home / "Documents" / "Private" / "a.pdf"}}) {
    const std::vector<fs::path> roots = {root};
    const std::vector<fs::path> excludes = {excluded};
    // The roots are passed so that the exclusion is also recorded as the walk will spell it. In
    // the second round data/Documents/Private must also match home/Documents/Private, the only
    // spelling that root produces.
    const auto keys = root_path_keys(excludes, roots);
    EXPECT_FALSE(path_is_under_roots(file, roots, keys, kHome)) << file;
    // Two steps up from the file is Documents, so a file beside Private must stay in the index.
    EXPECT_TRUE(path_is_under_roots(file.parent_path().parent_path() / "b.pdf", roots, keys, kHome));
  }
}

}  // namespace
}  // namespace marl_core::indexer
