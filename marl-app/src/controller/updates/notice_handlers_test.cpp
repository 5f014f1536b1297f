// The handlers of the notices, the maker's pages and the update buttons,
// fired through the window's callbacks on a started controller with a real
// settings file; browsers are stub programs, the update host a loopback
// server.

#include "controller/updates/notice_handlers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "appdata/settings.h"
#include "controller/settings/settings_apply.h"
#include "controller/updates/update_handlers.h"
#include "testing/controller_fixture.h"
#include "testing/controller_tasks.h"
#include "testing/log_capture.h"
#include "testing/qt/run_until.h"
#include "testing/qt/signal_recorder.h"
#include "testing/read_only_file.h"
#include "testing/stub_program.h"
#include "testing/temp_dir.h"
#include "testing/update_host.h"
#include "ui/api/app_window_api.h"
#include "update/test_support.h"
#include "update/update_install.h"

namespace marlpdf::controller {
namespace {

namespace fs = std::filesystem;
namespace appdata = marl_core::appdata;
namespace update = marl_core::update;
using marl_testing::run_until;
using marl_testing::settle_pool;

// The names in a folder, to see that a failed save leaves no temporary.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // directory_iterator gives no fixed order, so the names are sorted to let two listings be
  // compared with ==.
  std::sort(names.begin(), names.end());
  return names;
}

// Each test starts its controller through start_home, so that the settings file has known contents
// before anything reads it. Tests with several rows reset controller_ at the end of a row and
// start again, which keeps one row's stored changes out of the next.
class NoticeHandlers : public marl_testing::ControllerFixture {
 protected:
  Controller& start_home() {
    home_.write_settings([](appdata::AppSettings& s) {
      s.check_updates = false;
      // Below kReindexNoticeVersion, so that a dismissal has a visible effect: the stored value
      // goes from 1 to 3.
      s.reindex_notice_version = 1;
    });
    return start();
  }
  fs::path settings_file() const { return appdata::settings_path(home_.dirs()); }
  // Raw bytes rather than parsed settings: a rewrite that kept the values but changed the layout
  // would still show as a difference.
  std::string settings_bytes() const { return marl_testing::read_file_bytes(settings_file()); }
  // Refers into controller_, so it may be used only after start_home and before
  // controller_.reset().
  const ControllerHandle& h() { return controller_->handle; }
};

TEST_F(NoticeHandlers, DismissingTheNoticeRetiresTheLibraryNotice) {
  struct Row {
    const char* kind;
    bool stores;
  };
  // The kinds are compared exactly: "Updated" with a capital matches neither accepted kind and
  // must store nothing, just like the empty string.
  for (const Row& row : std::vector<Row>{{"updated", true},
                                         {"reindex", true},
                                         {"", false},
                                         {"Updated", false},
                                         {"other", false}}) {
    SCOPED_TRACE(row.kind);
    start_home();
    const std::string before = settings_bytes();
    emit api_->dismiss_notice(QString::fromUtf8(row.kind));
    if (row.stores) {
      // No wait is needed after the signal, because apply_settings returns only once the file is
      // written. The file and the settings in memory are checked separately, since either could be
      // stale on its own.
      EXPECT_EQ(appdata::load_settings(home_.dirs()).reindex_notice_version, 3);
      EXPECT_EQ(read_current_settings(h()).reindex_notice_version, 3);
      const auto json = nlohmann::json::parse(settings_bytes());
      // Counts the top-level keys of the file, so adding or removing a setting means changing this
      // number.
      EXPECT_EQ(json.size(), 21u) << "every key is written";
    } else {
      // For an unknown kind the handler returns before apply_settings, so the file is not even
      // rewritten with equal values.
      EXPECT_EQ(settings_bytes(), before) << "byte for byte unchanged";
    }
    controller_.reset();
  }
}

TEST_F(NoticeHandlers, DismissingTheOcrNoticeStopsTheConsentDialog) {
  start_home();
  marl_testing::SignalRecorder recorder(*api_);
  emit api_->dismiss_ocr_notice();
  EXPECT_TRUE(api_->ocr_notice_dismissed());
  EXPECT_TRUE(appdata::load_settings(home_.dirs()).ocr_notice_dismissed);
  // With the flag set, asking for OCR must go straight through: no consent dialog, and toggle_ocr
  // as the last callback recorded.
  api_->request_ocr_toggle(true);
  EXPECT_FALSE(api_->ocr_consent_visible());
  EXPECT_EQ(recorder.callbacks().back(), "toggle_ocr");
}

// A save that fails warns once, keeps the change in effect and leaves the
// previous file whole, with no temporary beside it.
TEST_F(NoticeHandlers, AFailedSaveKeepsTheChangeAndTheOldFile) {
  struct Row {
    const char* name;
    std::function<void(ui::AppWindowApi&)> fire;
    // Tells from the settings in memory whether the row's change took effect, as the file cannot
    // show it here.
    std::function<bool(const appdata::AppSettings&)> changed;
  };
  const std::vector<Row> rows = {
      {"notice", [](ui::AppWindowApi& api) { emit api.dismiss_notice("updated"); },
       [](const appdata::AppSettings& s) { return s.reindex_notice_version == 3; }},
      {"OCR notice", [](ui::AppWindowApi& api) { emit api.dismiss_ocr_notice(); },
       [](const appdata::AppSettings& s) { return s.ocr_notice_dismissed; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    start_home();
    marl_testing::LogCapture log("marlpdf::controller");
    // Both baselines are taken after the start, so that whatever the start itself writes is not
    // mistaken for a trace of the failed save.
    const std::string before = settings_bytes();
    const auto names_before = names_in(settings_file().parent_path());
    {
      // The inner scope ends the lock before the next row's start_home has to write the same file.
      marl_testing::ReadOnlyFile locked(settings_file());
      // Without a working lock the save would succeed, and the checks below would fail for a
      // misleading reason.
      ASSERT_TRUE(locked.ok());
      row.fire(*api_);
      EXPECT_EQ(log.count("warning failed to save settings: "), 1);
      EXPECT_TRUE(row.changed(read_current_settings(h()))) << "in effect all the same";
    }
    EXPECT_EQ(settings_bytes(), before);
    EXPECT_EQ(names_in(settings_file().parent_path()), names_before);
    controller_.reset();
  }
}

// The maker's pages through a BROWSER stub, or without BROWSER through
// xdg-open; a BROWSER that cannot start, or an xdg-open that finds no program
// for the address, gives the toast (for the download page too).
TEST_F(NoticeHandlers, Links) {
  struct Row {
    const char* name;
    std::function<void(ui::AppWindowApi&)> fire;
    const char* address;  // null: nothing is opened
  };
  // The changelog fragment is built from application_version, so the 0.5.1 in this table has to
  // follow the program's version.
  const std::vector<Row> rows = {
      {"changelog", [](ui::AppWindowApi& api) { emit api.open_changelog_page("updated"); },
       "https://marlpdf.app/changelog/#v0.5.1"},
      {"changelog for reindex",
       [](ui::AppWindowApi& api) { emit api.open_changelog_page("reindex"); }, nullptr},
      {"feedback", [](ui::AppWindowApi& api) { emit api.open_feedback_page(); },
       "https://marlpdf.app/feedback/"},
      {"download", [](ui::AppWindowApi& api) { emit api.open_download_page(); },
       "https://marlpdf.app/download/"},
  };
  // One controller serves all rows, so toast_serial keeps counting from row to row. Each row
  // therefore takes its own baseline and expects +1 after the missing browser, still +1 after the
  // working one, +2 after the failing xdg-open and still +2 after the last.
  start_home();
  marl_testing::TempDir bin;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A browser that cannot start: a failure would show at once.
    home_.env().set("BROWSER", (bin.path() / "missing-browser").string());
    const int toasts = api_->toast_serial();
    row.fire(*api_);
    if (row.address == nullptr) {
      // Pages are opened on the pool, so an unchanged toast count proves something only once the
      // pool has finished. BROWSER names a missing program here, so an attempt to open would have
      // raised a toast.
      settle_pool(h());
      EXPECT_EQ(api_->toast_serial(), toasts) << "nothing was opened";
      continue;
    }
    EXPECT_TRUE(run_until([&] { return api_->toast_serial() == toasts + 1; }));
    EXPECT_TRUE(api_->toast_text().startsWith("Could not open the browser: "))
        << api_->toast_text().toStdString();
    // The prefix alone is not enough: some reason from the failed start must follow it.
    EXPECT_GT(api_->toast_text().size(), QString("Could not open the browser: ").size());

    // The row's name is part of the program's name, so the arguments read below cannot come from
    // an earlier row's stub.
    const fs::path stub =
        marl_testing::write_stub_program(bin.path(), std::string("browser-") + row.name);
    home_.env().set("BROWSER", stub.string());
    row.fire(*api_);
    const auto argv = marl_testing::wait_for_recorded_argv(stub);
    ASSERT_TRUE(argv.has_value());
    // The address must arrive as one argument and unchanged, including the changelog's "#"
    // fragment.
    EXPECT_EQ(*argv, std::vector<std::string>{row.address});
    settle_pool(h());
    EXPECT_EQ(api_->toast_serial(), toasts + 1) << "no toast when it opens";

    // No BROWSER: xdg-open, first one that finds no program for the page.
    home_.env().unset("BROWSER");
    // PATH is cut down to the stub folder, so that the system's own xdg-open cannot be found and
    // open a real page.
    home_.env().set("PATH", bin.path().string());
    // The stub exits with status 3, which is the number expected in the toast's text below.
    const fs::path xdg = marl_testing::write_stub_program(bin.path(), "xdg-open", 3);
    row.fire(*api_);
    EXPECT_TRUE(run_until([&] { return api_->toast_serial() == toasts + 2; }));
    EXPECT_EQ(api_->toast_text().toStdString(),
              "Could not open the browser: xdg-open found no program to open it with (exit "
              "status 3)");
    // No wait is needed: the toast quotes the exit status, so the stub has already run and
    // recorded its arguments.
    EXPECT_EQ(marl_testing::recorded_argv(xdg), std::vector<std::string>{row.address});
    marl_testing::write_stub_program(bin.path(), "xdg-open", 0);
    row.fire(*api_);
    settle_pool(h());
    EXPECT_EQ(api_->toast_serial(), toasts + 2) << "no toast when xdg-open hands it on";
  }
}

// "Check now" against the loopback host.
TEST_F(NoticeHandlers, CheckNow) {
  struct Row {
    const char* latest;  // null: no host answers
    const char* status;
    bool available;
  };
  // The running version is 0.5.1, so 0.6.0 counts as newer and an equal 0.5.1 as up to date. The
  // row without a host covers a request that cannot be answered.
  for (const Row& row : std::vector<Row>{
           {R"({"version":"0.6.0","files":{}})", "Version 0.6.0 is available.", true},
           {R"({"version":"0.5.1","files":{}})", "You are up to date.", false},
           {nullptr, "Could not check. Are you online?", false},
       }) {
    SCOPED_TRACE(row.status);
    // Declared outside the controller's lifetime: controller_.reset() at the end of the row runs
    // before the host is destroyed.
    std::optional<marl_testing::UpdateHost> host;
    if (row.latest) host.emplace(home_, row.latest);
    start_home();
    // show_update_check_result sets this flag to true but never back to false, so it is cleared
    // here to make the value read below this check's own.
    api_->write_update_available(false);
    marl_testing::LogCapture log("marlpdf::controller");
    marl_testing::SignalRecorder recorder(*api_);
    const int toasts = api_->toast_serial();
    emit api_->check_updates_now();
    EXPECT_TRUE(run_until([&] { return api_->update_status_text() == row.status; }));
    marl_testing::drain_events();
    EXPECT_FALSE(api_->update_busy());
    EXPECT_EQ(api_->update_available(), row.available);
    EXPECT_EQ(api_->toast_serial(), toasts) << "asked for: the status line only";
    // One change to true from show_checking and one to false from the result.
    EXPECT_EQ(recorder.of("update_busy_changed").size(), 2u) << "busy while it ran";
    EXPECT_EQ(log.count("warning update check failed: "), row.latest ? 0 : 1);
    controller_.reset();
  }
}

// ---- installing ------------------------------------------------------------

class UpdateInstall : public NoticeHandlers {
 protected:
  update::testing_support::UpdateScene scene_;
  // Names the scene's executable explicitly, because an empty path would mean the running one,
  // which is the test program itself.
  UpdateInstallTarget target() { return {scene_.endpoint(), scene_.exe_path()}; }
  fs::path staging() const { return scene_.install_dir() / ".update"; }
  // The archive's name yields the address it is served under: version "0.6.0" becomes
  // /dl/MarlPdf-0.6.0-linux-x64.zip, the path the failure rows use to place their faults.
  void publish_release(const std::string& version) {
    const fs::path archive = scene_.host_root() / "build" / "release.zip";
    update::testing_support::make_zip(
        archive, update::testing_support::UpdateScene::release_entries(version));
    scene_.publish(version, archive, "MarlPdf-" + version + "-linux-x64.zip");
  }
};

TEST_F(UpdateInstall, AFailedInstallOffersTheDownloadAndKeepsRunning) {
  struct Row {
    const char* name;
    std::function<void(update::testing_support::UpdateScene&)> fault;
    const char* text;  // the module's text inside the status
  };
  const std::string dl = "/dl/MarlPdf-0.6.0-linux-x64.zip";
  // Each row spoils one thing in an otherwise good 0.6.0 release, so the text in the status shows
  // which check caught it.
  const std::vector<Row> rows = {
      {"not newer",
       [](auto& scene) { scene.publish_manifest(R"({"version":"0.5.1","files":{}})"); },
       "already up to date"},
      {"truncated", [&](auto& scene) { scene.server().set_fault(dl, {.truncate_at = 100}); },
       "the download was cut short"},
      {"wrong digest",
       [&](auto& scene) {
         // substr(1) drops the leading slash of the request path. With it, operator/ would take
         // the right side as absolute and leave host_root out.
         std::string bytes = update::testing_support::read_file(scene.host_root() / dl.substr(1));
         // XOR with a non-zero value is sure to change the byte while the length stays the same,
         // so the size checks pass and only the digest can fail.
         bytes[bytes.size() / 2] ^= 0x55;
         update::testing_support::write_file(scene.host_root() / dl.substr(1), bytes);
       },
       "the download does not match its SHA-256 checksum"},
      {"oversize", [&](auto& scene) { scene.server().set_fault(dl, {.extra_bytes = 64}); },
       "the download is larger than expected"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The scene is shared by all rows. Clearing the faults and publishing again undoes the
    // manifest, archive or server fault that the previous row left behind.
    scene_.server().clear_faults();
    publish_release("0.6.0");
    row.fault(scene_);
    start_home();
    // The start-up sets it for a copy that cannot update itself.
    api_->write_update_needs_download(false);
    UpdateInstaller installer(target());
    installer.start(h());
    EXPECT_TRUE(run_until([&] { return api_->update_needs_download(); }, std::chrono::seconds(60)));
    marl_testing::drain_events();
    EXPECT_FALSE(api_->update_busy());
    const std::string status = api_->update_status_text().toStdString();
    EXPECT_TRUE(status.starts_with("Could not update (")) << status;
    EXPECT_TRUE(status.ends_with("). Download it from the website.")) << status;
    EXPECT_NE(status.find(row.text), std::string::npos) << status;
    EXPECT_FALSE(fs::exists(staging()));
    // Waited for separately: the failure is posted to the window first, and the install thread
    // clears its flag only afterwards, so running() may still be true when the status is shown.
    EXPECT_TRUE(run_until([&] { return !installer.running(); }));
    // A quit asked for by the install would end the loop with 0, as in the successful case; 7
    // means that it was still running when the 200 ms were over.
    EXPECT_EQ(marl_testing::run_event_loop(std::chrono::milliseconds(200)), 7)
        << "the program keeps running";
    controller_.reset();
    api_->write_update_needs_download(false);
  }
}

TEST_F(UpdateInstall, ASuccessfulInstallRestarts) {
  publish_release("0.6.0");
  start_home();
  QStringList texts;
  // Every change is collected as it happens, since each new status overwrites the one before and
  // only the last could be read afterwards.
  QObject::connect(api_.get(), &ui::AppWindowApi::update_status_text_changed,
                   [&] { texts << api_->update_status_text(); });
  UpdateInstaller installer(target());
  installer.start(h());
  EXPECT_EQ(marl_testing::run_event_loop(std::chrono::seconds(120)), 0)
      << "the loop ends by itself";
  marl_testing::drain_events();
  // "Downloading…", then whole percents rising, then "Restarting…".
  ASSERT_GE(texts.size(), 3) << texts.join('|').toStdString();
  EXPECT_EQ(texts.front(), "Downloading\u2026");
  EXPECT_EQ(texts.back(), "Restarting\u2026");
  // Starts below zero so that a first report of 0% still counts as rising.
  int last_percent = -1;
  // Skips the first and last texts, which carry no percent and were checked above.
  for (qsizetype i = 1; i + 1 < texts.size(); ++i) {
    ASSERT_TRUE(texts[i].startsWith("Downloading\u2026 ") && texts[i].endsWith('%')) << i;
    // The prefix is 13 characters long: 11 letters, the ellipsis and a space. For "Downloading…
    // 42%", of size 16, mid(13, 2) leaves "42" without the percent sign.
    const int percent = texts[i].mid(13, texts[i].size() - 14).toInt();
    EXPECT_GT(percent, last_percent);
    last_percent = percent;
  }
  EXPECT_TRUE(api_->update_busy());
  // A pending update is also what makes the install thread leave its running flag set.
  const auto pending = update::pending_update();
  ASSERT_TRUE(pending.has_value());
  EXPECT_TRUE(fs::exists(staging()));
  // The flag is still set, so this start returns before it posts or launches anything, and the
  // status stays at "Restarting…".
  installer.start(h());
  marl_testing::drain_events();
  EXPECT_TRUE(fs::exists(staging())) << "a staged update is never cleared by another install";
  EXPECT_EQ(api_->update_status_text(), "Restarting\u2026");
}

TEST_F(NoticeHandlers, ASecondUpdateWhileOneRunsStartsNothing) {
  // Held in an optional so that the host can be taken away in the middle of the test, which a
  // fixture member would not allow.
  std::optional<update::testing_support::UpdateScene> scene(std::in_place);
  // Keeps the first install waiting on its manifest request, so that it is certain to be running
  // when the second start comes.
  scene->server().set_fault("/latest.json", {.stall_before_head = true});
  start_home();
  api_->write_update_needs_download(false);
  marl_testing::SignalRecorder recorder(*api_);
  UpdateInstaller installer({scene->endpoint(), scene->exe_path()});
  installer.start(h());
  // The request reaching the server proves that the first thread is at work, not merely that its
  // flag is set.
  EXPECT_TRUE(run_until([&] { return scene->server().requests().size() == 1; }));
  installer.start(h());
  marl_testing::drain_events();
  // The only change so far is to busy; a failure of the first install would have added a second
  // one.
  EXPECT_EQ(recorder.of("update_busy_changed").size(), 1u) << "one \"Downloading…\"";
  EXPECT_TRUE(installer.running());
  EXPECT_EQ(scene->server().requests().size(), 1u);
  // The host goes away: the stalled install fails and may be tried again.
  scene.reset();
  // A failed install stages nothing, so its thread clears the flag. The failure is posted before
  // that but takes effect only when the UI thread handles it, hence the second wait.
  EXPECT_TRUE(run_until([&] { return !installer.running(); }, std::chrono::seconds(120)));
  EXPECT_TRUE(run_until([&] { return api_->update_needs_download(); }));
}

}  // namespace
}  // namespace marlpdf::controller
