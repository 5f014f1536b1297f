// The controller's start on a real test home: the engine under the window
// (real index, real workers), the settings, the pins, the first scan and the
// start-up notices.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QQuickWindow>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "appdata/settings.h"
#include "appdata/user_files.h"
#include "controller/controller.h"
#include "controller/indexing/index_counts.h"
#include "controller/settings/settings_apply.h"
#include "controller/startup_checks.h"
#include "db/embeddings.h"
#include "db/file_rows.h"
#include "db/index_db.h"
#include "db/schema.h"
#include "embed/catalogue.h"
#include "testing/child_processes.h"
#include "testing/controller_fixture.h"
#include "testing/log_capture.h"
#include "testing/qt/run_until.h"
#include "testing/qt/signal_recorder.h"
#include "testing/read_only_file.h"
#include "testing/stub_program.h"
#include "testing/update_host.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {
namespace {

namespace fs = std::filesystem;
namespace appdata = marl_core::appdata;
namespace db = marl_core::db;
using marl_testing::run_until;

// Adds direct looks at the index and the settings file to the shared fixture. They open the files
// themselves instead of asking the running controller, so a test can compare what is stored with
// what the window shows.
class ControllerStart : public marl_testing::ControllerFixture {
 protected:
  // Runs `sql` on the application's index file.
  void run_on_index(const std::string& sql) {
    // The connection lives only for this call, so it is closed again before a test goes on to
    // start the controller.
    auto opened = db::open_index_db(appdata::index_db_path(home_.dirs()));
    ASSERT_TRUE(opened);
    ASSERT_EQ(sqlite3_exec(opened->connection.raw(), sql.c_str(), nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  // Gives -1 when the index cannot be opened, for instance because it does not exist yet, so a
  // test can poll this while the controller is still creating the file.
  std::int64_t indexed_files_now() {
    auto conn = db::open_index_db_read_only(appdata::index_db_path(home_.dirs()));
    return conn ? db::count_indexed_files(*conn) : -1;
  }
  appdata::AppSettings file_settings() { return appdata::load_settings(home_.dirs()); }
};

TEST_F(ControllerStart, AFailedStartReleasesEverythingItBuilt) {
  struct Row {
    const char* name;
    bool without_folders;
    std::string expected;
  };
  // The two rows fail at different depths: the first before any index connection is opened, the
  // second after one reader is already open and has to be released again.
  const Row rows[] = {
      {"no per-user folder", true, "no platform config directory"},
      {"the second read-only connection", false, "cannot open the lookup copy"},
  };
  for (const auto& row : rows) {
    // Made anew for each row, so the folder variables unset for the first row are back before the
    // second one starts.
    marl_testing::ScopedEnv env;
    if (row.without_folders)
      for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) env.unset(name);
    int opened = 0;
    ControllerOptions options;
    options.worker_exe = marl_testing::marlpdf_path();
    options.open_reader = [&opened](const fs::path& path) -> db::DbResult<db::Connection> {
      // Lets the first reader through and refuses the second, so the start fails halfway. The text
      // given here must come back unchanged as the start's error.
      if (++opened == 2) return std::unexpected(db::DbError{{}, 0, "cannot open the lookup copy"});
      return db::open_index_db_read_only(path);
    };
    auto started = start_controller(*api_, *window_, nullptr, std::move(options));
    ASSERT_FALSE(started) << row.name;
    EXPECT_EQ(started.error(), row.expected) << row.name;
    EXPECT_EQ(opened, row.without_folders ? 0 : 2) << row.name << ": the first one opened";
    // A worker's exit takes a moment after the failed start has returned, so this polls for an
    // empty list of children instead of looking once.
    EXPECT_TRUE(run_until([] { return marl_testing::live_children().empty(); }))
        << row.name << ": no worker process is left";
  }
}

TEST_F(ControllerStart, AStartBegunAndDroppedBeforeTheWindowLeavesNoWorker) {
  ControllerOptions options;
  options.worker_exe = marl_testing::marlpdf_path();
  auto begun = begin_controller_start(std::move(options));
  ASSERT_TRUE(begun) << begun.error();
  // Empties the pointer inside the result, which destroys the begun start without
  // finish_controller_start ever seeing it. Its destructor alone has to end what was set going.
  begun->reset();
  EXPECT_TRUE(run_until([] { return marl_testing::live_children().empty(); }));
}

TEST_F(ControllerStart, AStartBegunBeforeTheWindowFinishesOnIt) {
  ControllerOptions options;
  options.worker_exe = marl_testing::marlpdf_path();
  auto begun = begin_controller_start(std::move(options));
  ASSERT_TRUE(begun) << begun.error();
  // The begun start is moved in, so ownership passes to the finishing step and from there to the
  // controller it returns.
  auto started = finish_controller_start(*api_, *window_, nullptr, std::move(*begun));
  ASSERT_TRUE(started) << started.error();
  // The fixture's member takes the controller over, so that it outlives this local result and is
  // torn down with the rest of the fixture.
  controller_ = std::move(*started);
  EXPECT_EQ(controller_->handle.ui_thread, std::this_thread::get_id());
  EXPECT_TRUE(controller_->handle.indexer != nullptr);
  EXPECT_TRUE(api_->semantic_enabled());
}

// The GUI start writes the settings' values before the window's objects are
// made, so that the window is made once, as its first frame shows it; the
// rest of the start must not write them again.
TEST_F(ControllerStart, TheSettingsShownBeforeTheWindowIsMadeAreNotWrittenAgain) {
  home_.write_settings([](auto& s) {
    s.theme = appdata::Theme::Light;
    s.show_mascot = false;
    s.preview_visible = false;
    s.first_run_completed = false;
  });
  ControllerOptions options;
  options.worker_exe = marl_testing::marlpdf_path();
  auto begun = begin_controller_start(std::move(options));
  ASSERT_TRUE(begun) << begun.error();
  // Both calls need the begun start, which has the settings loaded, but no controller. The four
  // checks below prove that the values arrive before the window is finished.
  show_start_settings(*api_, **begun);
  show_start_theme(*api_, **begun);
  EXPECT_FALSE(api_->dark_mode());
  EXPECT_FALSE(api_->show_mascot());
  EXPECT_FALSE(api_->preview_visible());
  EXPECT_TRUE(api_->onboarding_visible());
  // Attached after the first writes and before the finish, so it hears only what the rest of the
  // start sends. Created earlier, it would record the wanted changes too and the loop below would
  // fail.
  marl_testing::SignalRecorder recorder(*api_);
  auto started = finish_controller_start(*api_, *window_, nullptr, std::move(*begun));
  ASSERT_TRUE(started) << started.error();
  controller_ = std::move(*started);
  // Besides the settings changed above, the list holds two that this test leaves alone, tips and
  // file names: they must not be written a second time either.
  for (const char* name : {"dark_mode_changed", "theme_choice_changed", "show_mascot_changed",
                           "preview_visible_changed", "onboarding_visible_changed",
                           "show_tips_changed", "match_file_names_changed"})
    EXPECT_TRUE(recorder.of(QString::fromLatin1(name)).empty()) << name;
  EXPECT_TRUE(api_->settings_loaded());
}

TEST_F(ControllerStart, SearchByMeaningIsSwitchedOnOnceEvenWhenTheFileCannotBeWritten) {
  for (bool writable : {true, false}) {
    // With both flags false the start has yet to apply its default. The second flag records that
    // this was done, so that a user who later switches the search off is not overruled at the next
    // start.
    home_.write_settings([](auto& s) {
      s.semantic_enabled = false;
      s.semantic_default_applied = false;
    });
    // Comes after write_settings, which could not write to a locked file. The lock is made in both
    // passes and let go at once in the writable one.
    marl_testing::ReadOnlyFile locked(appdata::settings_path(home_.dirs()));
    if (writable) locked.release();
    // Has to exist before the start, because the failed saves are logged while the start runs.
    marl_testing::LogCapture log("marlpdf::controller");
    Controller& c = start();
    const auto in_memory = read_current_settings(c.handle);
    EXPECT_TRUE(in_memory.semantic_enabled && in_memory.semantic_default_applied);
    EXPECT_TRUE(api_->semantic_enabled());
    const auto in_file = file_settings();
    // The new values count in memory in both passes, but reach the file only when it can be
    // written: the left side is true exactly in the first pass.
    EXPECT_EQ(in_file.semantic_enabled && in_file.semantic_default_applied, writable);
    // Every write that fails is reported (this start also stores the version).
    if (writable) {
      EXPECT_EQ(log.count("warning failed to save settings: "), 0);
    } else {
      EXPECT_GE(log.count("warning failed to save settings: "), 1);
    }
    if (!writable) {
      // The message to the user may come through the event loop after the start has returned, so
      // it is waited for.
      EXPECT_TRUE(
          run_until([&] { return api_->toast_text().startsWith("Could not save settings: "); }));
    }
    // Ends this controller before the next pass rewrites the settings file under it.
    controller_.reset();
  }
}

// Each row stores a set of pins, starts the controller and checks three places: the pins in
// memory, the rows of the window, and pins.json, including whether the file was rewritten at all.
TEST_F(ControllerStart, PinsAreKeptUnlessTheirFileIsGoneFromTheIndex) {
  ASSERT_EQ(home_.index_library(), 3);
  const fs::path lib = home_.library();
  const std::vector<fs::path> files = {lib / "power-supply.pdf", lib / "sensor-notes.pdf",
                                       lib / "meeting.pdf"};
  // A database that has no files table: every lookup on it fails.
  const fs::path broken = home_.path() / "broken.db";
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(broken.c_str(), &raw), SQLITE_OK);
    sqlite3_exec(raw, "CREATE TABLE other(x)", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
  }
  // Numbers the entries as it goes: the labels run from "pin 0" and the second field from 1, so
  // two pins of the same file stay distinct and the kept ones can be told by label.
  auto pins_of = [](const std::vector<fs::path>& paths) {
    appdata::PinnedPages pins;
    for (std::size_t i = 0; i < paths.size(); ++i)
      pins.pins.push_back(
          {paths[i], static_cast<std::uint32_t>(i + 1), "pin " + std::to_string(i)});
    return pins;
  };
  std::vector<fs::path> ten;
  // Ten pins on three files, taken in turn: pins 0, 3, 6 and 9 share the first file. All are
  // indexed, so only the limit of eight can drop any.
  for (int i = 0; i < 10; ++i) ten.push_back(files[i % 3]);

  struct Row {
    const char* name;
    std::vector<fs::path> pinned;
    bool lookups_fail;
    std::vector<std::string> kept_labels;
    bool rewritten;
  };
  // In the row with the failing lookup even "gone.pdf" is kept, although it is not on disk: an
  // error does not prove that a file is gone. The same file is dropped in the row above, where the
  // lookup works and finds nothing.
  const Row rows[] = {
      {"ten indexed pins",
       ten,
       false,
       {"pin 0", "pin 1", "pin 2", "pin 3", "pin 4", "pin 5", "pin 6", "pin 7"},
       true},
      {"a file gone from the index",
       {files[0], lib / "gone.pdf", files[2]},
       false,
       {"pin 0", "pin 2"},
       true},
      {"the lookup fails", {files[0], lib / "gone.pdf"}, true, {"pin 0", "pin 1"}, false},
      {"a file on disk that the index does not hold (yet)",
       {files[0], lib / "not-indexed.pdf"},
       false,
       {"pin 0", "pin 1"},
       false},
      {"at most eight, all indexed",
       {files[0], files[1], files[2]},
       false,
       {"pin 0", "pin 1", "pin 2"},
       false},
  };
  // Written after index_library has run, so the file is on disk while the index does not hold it.
  marl_testing::write_pdf(lib / "not-indexed.pdf", marl_testing::three_pdf_library()[0].doc);
  for (const auto& row : rows) {
    const fs::path pins_file = appdata::pins_path(home_.dirs());
    ASSERT_TRUE(appdata::save_pins(home_.dirs(), pins_of(row.pinned)));
    struct stat before {};
    ::stat(pins_file.c_str(), &before);
    ControllerOptions options;
    int opened = 0;
    if (row.lookups_fail)
      options.open_reader = [&](const fs::path& path) {
        // Only the first connection gets the file without the table, and the pins are looked up on
        // it. Later ones open the real index, so the rest of the start works as usual.
        return db::open_index_db_read_only(++opened == 1 ? broken : path);
      };
    Controller& c = start(std::move(options));

    std::vector<std::string> labels;
    for (const auto& pin : c.handle.pins->copy()) labels.push_back(pin.label);
    EXPECT_EQ(labels, row.kept_labels) << row.name;
    EXPECT_EQ(api_->pin_rows()->count(), static_cast<int>(row.kept_labels.size())) << row.name;
    std::vector<std::string> stored;
    for (const auto& pin : appdata::load_pins(home_.dirs()).pins) stored.push_back(pin.label);
    struct stat after {};
    ::stat(pins_file.c_str(), &after);
    // A save puts a new file in the old one's place, which gives the path another inode. An equal
    // inode therefore shows that pins.json was left alone, which comparing its contents could not.
    EXPECT_EQ(after.st_ino != before.st_ino, row.rewritten) << row.name;
    if (row.rewritten) {
      EXPECT_EQ(stored, row.kept_labels) << row.name;
    }
    // The controller must go before the next row stores other pins, and before the counter that
    // the reader hook refers to leaves its scope.
    controller_.reset();
  }
  // A kept pin carries the file's id and name from the index.
  ASSERT_TRUE(appdata::save_pins(home_.dirs(), pins_of({files[1]})));
  Controller& c = start();
  const auto pins = c.handle.pins->copy();
  ASSERT_EQ(pins.size(), 1u);
  EXPECT_EQ(pins[0].file_name, "sensor-notes.pdf");
  EXPECT_GT(pins[0].file_id, 0);
}

// The fault as it was: a damaged index is moved aside and a new, empty one
// opened, so no pinned file was "in the index" and every pin was erased from
// pins.json for good, seconds before the same files were indexed again.
TEST_F(ControllerStart, PinsSurviveADamagedIndexAndFindTheirFilesAgain) {
  ASSERT_EQ(home_.index_library(), 3);
  home_.write_settings();
  const fs::path lib = home_.library();
  appdata::PinnedPages stored;
  // The first two files exist on disk and the third does not, so the empty index alone cannot tell
  // them apart; the look at the disk has to.
  stored.pins = {{lib / "power-supply.pdf", 1, "Ratings"},
                 {lib / "sensor-notes.pdf", 2, "sensor-notes"},
                 {lib / "deleted.pdf", 1, "deleted"}};  // gone from the disk too
  ASSERT_TRUE(appdata::save_pins(home_.dirs(), stored));
  {
    // Garbage over the start of the index file: its header is unreadable.
    const fs::path index = appdata::index_db_path(home_.dirs());
    // Opened for update without truncation, so only the first 4096 bytes change and whatever
    // follows stays. SQLite finds its header damaged instead of meeting an empty file, which it
    // would accept as a new database.
    std::FILE* f = std::fopen(index.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    const std::string garbage(4096, 'x');
    std::fwrite(garbage.data(), 1, garbage.size(), f);
    std::fclose(f);
  }
  marl_testing::LogCapture db_log("marl_core::db");
  Controller& c = start();
  // The pin checks below prove nothing unless the old index was really given up, so this is
  // established first.
  EXPECT_EQ(db_log.count("warning database unreadable ("), 1) << "the index is a new one";

  auto labels = [&] {
    std::vector<std::string> out;
    for (const auto& pin : c.handle.pins->copy()) out.push_back(pin.label);
    return out;
  };
  // At start only the pin whose file is gone from the disk goes.
  EXPECT_EQ(labels(), (std::vector<std::string>{"Ratings", "sensor-notes"}));
  // Once the scan has indexed the files again the pins have their ids.
  EXPECT_TRUE(run_until(
      [&] {
        const auto pins = c.handle.pins->copy();
        // A kept pin without an index entry has file id -1, so ids above 0 show that it was looked
        // up again after the scan. The size is tested first because the two elements are read only
        // if they exist.
        return pins.size() == 2 && pins[0].file_id > 0 && pins[1].file_id > 0;
      },
      std::chrono::seconds(60)));
  EXPECT_EQ(c.handle.pins->copy()[1].file_name, "sensor-notes.pdf");
  EXPECT_EQ(api_->pin_rows()->count(), 2);
  // Reads pins.json itself: the dropped pin is gone from it and the two others are still there, so
  // the next start finds them as well.
  std::vector<std::string> on_disk;
  for (const auto& pin : appdata::load_pins(home_.dirs()).pins) on_disk.push_back(pin.label);
  EXPECT_EQ(on_disk, (std::vector<std::string>{"Ratings", "sensor-notes"}));
}

TEST_F(ControllerStart, TheFirstFullScanStartsWithoutAnyAction) {
  // The files are only written, not indexed. Whatever the index holds later must come from the
  // scan that the start sets off by itself.
  for (const auto& pdf : marl_testing::three_pdf_library())
    marl_testing::write_pdf(home_.library() / pdf.name, pdf.doc);
  home_.write_settings();
  // Both -1 (no index file) and 0 (an empty one) are valid beginnings here.
  ASSERT_LE(indexed_files_now(), 0) << "no index, or an empty one";
  start();
  EXPECT_TRUE(run_until([&] { return indexed_files_now() == 3; }, std::chrono::seconds(60)));
}

TEST_F(ControllerStart, StartUpNotices) {
  // Offers the version that is already running, and counts the requests it gets, which the last
  // check relies on.
  marl_testing::UpdateHost host(home_, R"({"version":"0.5.1","files":{}})");
  fs::create_directories(home_.path() / "Documents");
  const QString rescan = QStringLiteral(
      "MarlPdf is rescanning your PDFs in the background to improve search results. You can keep "
      "searching while it works.");

  struct Row {
    const char* name;
    bool settings_file;
    std::string last_version;
    std::int64_t notice_version;
    bool stale;
    QString kind, title, body, close, link;
  };
  const QString updated_title = QStringLiteral("Updated to MarlPdf 0.5.1");
  const QString what_changed = QStringLiteral("See what changed in this version.");
  const QString whats_new = QStringLiteral("What\u2019s new");
  // A version change is any difference, so "9.9.9" shows the notice just as "0.4.0" does. With
  // stale files as well there is one notice, titled for the update, with the rescan text as its
  // second paragraph. Notice version 3 means the rescan was announced before, so nothing is shown.
  const Row rows[] = {
      {"first start", false, "", 0, false, "", "", "", "OK", ""},
      {"version change", true, "0.4.0", 0, false, "updated", updated_title, what_changed, "Close",
       whats_new},
      {"version change with stale files", true, "0.4.0", 0, true, "updated", updated_title,
       what_changed + "\n\n" + rescan, "Close", whats_new},
      {"same version, stale files", true, "0.5.1", 2, true, "reindex", "Updating your library",
       rescan, "OK", ""},
      {"notice version 3", true, "0.5.1", 3, true, "", "", "", "OK", ""},
      {"stored version newer", true, "9.9.9", 3, false, "updated", updated_title, what_changed,
       "Close", whats_new},
  };
  for (const auto& row : rows) {
    // Both files go before each row, so that the first-start row finds neither and the others hold
    // only what they write themselves.
    fs::remove(appdata::settings_path(home_.dirs()));
    fs::remove(appdata::index_db_path(home_.dirs()));
    if (row.settings_file) {
      ASSERT_EQ(home_.index_library(), 3);
      home_.write_settings([&](auto& s) {
        s.last_version = row.last_version;
        s.reindex_notice_version = row.notice_version;
        s.check_updates = false;
      });
      // Makes all three files count as extracted by older rules, which is what the rescan notice
      // reports. It has to be done before the start, which looks for such files.
      if (row.stale) run_on_index("UPDATE files SET extract_version = 2");
    }
    // A fresh object, so that a notice from the row before cannot pass for this one's. It is
    // replaced while no controller exists, since the start is given a reference to it.
    api_ = std::make_unique<ui::AppWindowApi>();
    start();
    EXPECT_EQ(api_->notice_visible(), !row.kind.isEmpty()) << row.name;
    EXPECT_EQ(api_->notice_kind(), row.kind) << row.name;
    EXPECT_EQ(api_->notice_title(), row.title) << row.name;
    EXPECT_EQ(api_->notice_body(), row.body) << row.name;
    EXPECT_EQ(api_->notice_close_label(), row.close) << row.name;
    EXPECT_EQ(api_->notice_link_label(), row.link) << row.name;
    // The running version is stored in each case, also over a newer one, so the update notice does
    // not return at the next start.
    EXPECT_EQ(file_settings().last_version, "0.5.1") << row.name << ": stored";
    EXPECT_TRUE(api_->settings_loaded()) << row.name;
    // Without a settings file the user is taken through the first run: nothing is indexed yet, and
    // the Documents folder made above is offered already ticked.
    if (!row.settings_file) {
      EXPECT_TRUE(api_->onboarding_visible());
      EXPECT_EQ(api_->indexed_count_text(), "0 PDFs indexed");
      ASSERT_GE(api_->candidate_folder_rows()->count(), 1);
      const auto& first = api_->candidate_folder_rows()->rows().front();
      EXPECT_EQ(first.label, "Documents");
      EXPECT_TRUE(first.checked);
    } else {
      EXPECT_FALSE(api_->onboarding_visible()) << row.name;
      EXPECT_EQ(api_->indexed_count_text(), "3 PDFs indexed") << row.name;
    }
    controller_.reset();
  }
  EXPECT_TRUE(host.server.requests().empty()) << "no automatic check on a first start or when off";
}

TEST_F(ControllerStart, AutomaticUpdateCheckRunsOnlyAfterTheFirstRun) {
  marl_testing::UpdateHost host(home_, R"({"version":"0.5.1","files":{}})");
  for (bool first_run_done : {false, true}) {
    home_.write_settings([&](auto& s) { s.first_run_completed = first_run_done; });
    api_ = std::make_unique<ui::AppWindowApi>();
    start();
    // Only the second pass has an answer to wait for. The first one just handles the pending
    // events, which gives a wrongly scheduled check the chance to reach the server.
    if (first_run_done) {
      EXPECT_TRUE(run_until([&] { return api_->update_status_text() == "You are up to date."; }));
    }
    marl_testing::drain_events();
    controller_.reset();
  }
  // One request for two starts: the one before the first run was completed sent none.
  EXPECT_EQ(host.server.requests().size(), 1u);
}

TEST_F(ControllerStart, WindowTakesTheStoredSettingsAndTheIndex) {
  // One file and not three, so that the count below also covers the singular "1 PDF".
  ASSERT_EQ(home_.index_library({marl_testing::three_pdf_library()[1]}), 1);
  home_.write_settings([](auto& s) {
    s.match_filename = true;
    s.case_sensitive = true;
    s.max_results = 1000;
    s.preview_visible = false;
    s.theme = appdata::Theme::Light;
    s.show_mascot = false;
    s.search_profile = appdata::SearchProfile::Articles;
    s.keep_in_tray = false;
    s.exclude_roots = {"/home/u/Skip"};
    s.check_updates = false;
  });
  appdata::SearchHistory history;
  history.patterns = {"voltage", "ripple"};
  ASSERT_TRUE(appdata::save_search_history(home_.dirs(), history));
  start();
  EXPECT_TRUE(api_->match_file_names());
  EXPECT_TRUE(api_->case_sensitive());
  EXPECT_EQ(api_->max_results(), 1000);
  EXPECT_FALSE(api_->preview_visible());
  // The window works with numbers where the settings have enumerations: Light arrives as 1, and so
  // does the Articles profile below.
  EXPECT_EQ(api_->theme_choice(), 1);
  EXPECT_FALSE(api_->dark_mode()) << "Light, whatever the desktop prefers";
  EXPECT_FALSE(api_->show_mascot());
  EXPECT_EQ(api_->search_profile(), 1);
  EXPECT_FALSE(api_->keep_in_tray());
  EXPECT_TRUE(api_->semantic_search_available());
  EXPECT_EQ(api_->app_version(), "0.5.1");
  EXPECT_EQ(api_->quick_lookup_modifier(), "Ctrl");
  // The stored order is kept, with the first pattern of the history file on top.
  EXPECT_EQ(api_->recent_searches()->rows(), (std::vector<QString>{"voltage", "ripple"}));
  EXPECT_EQ(api_->indexed_folder_rows()->rows(),
            std::vector<QString>{QString::fromStdString(home_.library().string())});
  EXPECT_EQ(api_->skipped_folder_rows()->rows(), std::vector<QString>{"/home/u/Skip"});
  EXPECT_EQ(api_->indexed_file_count(), 1);
  EXPECT_EQ(api_->indexed_count_text(), "1 PDF indexed");
  EXPECT_TRUE(api_->update_needs_download()) << "the test program has no models folder beside it";
}

// The UI thread does no database work at start: the index and its read-only
// connections open on another thread, and the window still shows the
// index's counts once the start returns.
TEST_F(ControllerStart, TheIndexOpensOffTheUiThreadAndTheWindowStartsFilled) {
  ASSERT_EQ(home_.index_library({marl_testing::three_pdf_library()[1]}), 1);
  home_.write_settings([](auto& s) { s.check_updates = false; });
  // The hook runs on a thread of the controller while the test's own thread reads the list later,
  // so both sides take this lock.
  std::mutex mutex;
  std::vector<std::thread::id> openers;
  ControllerOptions options;
  // Notes the calling thread and then opens the index as usual, so the start itself is not changed
  // by being watched.
  options.open_reader = [&](const fs::path& path) -> db::DbResult<db::Connection> {
    std::lock_guard lock(mutex);
    openers.push_back(std::this_thread::get_id());
    return db::open_index_db_read_only(path);
  };
  start(std::move(options));
  EXPECT_EQ(api_->indexed_file_count(), 1);
  EXPECT_EQ(api_->indexed_count_text(), "1 PDF indexed");
  std::lock_guard lock(mutex);
  // The exact count matters: with an empty list the loop below would pass without having checked a
  // thread.
  ASSERT_EQ(openers.size(), 3u) << "searches, lookups and the chunk vectors";
  for (const auto& id : openers) EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(ControllerStart, ModelReadinessLooksAtFilesOnlyWithSearchByMeaningOn) {
  ASSERT_EQ(home_.index_library(), 3);
  const auto profile = marl_core::embed::EmbeddingProfile::English;
  const fs::path models = appdata::models_dir(home_.dirs());
  // One byte per file is enough, because readiness at start goes by the files being there and does
  // not load them.
  for (const auto& file : marl_core::embed::embedder_files(profile))
    marl_testing::write_file_bytes(
        marl_core::embed::model_dir_for_profile(profile, models) / file.file_name, "x");
  {
    auto opened = db::open_index_db(appdata::index_db_path(home_.dirs()));
    ASSERT_TRUE(opened);
    auto pages = db::list_pages_to_embed(opened->connection, 0, 1);
    ASSERT_TRUE(pages && !pages->empty());
    // One page with an empty list of vectors is stored under the model's id, which gives the index
    // an entry for this model without running it.
    const db::PageChunkVectors one{pages->front().rowid, {}};
    ASSERT_TRUE(db::store_page_embeddings(opened->connection, marl_core::embed::model_id(profile),
                                          {&one, 1}));
  }
  // Files and index stay the same in both passes and only the setting changes, so a model that is
  // complete on disk must still be reported as not ready when the search is off.
  for (bool on : {true, false}) {
    home_.write_settings([&](auto& s) { s.semantic_enabled = on; });
    api_ = std::make_unique<ui::AppWindowApi>();
    start();
    EXPECT_EQ(api_->semantic_model_ready(), on);
    controller_.reset();
  }
}

TEST(QuickLookupCommand, QuotesAnyPathSoThatTheShellStartsTheProgram) {
  // Without a known path the command relies on the shell finding the program by its bare name.
  EXPECT_EQ(quick_lookup_command_for(std::nullopt), "marlpdf --query-clipboard");
  EXPECT_EQ(quick_lookup_command_for(fs::path("/opt/MarlPdf/marlpdf")),
            "\"/opt/MarlPdf/marlpdf\" --query-clipboard");
  marl_testing::TempDir tmp;
  // Holds the four characters that keep a special meaning inside double quotes: the quote itself,
  // the backslash, the backtick and the dollar sign. Left unescaped, `d` would be run as a command
  // and $HOME replaced by its value.
  const fs::path odd = tmp / "a \"b\" \\c `d` $HOME";
  fs::create_directories(odd);
  const fs::path program = marl_testing::write_stub_program(odd, "marlpdf");
  const std::string command = quick_lookup_command_for(program);
  // A quote copied as it is would end the quoted part early, so the bare sequence must not appear
  // in the command.
  EXPECT_EQ(command.find("\"b\""), std::string::npos) << command;
  pid_t pid = 0;
  // A real shell reads the command, so the test rests on how it parses the quoting and not on a
  // particular spelling of the escapes. The casts are needed because the argument array takes
  // non-const pointers.
  std::vector<char*> argv = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"),
                             const_cast<char*>(command.c_str()), nullptr};
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A wrongly quoted path names no program, and the shell then ends with a status other than 0.
  EXPECT_EQ(WEXITSTATUS(status), 0) << command;
  // The stub writes down what it was called with: the option must arrive as a single argument,
  // with no piece of the path split off before it.
  EXPECT_EQ(marl_testing::recorded_argv(program),
            std::optional(std::vector<std::string>{"--query-clipboard"}));
}

}  // namespace
}  // namespace marlpdf::controller
