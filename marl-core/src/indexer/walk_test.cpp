// The folder walk over real temporary folder trees.

#include "indexer/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "indexer/indexer_test_support.h"
#include "indexer/pass_test_support.h"
#include "testing/temp_dir.h"

namespace marl_core::indexer {
namespace {

namespace fs = std::filesystem;
using testing::events_of;
using testing::set_mtime;

// The default body is 13 bytes long, a size the change test relies on. Missing parent folders are
// made first, and writing to an existing file replaces its content.
void touch(const fs::path& p, const std::string& body = "%PDF-1.4 body") {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << body;
}

struct Walked {
  WalkResult result;
  std::uint64_t folders = 0;
  std::uint64_t pdfs = 0;
  std::vector<IndexerEvent> events;
};

// Runs one complete blocking walk and drains the channel only after it has returned, so `events`
// holds everything the walk sent, the final report included. The cancel flag keeps its starting
// value throughout: a walk is either cancelled from the start or not at all.
Walked walk(std::vector<fs::path> roots, const KnownRows& known = {},
            std::vector<paths::PathRecord> excluded = {}, bool cancel = false) {
  auto channel = std::make_shared<EventChannel>();
  std::atomic<bool> cancel_flag{cancel};
  auto clock = std::make_shared<ManualClock>();
  auto r = walk_roots_blocking(roots, known, excluded, EventSender(channel), cancel_flag, clock);
  EXPECT_TRUE(r);
  return {std::move(r->result), r->folders_searched, r->pdfs_found, channel->drain()};
}

// Sorted because the walk threads add files in no fixed order. Only the file name is kept, so
// equal names from different folders appear more than once.
std::vector<std::string> found_names(const WalkResult& r) {
  std::vector<std::string> names;
  for (const auto& f : r.found) names.push_back(f.record.path.filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

db::FileRowFacts row(std::int64_t mtime, std::int64_t size, std::int64_t version, db::FileStatus status) {
  return db::FileRowFacts{1, mtime, size, version, status};
}

// Every case gets its own file with the same time and size, so the outcome depends on the known
// row alone.
TEST(FolderWalk, ChangeTestAgainstKnownRows) {
  marl_testing::TempDir tmp;
  const fs::path root = tmp.path();
  const std::int64_t t = 1700000000;
  struct Case {
    const char* name;
    std::optional<db::FileRowFacts> known;  // none: no row
    bool found;
  };
  const std::int64_t size = 13;  // "%PDF-1.4 body"
  // A row keeps its file out of `found` only when time and size both match and, in addition, the
  // extraction is current or ended in Error or Encrypted. An older version with Indexed or
  // PartialOcr is therefore found again. The last row is found although its status is Error,
  // because its stored time 0 differs from 1700000000.
  const Case cases[] = {
      {"new file", std::nullopt, true},
      {"unchanged and fully extracted", row(t, size, kExtractVersion, db::FileStatus::Indexed), false},
      {"unchanged partial OCR", row(t, size, kExtractVersion, db::FileStatus::PartialOcr), false},
      {"old extraction, indexed", row(t, size, kExtractVersion - 1, db::FileStatus::Indexed), true},
      {"old extraction, partial OCR", row(t, size, kExtractVersion - 2, db::FileStatus::PartialOcr), true},
      {"old extraction, error is not retried", row(t, size, kExtractVersion - 1, db::FileStatus::Error), false},
      {"old extraction, encrypted is not retried", row(t, size, kExtractVersion - 1, db::FileStatus::Encrypted), false},
      {"cloud only row", row(t, size, kExtractVersion, db::FileStatus::CloudOnly), false},
      {"size changed, time did not", row(t, size + 1, kExtractVersion, db::FileStatus::Indexed), true},
      {"time changed", row(t - 5, size, kExtractVersion, db::FileStatus::Indexed), true},
      {"after a transient failure (time stored as 0)", row(0, size, kExtractVersion, db::FileStatus::Error), true},
  };
  int i = 0;
  KnownRows known;
  std::vector<std::pair<std::string, bool>> expected;
  for (const auto& c : cases) {
    const std::string name = "f" + std::to_string(i++) + ".pdf";
    touch(root / name);
    // The time is set after the write, since writing stamps the file with the current time.
    set_mtime(root / name, t);
    if (c.known) known.emplace(paths::make_path_key(root / name), *c.known);
    expected.emplace_back(name, c.found);
  }
  Walked w = walk({root}, known);
  auto names = found_names(w.result);
  // Looked up by name and not by position: the sorted list puts "f10.pdf" before "f2.pdf", while
  // `expected` keeps the order of the cases.
  for (std::size_t k = 0; k < expected.size(); ++k) {
    bool in = std::find(names.begin(), names.end(), expected[k].first) != names.end();
    EXPECT_EQ(in, expected[k].second) << cases[k].name;
  }
  EXPECT_EQ(w.result.seen.size(), expected.size()) << "every PDF is seen, changed or not";
  EXPECT_EQ(w.pdfs, expected.size());
}

// One tree holds each kind of entry the walk has to tell apart, so a wrongly entered folder shows
// up both in the names and in the folder count.
TEST(FolderWalk, WhatIsWalkedAndWhatIsNot) {
  marl_testing::TempDir tmp;
  const fs::path root = tmp.path() / "Data";
  touch(root / "a.pdf");
  touch(root / "UPPER.PDF");
  touch(root / "notes.txt");
  // Only the end of the name counts, so ".pdf" in the middle does not make this a PDF.
  touch(root / "report.pdf.txt");
  touch(root / "sub" / "deep" / "b.pdf");
  touch(root / ".git" / "hidden.pdf");
  touch(root / "node_modules" / "pkg.pdf");
  touch(root / "excluded" / "secret.pdf");
  touch(root / "excluded" / "inner" / "secret2.pdf");
  // A placeholder stands for Report.pdf. It enters `seen` under that name, which keeps the PDF
  // from looking vanished, but it is not put in `found`.
  touch(root / ".Report.pdf.icloud");
  touch(tmp.path() / "elsewhere" / "linked.pdf");
  // The link targets lie outside the root, so linked.pdf could turn up only if the walk followed
  // one of the two links.
  fs::create_directory_symlink(tmp.path() / "elsewhere", root / "link");
  fs::create_symlink(tmp.path() / "elsewhere" / "linked.pdf", root / "link.pdf");

  Walked w = walk({root}, {}, {paths::make_path_key(root / "excluded")});
  // Byte order puts upper case before lower case, hence UPPER.PDF comes first.
  EXPECT_EQ(found_names(w.result), (std::vector<std::string>{"UPPER.PDF", "a.pdf", "b.pdf"}));
  EXPECT_TRUE(w.result.seen.contains(paths::make_path_key(root / "Report.pdf")))
      << "placeholder seen as its PDF";
  EXPECT_FALSE(w.result.seen.contains(paths::make_path_key(root / ".Report.pdf.icloud")));
  EXPECT_EQ(w.pdfs, 4u) << "three PDFs and one placeholder";
  // root, sub, sub/deep; the excluded folder, skipped folders and links are not listed.
  EXPECT_EQ(w.folders, 3u);
  // Folders that are passed over on purpose do not count as unreadable.
  EXPECT_TRUE(w.result.unreadable.empty());
  auto progress = events_of<event::ScanProgress>(w.events);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), (event::ScanProgress{3, 4})) << "the final report carries the end counts";
}

// Two empty roots differ only in whether the index has a row below them: the one with a row is
// reported as unreadable, the fresh one is not. A missing root and a locked subfolder are reported
// as well, while the readable part of the last root is still walked.
TEST(FolderWalk, UnreadableAndEmptyRoots) {
  marl_testing::TempDir tmp;
  const fs::path missing = tmp.path() / "unplugged";
  const fs::path empty_known = tmp.path() / "emptied";
  const fs::path empty_new = tmp.path() / "fresh";
  const fs::path fine = tmp.path() / "fine";
  fs::create_directories(empty_known);
  fs::create_directories(empty_new);
  touch(fine / "a.pdf");
  touch(fine / "locked" / "b.pdf");
  ::chmod((fine / "locked").c_str(), 0);
  KnownRows known;
  known.emplace(paths::make_path_key(empty_known / "old.pdf"),
                row(1, 1, 3, db::FileStatus::Indexed));
  known.emplace(paths::make_path_key(missing / "old.pdf"), row(1, 1, 3, db::FileStatus::Indexed));

  // The locked folder gets its mode back straight after the walk, before any check, so that the
  // temporary tree can be removed whatever the checks say.
  Walked w = walk({missing, empty_known, empty_new, fine}, known);
  ::chmod((fine / "locked").c_str(), 0755);
  std::vector<std::string> unreadable;
  for (const auto& u : w.result.unreadable) unreadable.push_back(u.key);
  std::sort(unreadable.begin(), unreadable.end());
  std::vector<std::string> expected = {paths::make_path_key(empty_known).key,
                                       paths::make_path_key(missing).key};
  if (::geteuid() != 0)
    expected.push_back(paths::make_path_key(fine / "locked").key);  // root reads any folder
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(unreadable, expected);
  // Only the first name is checked because b.pdf is found too when the test runs as root.
  EXPECT_EQ(found_names(w.result).front(), "a.pdf");
}

// The key comes from the whole folder path, so a.pdf gets 10 through the Downloads folder one
// level above its own, and c.pdf gets it because "My Documents" contains "document".
TEST(FolderWalk, PriorityFollowsTheFolder) {
  marl_testing::TempDir tmp;
  touch(tmp.path() / "Downloads" / "x" / "a.pdf");
  touch(tmp.path() / "Data" / "b.pdf");
  touch(tmp.path() / "My Documents" / "c.pdf");
  Walked w = walk({tmp.path()});
  std::map<std::string, std::uint32_t> priority;
  for (const auto& f : w.result.found) priority[f.record.path.filename().string()] = f.priority;
  EXPECT_EQ(priority["a.pdf"], 10u);
  EXPECT_EQ(priority["b.pdf"], 0u);
  EXPECT_EQ(priority["c.pdf"], 10u);
}

// Folders nested `levels` deep under `root`, each named with 200 letters, so
// that the path soon outgrows PATH_MAX; made and removed relative to an open
// folder, the only way such a tree can be handled. `leaf` names a file put in
// the deepest folder.
class DeepTree {
 public:
  // Goes down one level at a time, naming each folder relative to the open one above it, so no
  // call ever sees a long path. The child is opened before its parent is closed, and a failed open
  // ends the descent.
  DeepTree(const fs::path& root, int levels, const std::string& leaf) : root_(root) {
    const std::string name(200, 'd');
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < levels && fd >= 0; ++i) {
      ::mkdirat(fd, name.c_str(), 0755);
      const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      fd = next;
    }
    if (fd >= 0) {
      ::close(::openat(fd, leaf.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
      ::close(fd);
    }
  }
  // Empties the whole of `root_`, not just the nested folders, and leaves `root_` itself. The
  // object must therefore be destroyed before the temporary folder around it, and locked folders
  // must be readable again by then.
  ~DeepTree() {
    const int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    remove_under(fd);
    ::close(fd);
  }

 private:
  static void remove_under(int dirfd) {
    // closedir also closes the descriptor it reads from. The duplicate leaves `dirfd` open for the
    // openat and unlinkat calls below.
    DIR* dir = ::fdopendir(::dup(dirfd));
    // A folder that failed to open arrives as -1, for which dup and fdopendir fail too, so the
    // recursion ends here.
    if (dir == nullptr) return;
    // The entries are collected before anything is deleted, so the listing is not read while it
    // changes.
    std::vector<std::pair<std::string, bool>> entries;
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") entries.emplace_back(name, e->d_type == DT_DIR);
    }
    ::closedir(dir);
    // Contents go first, because AT_REMOVEDIR removes only an empty folder.
    for (const auto& [name, is_dir] : entries) {
      if (is_dir) {
        const int sub = ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        remove_under(sub);
        ::close(sub);
      }
      ::unlinkat(dirfd, name.c_str(), is_dir ? AT_REMOVEDIR : 0);
    }
  }
  fs::path root_;
};

// The nested folders add 5025 bytes to the root path, more than the 4096 allowed, so the walk has
// to give up on the way and deep.pdf is never found.
TEST(FolderWalk, FoldersItCannotReadAndOverlongPathsAreLoggedOnceEach) {
  marl_testing::TempDir tmp;
  const fs::path root = tmp.path() / "docs";
  touch(root / "a.pdf");
  DeepTree deep(root, 25, "deep.pdf");  // 25 x 201 bytes: past PATH_MAX
  touch(root / "locked" / "b.pdf");
  ::chmod((root / "locked").c_str(), 0);
  const bool as_root = ::geteuid() == 0;  // root reads any folder
  testing::LogCapture log;
  const std::vector<std::string> expected =
      as_root ? std::vector<std::string>{"a.pdf", "b.pdf"} : std::vector<std::string>{"a.pdf"};
  // Scanning the same tree twice must give the same files, yet each message below is expected once
  // in total and not once per scan.
  for (int scan = 0; scan < 2; ++scan) EXPECT_EQ(found_names(walk({root}).result), expected);
  ::chmod((root / "locked").c_str(), 0755);
  EXPECT_EQ(log.count_containing(
                "is longer than the system allows (4096); skipped: " + root.string() + "/ddd"),
            1u)
      << ::testing::PrintToString(log.lines());
  if (!as_root) {
    EXPECT_EQ(log.count_containing("folder cannot be read (Permission denied); skipped: " +
                                   (root / "locked").string()),
              1u)
        << ::testing::PrintToString(log.lines());
  }
}

// The flag is set before the walk starts, so no folder is listed.
TEST(FolderWalk, CancelledBeforeTheWalkPassesOverRootsButStillReports) {
  marl_testing::TempDir tmp;
  touch(tmp.path() / "a.pdf");
  Walked w = walk({tmp.path()}, {}, {}, true);
  EXPECT_TRUE(w.result.found.empty());
  EXPECT_EQ(w.folders, 0u);
  EXPECT_EQ(events_of<event::ScanProgress>(w.events).size(), 1u) << "the final ScanProgress is still sent";
}

// Each of the 40 folders has one subfolder with five files: 40 x 5 = 200 PDFs, and 1 + 40 + 40 =
// 81 folders. The file names repeat from folder to folder, so 200 entries in `seen` also show that
// the keys cover the full path.
TEST(FolderWalk, ManyFoldersAcrossThreads) {
  marl_testing::TempDir tmp;
  for (int d = 0; d < 40; ++d) {
    for (int f = 0; f < 5; ++f) touch(tmp.path() / ("d" + std::to_string(d)) / ("s" + std::to_string(d % 3)) /
                                     ("f" + std::to_string(f) + ".pdf"));
  }
  Walked w = walk({tmp.path()});
  EXPECT_EQ(w.result.found.size(), 200u);
  EXPECT_EQ(w.result.seen.size(), 200u);
  EXPECT_EQ(w.folders, 81u);
}

TEST(WalkHelpers, IsPdfPath) {
  struct Case {
    fs::path path;
    bool pdf;
  };
  // A name that is nothing but ".pdf" counts, although std::filesystem sees no extension in it. A
  // trailing separator makes the last component empty, so "/a/b.pdf/" does not count.
  const Case cases[] = {{"/a/b.pdf", true}, {"/a/B.PdF", true}, {"/a/.pdf", true}, {"/a/pdf", false},
                        {"/a/b.pdf/", false}, {"/", false},     {"b.pdfx", false}};
  for (const auto& c : cases) EXPECT_EQ(is_pdf_path(c.path), c.pdf) << c.path;
}

TEST(WalkHelpers, FolderPriorityKey) {
  struct Case {
    fs::path path;
    std::uint32_t key;
  };
  // The words match anywhere in the path, also inside a longer word: "downloaded" counts, "docs"
  // does not.
  const Case cases[] = {{"/home/me/Downloads/x", 10}, {"/data", 0},           {"/home/me/DESKTOP", 10},
                        {"/home/me/Documents", 10},   {"/home/me/docs", 0},   {"/srv/downloaded", 10}};
  for (const auto& c : cases) EXPECT_EQ(folder_priority_key(c.path), c.key) << c.path;
}

// Documents stays ahead of Desktop, as given: the preferred folders have no ranking among
// themselves, and neither do the others.
TEST(WalkHelpers, SortRootsByPriorityIsStable) {
  std::vector<fs::path> roots = {"/d/Work", "/home/me/Documents", "/e/Archive", "/home/me/Desktop"};
  sort_roots_by_priority(roots);
  EXPECT_EQ(roots, (std::vector<fs::path>{"/home/me/Documents", "/home/me/Desktop", "/d/Work", "/e/Archive"}));
}

}  // namespace
}  // namespace marl_core::indexer
