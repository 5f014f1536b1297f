/*
 * Drives the apply, rollback and clean-up of a staged update on real files in temporary folders,
 * then checks what is left on disk. StagedInstall builds an old installation with an empty staging
 * tree; a test stages new files into it, passes pending() to apply_staged_update and compares
 * contents. The parameterized rollback test makes the last file fail in two ways, by a plain file
 * where a folder is needed and by a folder on another file system. The remaining tests cover when
 * leftovers may be deleted, how links are listed and what the move journal records.
 */
#include "update/apply_update.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "update/test_support.h"

namespace marl_core::update {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// An installed copy with a staged update waiting in ".update".
class StagedInstall {
 public:
  // The staged root is created empty, so a test that stages nothing still has a folder to list.
  // The models folder matters beyond its content: the leftovers test deletes it to make the copy
  // stop counting as a release copy.
  StagedInstall() {
    fs::create_directories(dir() / "models");
    write_file(dir() / "app", "old app");
    write_file(dir() / "version.txt", "old version");
    write_file(dir() / "notes.txt", "kept by the user");
    write_file(dir() / "models" / "model.onnx", "old model");
    fs::create_directories(staged_root());
  }
  fs::path dir() const { return tmp_ / "MarlPdf"; }
  // Two levels below ".update", so a finished apply has to remove more than the folder it took the
  // files from.
  fs::path staged_root() const { return dir() / ".update" / "unpacked" / "MarlPdf-0.6.0"; }
  PendingUpdate pending() const { return new_pending_update(dir(), "app", staged_root()); }
  // The relative path decides which installed file is replaced. Relies on write_file to create
  // missing parents, as for "lib/helper.txt".
  void stage(const std::string& relative, const std::string& content) {
    write_file(staged_root() / relative, content);
  }

 private:
  marl_testing::TempDir tmp_;
};

// Gives paths relative to `root`, so expectations need not know the temporary folder's name. A
// listing error fails the test without ending it. The order is that of the listing, so callers
// compare without regard to order or only ask whether the result is empty.
std::vector<std::string> relative_files(const fs::path& root) {
  std::vector<fs::path> files;
  auto listed = list_files_recursive(root, files);
  EXPECT_TRUE(listed.has_value());
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.lexically_relative(root).string());
  return out;
}

TEST(UpdateApply, ReplacesAndAddsFilesAndKeepsTheRest) {
  StagedInstall install;
  install.stage("app", "new app");
  install.stage("version.txt", "new version");
  install.stage("models/model.onnx", "new model");
  install.stage("lib/helper.txt", "only in the new version");
  // The link's target is the relative text "lib", which has to resolve beside the link both in the
  // staging tree and in the install folder.
  fs::create_symlink("lib", install.staged_root() / "current");

  ASSERT_TRUE(apply_staged_update(install.pending()).has_value());

  const fs::path d = install.dir();
  struct Expect {
    fs::path path;
    std::string content;
  };
  // Both sides of the swap: the three replaced files have their old text under ".update-old",
  // while "lib/helper.txt" had no predecessor and "notes.txt" no new counterpart.
  for (const auto& e : std::vector<Expect>{{d / "app", "new app"},
                                           {d / "version.txt", "new version"},
                                           {d / "models/model.onnx", "new model"},
                                           {d / "lib/helper.txt", "only in the new version"},
                                           {d / "notes.txt", "kept by the user"},
                                           {d / ".update-old/app", "old app"},
                                           {d / ".update-old/version.txt", "old version"},
                                           {d / ".update-old/models/model.onnx", "old model"}}) {
    EXPECT_EQ(read_file(e.path), e.content) << e.path;
  }
  // The link went over as one entry, not followed.
  EXPECT_TRUE(fs::is_symlink(d / "current"));
  // read_symlink returns the stored target, so a link rewritten to an absolute path would be
  // noticed here.
  EXPECT_EQ(fs::read_symlink(d / "current"), "lib");
  // Exactly the replaced files: the added file and the added link must not have produced a backup
  // entry.
  EXPECT_THAT(relative_files(d / ".update-old"),
              UnorderedElementsAre("app", "version.txt", "models/model.onnx"));
  EXPECT_FALSE(fs::exists(d / ".update"));
  EXPECT_FALSE(fs::exists(d / ".update-unfinished"));
}

// With nothing staged the apply still succeeds and still clears the staging folder.
TEST(UpdateApply, EmptyStagedTreeMovesNothing) {
  StagedInstall install;
  ASSERT_TRUE(apply_staged_update(install.pending()).has_value());
  EXPECT_FALSE(fs::exists(install.dir() / ".update"));
  EXPECT_EQ(read_file(install.dir() / "app"), "old app");
}

// A folder on another file system than the install folder, so that a rename
// into it fails the way a locked or foreign file would.
class ForeignFolder {
 public:
  // mkdtemp fills in the X characters in place, so it needs a writable string. When it fails,
  // path_ stays empty, which the test takes as a reason to skip and the destructor as nothing to
  // delete.
  ForeignFolder() {
    std::string pattern = "/dev/shm/marl-update-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ForeignFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// st_dev identifies the file system that holds a path. On one shared file system the rename would
// succeed, and the rollback case would have no failure to test.
bool same_device(const fs::path& a, const fs::path& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

struct RollbackCase {
  // More than a label: the test body compares it with a literal to choose the obstacle, so a
  // renamed case must be renamed there too.
  std::string name;
  std::string failure;  // part of the returned text
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const RollbackCase& c, std::ostream* os) { *os << c.name; }

class UpdateApplyRollback : public ::testing::TestWithParam<RollbackCase> {};

// Files are moved in name order: "a.txt" and "b.txt" (backed up and
// replaced: four moves) go first, "zz/file.txt" fails.
TEST_P(UpdateApplyRollback, PutsEveryFileBack) {
  StagedInstall install;
  const fs::path d = install.dir();
  write_file(d / "a.txt", "old a");
  write_file(d / "b.txt", "old b");
  install.stage("a.txt", "new a");
  install.stage("b.txt", "new b");
  install.stage("zz/file.txt", "new file");
  ForeignFolder foreign;
  if (GetParam().name == "a folder on another file system") {
    if (foreign.path().empty() || same_device(foreign.path(), d)) GTEST_SKIP() << "no second file system";
    // Through the link "zz" already counts as a folder, so creating the parent succeeds and it is
    // the rename that fails, because its two ends lie on different file systems.
    fs::create_directory_symlink(foreign.path(), d / "zz");
  } else {
    // Here the parent folder of "zz/file.txt" cannot be created, so the failure comes before that
    // file's rename.
    write_file(d / "zz", "a file where the update needs a folder");
  }

  auto applied = apply_staged_update(install.pending());

  ASSERT_FALSE(applied.has_value());
  EXPECT_THAT(applied.error().message, HasSubstr(GetParam().failure));
  EXPECT_EQ(read_file(d / "a.txt"), "old a");
  EXPECT_EQ(read_file(d / "b.txt"), "old b");
  EXPECT_EQ(read_file(d / "app"), "old app");
  // The staged side must be whole again too, not only the installed one.
  EXPECT_THAT(relative_files(install.staged_root()),
              UnorderedElementsAre("a.txt", "b.txt", "zz/file.txt"));
  // Checks the content as well as the name, since a wrong undo order could leave the old text
  // under this path.
  EXPECT_EQ(read_file(install.staged_root() / "a.txt"), "new a");
  // The helper also expects the listing to succeed, so ".update-old" itself still exists here and
  // merely holds no files.
  EXPECT_TRUE(relative_files(d / ".update-old").empty());
  if (!foreign.path().empty()) {
    EXPECT_TRUE(fs::is_empty(foreign.path()));
  }

  // The rollback was complete, so the next start may clear the leftovers.
  EXPECT_FALSE(fs::exists(d / ".update-unfinished"));
  // The overload with a path points the clean-up at this install instead of the running test
  // program.
  remove_update_leftovers(d / "app");
  EXPECT_FALSE(fs::exists(d / ".update"));
  EXPECT_FALSE(fs::exists(d / ".update-old"));
  EXPECT_EQ(read_file(d / "a.txt"), "old a");
}

// The second text is the system's own wording for a rename across file systems; the first belongs
// to the step that creates folders.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateApplyRollback,
                         ::testing::Values(RollbackCase{"a file where a folder belongs", "cannot create"},
                                           RollbackCase{"a folder on another file system",
                                                        "Invalid cross-device link"}));

TEST(UpdateLeftovers, AreRemovedOnlyFromAReleaseCopyAndNotWhileUnfinished) {
  struct Case {
    std::string name;
    bool models;
    bool unfinished;
    bool removed;
  };
  // The second and third rows each differ from the first in one condition, so each shows that this
  // condition alone holds the removal back.
  for (const auto& c : std::vector<Case>{{"release copy", true, false, true},
                                         {"copy without models", false, false, false},
                                         {"an apply did not finish", true, true, false}}) {
    StagedInstall install;
    const fs::path d = install.dir();
    install.stage("app", "never applied");
    // Written by hand because no apply runs in this test.
    write_file(d / ".update-old" / "app", "replaced earlier");
    if (!c.models) fs::remove_all(d / "models");
    if (c.unfinished) write_file(d / ".update-unfinished", "");

    remove_update_leftovers(d / "app");

    EXPECT_EQ(fs::exists(d / ".update"), !c.removed) << c.name;
    EXPECT_EQ(fs::exists(d / ".update-old"), !c.removed) << c.name;
    EXPECT_EQ(read_file(d / "app"), "old app") << c.name;
  }
}

// The backup folder may hold the last copy of a file that a rollback could not put back. A new
// apply could overwrite it, so the refusal has to come before the first move.
TEST(UpdateLeftovers, AnUnfinishedApplyBlocksTheNextOne) {
  StagedInstall install;
  const fs::path d = install.dir();
  install.stage("app", "new app");
  write_file(d / ".update-old" / "version.txt", "a file an earlier rollback left here");
  write_file(d / ".update-unfinished", "");

  auto applied = apply_staged_update(install.pending());

  ASSERT_FALSE(applied.has_value());
  EXPECT_THAT(applied.error().message, HasSubstr("an earlier update was not finished"));
  EXPECT_EQ(read_file(d / ".update-old" / "version.txt"), "a file an earlier rollback left here");
  EXPECT_EQ(read_file(d / "app"), "old app");
}

TEST(UpdateListFiles, ListsFilesAndLinksWithoutFollowingLinks) {
  marl_testing::TempDir tmp;
  write_file(tmp / "a/b/c.txt", "c");
  write_file(tmp / "top.txt", "t");
  // A folder without files yields no entry, which is why "empty" is absent from the expected list.
  fs::create_directories(tmp / "empty");
  // Listed under its own name only; if it were followed, "link-to-a/b/c.txt" would appear as well.
  fs::create_directory_symlink(tmp / "a", tmp / "link-to-a");
  fs::create_symlink("missing", tmp / "dangling");
  EXPECT_THAT(relative_files(tmp.path()),
              UnorderedElementsAre("a/b/c.txt", "top.txt", "link-to-a", "dangling"));

  std::vector<fs::path> out;
  auto missing = list_files_recursive(tmp / "nowhere", out);
  ASSERT_FALSE(missing.has_value());
  EXPECT_THAT(missing.error().message, HasSubstr("No such file"));

  // The folder is named as it reads: an override in its name ends where it
  // stands, inside one isolate, so "Could not update (…)" keeps its order.
  auto reversed = list_files_recursive(tmp / "now\u202Eereh", out);
  ASSERT_FALSE(reversed.has_value());
  EXPECT_THAT(reversed.error().message,
              HasSubstr("cannot list \u2068" + tmp.path().native() + "/now\u202E\u202Cereh\u2069: "));
}

TEST(UpdateMove, RecordsOnlyMovesThatHappened) {
  marl_testing::TempDir tmp;
  write_file(tmp / "from.txt", "x");
  MoveJournal journal;
  ASSERT_TRUE(move_and_record(journal, tmp / "from.txt", tmp / "deep/er/to.txt").has_value());
  // "from.txt" has already gone, so this rename fails. Recording it anyway would make a rollback
  // try to undo a move that never took place.
  EXPECT_FALSE(move_and_record(journal, tmp / "from.txt", tmp / "again.txt").has_value());
  ASSERT_EQ(journal.size(), 1u);
  // The second path of a pair is the destination; its parents "deep/er" did not exist before the
  // call.
  EXPECT_EQ(journal[0].second, tmp / "deep/er/to.txt");
  EXPECT_EQ(read_file(tmp / "deep/er/to.txt"), "x");
}

}  // namespace
}  // namespace marl_core::update
