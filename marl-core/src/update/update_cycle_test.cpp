// The whole update as the application runs it: check, download, verify,
// unpack, stage, apply at the end of the run, and restart with
// --wait-for-exit, on a copy of a stand-in executable.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "update/apply_update.h"
#include "update/test_support.h"
#include "update/update_check.h"
#include "update/update_install.h"

namespace marl_core::update {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using ::testing::ElementsAre;

const std::string kArchive = "MarlPdf-0.6.0-linux-x64.zip";

// Holds "instance.lock" of an install folder the way the running program
// holds its single-instance lock.
class InstanceLock {
 public:
  explicit InstanceLock(const fs::path& dir)
      : fd_(::open((dir / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) throw std::runtime_error("cannot lock");
  }
  ~InstanceLock() { release(); }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct UiEvents {
  std::vector<std::string> events;
  InstallUi ui() {
    return InstallUi{[this](unsigned p) { events.push_back("progress " + std::to_string(p)); },
                     [this] { events.push_back("restarting"); },
                     [this] { events.push_back("quit"); },
                     [this](const std::string& t) { events.push_back("failed: " + t); }};
  }
};

TEST(UpdateCycle, InstallsTheNewVersionAndRestartsIt) {
  UpdateScene scene;
  marl_testing::TempDir tmp;
  make_zip(tmp / kArchive, UpdateScene::release_entries("0.6.0"));
  scene.publish("0.6.0", tmp / kArchive, kArchive);
  const fs::path d = scene.install_dir();

  // The check at launch finds the release.
  std::optional<CheckOutcome> checked;
  update_check_thread(scene.endpoint(), false, [&](const CheckOutcome& o, bool) { checked = o; });
  ASSERT_TRUE(checked.has_value());
  ASSERT_EQ(checked->kind, CheckOutcome::Kind::Newer) << checked->failure;
  EXPECT_EQ(checked->latest.version, "0.6.0");

  // "Update": download, verify, unpack and stage, then end the event loop.
  UiEvents ui;
  update_install_thread(scene.endpoint(), ui.ui(), scene.exe_path());
  EXPECT_THAT(ui.events, ElementsAre("progress 100", "restarting", "quit"));
  auto pending = pending_update();
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(*pending, new_pending_update(d, "app", d / ".update/unpacked/MarlPdf-0.6.0"));
  EXPECT_FALSE(store_pending_update(new_pending_update("/elsewhere", "x", "/y")));
  EXPECT_EQ(pending_update(), pending);
  EXPECT_EQ(read_file(d / "version.txt"), "0.5.1\n");  // nothing applied yet

  // End of the old run: apply and restart while the old process still
  // holds its lock; the new one waits for it.
  InstanceLock old_process(d);
  auto restarted = finish_pending_update(*pending);
  ASSERT_TRUE(restarted.has_value());

  EXPECT_EQ(read_file(d / "version.txt"), "0.6.0\n");
  EXPECT_EQ(read_file(d / "models/model.onnx"), "new model");
  EXPECT_EQ(read_file(d / "lib/helper.txt"), "a file only the new version has");
  EXPECT_EQ(read_file(d / "notes.txt"), "kept by the user\n");
  EXPECT_EQ(read_file(d / ".update-old/version.txt"), "0.5.1\n");
  EXPECT_FALSE(fs::exists(d / ".update"));
  struct stat st {};
  ASSERT_EQ(::stat((d / "app").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_FALSE(fs::exists(d / "launched.txt"));  // still waiting for the lock

  old_process.release();
  EXPECT_EQ(wait_for(*restarted), 0);
  EXPECT_EQ(read_file(d / "launched.txt"), "0.6.0\n--wait-for-exit\n");

  // The new process's start removes what the update left.
  remove_update_leftovers(d / "app");
  EXPECT_FALSE(fs::exists(d / ".update-old"));
  EXPECT_EQ(read_file(d / "version.txt"), "0.6.0\n");
}

TEST(UpdateCycle, AFailedApplyRestartsTheOldVersionWithNothingLost) {
  UpdateScene scene;
  marl_testing::TempDir tmp;
  auto entries = UpdateScene::release_entries("0.6.0");
  // The install has a file where the new version needs a folder, so the
  // last move fails after the others have been made.
  entries.push_back(file_entry("MarlPdf-0.6.0/zz/new.txt", "new"));
  make_zip(tmp / kArchive, entries);
  scene.publish("0.6.0", tmp / kArchive, kArchive);
  const fs::path d = scene.install_dir();
  write_file(d / "zz", "a file of the old version");
  const std::string old_exe = read_file(d / "app");

  auto pending = install_update(scene.endpoint(), scene.exe_path(), "0.5.1", {});
  ASSERT_TRUE(pending.has_value()) << pending.error().message;
  auto applied = apply_staged_update(*pending);
  ASSERT_FALSE(applied.has_value());
  EXPECT_THAT(applied.error().message, ::testing::HasSubstr("cannot create"));

  // Every file is the old one again and the restart brings up the old version.
  struct Expect {
    fs::path path;
    std::string content;
  };
  for (const auto& e : std::vector<Expect>{{d / "version.txt", "0.5.1\n"},
                                           {d / "models/model.onnx", "old model"},
                                           {d / "notes.txt", "kept by the user\n"},
                                           {d / "zz", "a file of the old version"},
                                           {d / "app", old_exe}}) {
    EXPECT_EQ(read_file(e.path), e.content) << e.path;
  }
  // Only the folder the new file needed stays behind, empty.
  EXPECT_TRUE(fs::is_empty(d / "lib"));
  EXPECT_EQ(read_file(pending->staged_root / "version.txt"), "0.6.0\n");

  auto restarted = start_after_update(pending->exe_path);
  ASSERT_TRUE(restarted.has_value());
  EXPECT_EQ(wait_for(*restarted), 0);
  EXPECT_EQ(read_file(d / "launched.txt"), "0.5.1\n--wait-for-exit\n");

  remove_update_leftovers(d / "app");
  EXPECT_FALSE(fs::exists(d / ".update"));
  EXPECT_FALSE(fs::exists(d / ".update-old"));
  EXPECT_EQ(read_file(d / "version.txt"), "0.5.1\n");
}

TEST(UpdateCycle, AFailedInstallIsShownAndStagesNothing) {
  struct Case {
    std::string name;
    marl_testing::HttpsFault fault;
    std::string path;
    std::string failure;
  };
  for (const auto& c : std::vector<Case>{
           {"manifest missing", {.status = 404}, "/latest.json", "failed: http status: 404"},
           {"archive cut short", {.truncate_at = 100}, "/dl/" + kArchive, "failed: the download was cut short"},
       }) {
    UpdateScene scene;
    marl_testing::TempDir tmp;
    make_zip(tmp / kArchive, UpdateScene::release_entries("0.6.0"));
    scene.publish("0.6.0", tmp / kArchive, kArchive);
    scene.server().set_fault(c.path, c.fault);
    auto before = pending_update();

    UiEvents ui;
    update_install_thread(scene.endpoint(), ui.ui(), scene.exe_path());

    EXPECT_THAT(ui.events, ElementsAre(c.failure)) << c.name;
    EXPECT_EQ(pending_update(), before) << c.name;
    EXPECT_FALSE(fs::exists(scene.install_dir() / ".update")) << c.name;
  }
}

}  // namespace
}  // namespace marl_core::update
