// The settings page's handlers on a started controller with a real index,
// the real workers and a temporary home: what each stores (settings.json
// compared byte for byte), what it writes back to the window, which search
// triggers and rescan requests it gives, and the folder lists.

#include "controller/indexing/index_counts.h"
#include "controller/settings/settings_handlers.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <fstream>
#include <functional>

#include "appdata/desktop_integration.h"
#include "appdata/settings.h"
#include "controller/core/window_callbacks.h"
#include "controller/library/pins.h"
#include "controller/settings/folders.h"
#include "controller/settings/settings_apply.h"
#include "controller/settings/settings_page_handlers.h"
#include "indexer/indexer.h"
#include "paths/path_key.h"
#include "query/files.h"
#include "testing/controller_fixture.h"
#include "testing/controller_tasks.h"
#include "testing/log_capture.h"
#include "testing/qt/run_until.h"
#include "testing/qt/signal_recorder.h"
#include "testing/read_only_file.h"
#include "testing/scoped_env.h"
#include "testing/stub_program.h"
#include "testing/temp_dir.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {
namespace {

namespace fs = std::filesystem;
namespace appdata = marl_core::appdata;
namespace idx = marl_core::indexer;
using marl_testing::ScriptedPicker;
using marl_testing::settle_pool;

// The expected rows of a folder list. They come from folder_rows itself, so a comparison with them
// checks which folders are listed and in what order, not how a path is turned into text.
std::vector<QString> texts(const std::vector<fs::path>& folders) { return folder_rows(folders); }

// Each test writes its settings into the temporary home through start_with, then calls handlers
// directly or through window signals. Tests that count triggers, rescan requests or the
// roots-changed flag call the handlers with observed(); the others use the controller's own
// handle.
class SettingsHandlers : public marl_testing::ControllerFixture {
 protected:
  // The file is written before start(), so the controller comes up with these settings. The edit
  // runs after check_updates is cleared, so a test can still turn the update check on.
  Controller& start_with(const std::function<void(appdata::AppSettings&)>& edit = {}) {
    home_.write_settings([&](appdata::AppSettings& s) {
      s.check_updates = false;
      if (edit) edit(s);
    });
    return start();
  }
  // Needs a started controller: call start_with first.
  const ControllerHandle& h() { return controller_->handle; }

  // A handle copy whose search triggers, roots-changed flag and rescan
  // requests stay with the test: its indexer shares the controller's
  // settings and index but never runs, so nothing takes a request first.
  ControllerHandle observed() {
    // What is not replaced below stays shared with the controller. A handler called with the copy
    // therefore still changes the settings that h() reads and the search state that generation()
    // reads.
    ControllerHandle copy = h();
    copy.indexer =
        std::make_shared<idx::Indexer>(h().index_db, h().workers, idx::EventSender(), h().settings,
                                       h().indexer->models_dir, idx::IndexerOptions{});
    copy.roots_changed = std::make_shared<std::atomic<bool>>(false);
    copy.search_trigger = std::make_shared<TriggerChannel>();
    return copy;
  }
  // Takes out the waiting triggers, so those of one table row are not counted again in the next.
  static std::vector<std::uint8_t> drain(TriggerChannel& triggers) {
    return marl_testing::drain_triggers(triggers);
  }
  // Read through h(), yet it also sees the raises made through observed(), because both handles
  // share one search state.
  std::uint64_t generation() {
    return h().search->with([](SearchState& s) { return s.generation; });
  }
  fs::path settings_file() { return appdata::settings_path(home_.dirs()); }
  // settings.json as save_settings writes `expected`.
  void expect_file_holds(const appdata::AppSettings& expected, const std::string& name) {
    // ASSERT leaves only this helper when the conversion fails; the calling test goes on with its
    // next row.
    const auto json = appdata::settings_to_json(expected);
    ASSERT_TRUE(json.has_value());
    // Comparing the whole file also catches a handler that changed a second setting besides its
    // own.
    EXPECT_EQ(marl_testing::read_file_bytes(settings_file()), *json) << name;
  }
};

// ---- The eleven toggle handlers -------------------------------------------

TEST_F(SettingsHandlers, EachChangeIsStoredWholeAndShownAsStored) {
  // The update check is off from here on, which is why its row below turns it on.
  start_with();
  const ControllerHandle o = observed();
  ui::AppWindowApi& w = *api_;
  using S = appdata::AppSettings;
  // One handler call and all it may do. `expect` makes the same change on the test's own copy of
  // the settings, and an empty `triggers` means that no search may be restarted.
  struct Row {
    const char* name;
    std::function<void()> fire;
    std::function<void(S&)> expect;
    std::function<bool()> window_shows;  // the window after the handler
    std::vector<std::uint8_t> triggers;
  };
  // The rows run in order and build on each other, since `expected` is carried along. Counts below
  // one are stored as one: max(0, 1) and max(-5, 1) both give 1. The last count, 1000, and the
  // last profile, Datasheets, are what the checks after the loop look for.
  const Row rows[] = {
      {"ocr off",
       [&] { on_toggle_ocr(o, w, false); },
       [](S& s) { s.ocr_enabled = false; },
       [&] { return !w.ocr_enabled(); },
       {}},
      {"ocr on",
       [&] { on_toggle_ocr(o, w, true); },
       [](S& s) { s.ocr_enabled = true; },
       [&] { return w.ocr_enabled(); },
       {}},
      {"mascot off",
       [&] { on_toggle_mascot(o, w, false); },
       [](S& s) { s.show_mascot = false; },
       [&] { return !w.show_mascot(); },
       {}},
      {"preview off",
       [&] { on_toggle_page_preview(o, w, false); },
       [](S& s) { s.preview_visible = false; },
       [&] { return !w.preview_visible(); },
       {}},
      // The page wrote these properties itself; the handler leaves them.
      {"tips off",
       [&] { on_toggle_tips(o, false); },
       [](S& s) { s.show_tips = false; },
       [&] { return w.show_tips(); },
       {}},
      {"tray off",
       [&] { on_toggle_keep_in_tray(o, false); },
       [](S& s) { s.keep_in_tray = false; },
       [&] { return w.keep_in_tray(); },
       {}},
      {"update check on",
       [&] { on_toggle_check_updates(o, true); },
       [](S& s) { s.check_updates = true; },
       [&] { return !w.check_updates(); },
       {}},
      {"meaning on, no profile decided",
       [&] { on_toggle_search_by_meaning(o, w, true); },
       [](S& s) { s.semantic_enabled = true; },
       [&] { return w.semantic_enabled() && !w.semantic_model_ready(); },
       {kTriggerOptions}},
      {"meaning off",
       [&] { on_toggle_search_by_meaning(o, w, false); },
       [](S& s) { s.semantic_enabled = false; },
       [&] { return !w.semantic_enabled() && !w.semantic_model_ready(); },
       {kTriggerOptions}},
      {"results 0",
       [&] { on_set_results_per_search(o, 0); },
       [](S& s) { s.max_results = 1; },
       [&] { return true; },
       {kTriggerOptions}},
      {"results -5",
       [&] { on_set_results_per_search(o, -5); },
       [](S& s) { s.max_results = 1; },
       [&] { return true; },
       {kTriggerOptions}},
      {"results 1000",
       [&] { on_set_results_per_search(o, 1000); },
       [](S& s) { s.max_results = 1000; },
       [&] { return true; },
       {kTriggerOptions}},
      {"results 1000 again",
       [&] { on_set_results_per_search(o, 1000); },
       [](S& s) { s.max_results = 1000; },
       [&] { return true; },
       {kTriggerOptions}},
      {"profile 1",
       [&] { on_set_search_profile(o, 1); },
       [](S& s) { s.search_profile = appdata::SearchProfile::Articles; },
       [&] { return true; },
       {kTriggerOptions}},
      {"profile 2",
       [&] { on_set_search_profile(o, 2); },
       [](S& s) { s.search_profile = appdata::SearchProfile::Datasheets; },
       [&] { return true; },
       {kTriggerOptions}},
  };
  // These three are set to the opposite of what their rows store. A handler that wrote the
  // property itself would turn it round and fail window_shows: tips are stored as false while the
  // window must still say true.
  w.write_show_tips(true);
  w.write_keep_in_tray(true);
  w.write_check_updates(false);
  // Taken after the start, so it holds the settings really in effect, including those the test did
  // not choose.
  S expected = read_current_settings(h());
  for (const auto& row : rows) {
    // Every change writes the file, also a value that is stored already.
    fs::remove(settings_file());
    // Read for each row anew, because earlier rows have raised it already.
    const std::uint64_t before = generation();
    row.fire();
    // Applied after the handler, on top of the changes of all earlier rows, so a handler that
    // dropped an older change fails here too.
    row.expect(expected);
    expect_file_holds(expected, row.name);
    EXPECT_EQ(read_current_settings(h()), expected) << row.name << ": the indexer has it";
    EXPECT_TRUE(row.window_shows()) << row.name;
    EXPECT_EQ(drain(*o.search_trigger), row.triggers) << row.name;
    // Both sides are booleans: the generation must rise exactly when the row expects a trigger.
    // How far it rises is left open.
    EXPECT_EQ(generation() > before, !row.triggers.empty()) << row.name;
  }
  // The limit and the profile live in two places, the settings and the search state. The loop
  // compared the settings; this checks that the running search got the same values.
  EXPECT_EQ(h().search->with([](SearchState& s) { return s.limit; }), 1000u);
  EXPECT_EQ(h().search->with([](SearchState& s) { return s.search_profile; }),
            appdata::SearchProfile::Datasheets);
}

// The lower bound must hold in the search state as well as in the stored settings.
TEST_F(SettingsHandlers, ResultsBelowOneSearchForOne) {
  start_with();
  const ControllerHandle o = observed();
  for (int count : {0, -5}) {
    // Puts another value in first. Without it the turn for -5 would find the 1 left by the turn
    // for 0 and pass even if the handler did nothing.
    on_set_results_per_search(o, 500);
    on_set_results_per_search(o, count);
    EXPECT_EQ(h().search->with([](SearchState& s) { return s.limit; }), 1u) << count;
    EXPECT_EQ(read_current_settings(h()).max_results, 1u) << count;
  }
}

// Starts from Dark, so the first row, an index outside the known ones, has to change the stored
// theme to System to pass.
TEST_F(SettingsHandlers, ThemeChoices) {
  start_with([](auto& s) { s.theme = appdata::Theme::Dark; });
  const ControllerHandle o = observed();
  // The answer is kept for the process. Asking before the first handler runs means that the System
  // rows have a known look to show as soon as the handler returns.
  const bool system_dark = appdata::detect_dark_app_theme();
  struct Row {
    const char* name;
    std::function<void()> fire;
    appdata::Theme stored;
    bool dark;
  };
  // The order matters: the cycle rows start from the Dark that "index 2" has stored, and the last
  // one ends on Dark again.
  const Row rows[] = {
      {"index 3", [&] { on_set_theme(o, *api_, 3); }, appdata::Theme::System, system_dark},
      {"index -1", [&] { on_set_theme(o, *api_, -1); }, appdata::Theme::System, system_dark},
      {"index 1", [&] { on_set_theme(o, *api_, 1); }, appdata::Theme::Light, false},
      {"index 2", [&] { on_set_theme(o, *api_, 2); }, appdata::Theme::Dark, true},
      // From Dark the header's button goes round: System, Light, Dark.
      {"cycle 1", [&] { on_cycle_theme(o, *api_); }, appdata::Theme::System, system_dark},
      {"cycle 2", [&] { on_cycle_theme(o, *api_); }, appdata::Theme::Light, false},
      {"cycle 3", [&] { on_cycle_theme(o, *api_); }, appdata::Theme::Dark, true},
  };
  for (const auto& row : rows) {
    row.fire();
    // Read back from the file, which is on disk by the time the handler returns.
    EXPECT_EQ(appdata::load_settings(home_.dirs()).theme, row.stored) << row.name;
    // The window's choice is compared with the number of the enum value, so reordering the themes
    // in the enum would also change which choice the page marks.
    EXPECT_EQ(api_->theme_choice(), static_cast<int>(row.stored)) << row.name;
    EXPECT_EQ(api_->dark_mode(), row.dark) << row.name;
    // The theme has no effect on results, so no search may be restarted.
    EXPECT_TRUE(drain(*o.search_trigger).empty()) << row.name;
  }
  // The header's button moves on from what is stored, whatever is shown.
  api_->write_theme_choice(0);
  // Dark is stored and 0, System, is shown. The successor of Dark is System; a step taken from the
  // shown value would give Light.
  on_cycle_theme(o, *api_);
  EXPECT_EQ(api_->theme_choice(), static_cast<int>(appdata::Theme::System));
}

// Choosing System asks the desktop on a pool thread: with a portal that
// does not answer, the handler returns at once and the window keeps its look
// until the answer comes.
TEST_F(SettingsHandlers, SystemThemeIsAskedOffTheUiThread) {
  // The answer is kept for the process: one that an earlier test in this
  // process had would be shown at once, without asking.
  appdata::forget_dark_app_theme();
  marl_testing::TempDir bin;
  const fs::path release = bin.path() / "release";
  // The stub waits until the file `release` exists and then fails, so the test decides how long
  // the portal stays silent.
  const fs::path gdbus = marl_testing::write_waiting_stub_program(bin.path(), "gdbus", release, 1);
  // This one answers at once and is the second source, used when the portal gives no answer.
  marl_testing::write_stub_program(bin.path(), "gsettings", 0, "'prefer-light'\n");
  marl_testing::ScopedEnv env;
  // The stubs' folder goes in front, so they are found before the real programs, while everything
  // else on the old path can still be found. It has to be set before anything asks for the theme.
  env.set("PATH", bin.path().string() + ":" + std::getenv("PATH"));
  // Dark is the opposite of the light answer to come, so the arrival of the answer can be seen on
  // dark_mode.
  start_with([](auto& s) { s.theme = appdata::Theme::Dark; });
  ASSERT_TRUE(api_->dark_mode());

  on_set_theme(h(), *api_, 0);
  // The choice and the file change at once; only the look has to wait for the desktop.
  EXPECT_EQ(api_->theme_choice(), static_cast<int>(appdata::Theme::System));
  EXPECT_EQ(appdata::load_settings(home_.dirs()).theme, appdata::Theme::System);
  EXPECT_TRUE(api_->dark_mode()) << "the old look while the desktop is asked";
  // Shows that the question was really put. The stub is still waiting at this point, so the checks
  // above ran with the answer outstanding.
  ASSERT_TRUE(marl_testing::wait_for_recorded_argv(gdbus)) << "the portal is asked";

  // The portal gives up; gsettings says light.
  std::ofstream(release).put('\n');
  // run_until keeps the event loop going, which the answer needs to get from the pool thread to
  // the window.
  EXPECT_TRUE(marl_testing::run_until([&] { return !api_->dark_mode(); }));

  // Known now: System again shows it at once.
  on_set_theme(h(), *api_, 2);
  EXPECT_TRUE(api_->dark_mode());
  on_set_theme(h(), *api_, 0);
  // Checked without run_until, because a known answer must be shown before the handler returns.
  EXPECT_FALSE(api_->dark_mode());
}

// A failed save must neither damage the old file nor undo the change in memory.
TEST_F(SettingsHandlers, AnUnwritableFileLeavesTheOldFileAndEveryChangeInEffect) {
  start_with([](auto& s) { s.show_mascot = true; });
  // The state of the file before any change, for the byte comparison at the end.
  const std::string old_bytes = marl_testing::read_file_bytes(settings_file());
  marl_testing::LogCapture log("marlpdf::controller");
  {
    // Lives in its own block, so the lock is gone before the file is compared and loaded.
    marl_testing::ReadOnlyFile locked(settings_file());
    ASSERT_TRUE(locked.ok());
    // Four changes of different kinds: two that are mirrored on the window, one that goes through
    // the search state and one that is only stored.
    on_toggle_mascot(h(), *api_, false);
    on_set_theme(h(), *api_, 2);
    on_set_results_per_search(h(), 250);
    on_toggle_keep_in_tray(h(), false);
    EXPECT_FALSE(api_->show_mascot());
    EXPECT_TRUE(api_->dark_mode());
    EXPECT_EQ(read_current_settings(h()).max_results, 250u);
    EXPECT_FALSE(read_current_settings(h()).keep_in_tray);
    // One warning for each of the four changes: every apply tries to write again, however many
    // writes have failed before.
    EXPECT_EQ(log.count("warning failed to save settings: "), 4);
  }
  EXPECT_EQ(marl_testing::read_file_bytes(settings_file()), old_bytes);
  // A save that fails must not leave a temporary file next to settings.json.
  for (const auto& entry : fs::directory_iterator(settings_file().parent_path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".tmp")) << entry.path();
  // What a restart reads.
  const auto reloaded = appdata::load_settings(home_.dirs());
  // The changes were in effect only in memory. With no later save that succeeds, a restart goes
  // back to the values in the old file.
  EXPECT_TRUE(reloaded.show_mascot);
  EXPECT_TRUE(reloaded.keep_in_tray);
}

// Fires the window's signals instead of calling the handlers, which checks that each callback is
// connected and passes its argument on. The handlers use the controller's own handle here, so only
// the stored settings are looked at, not the triggers.
TEST_F(SettingsHandlers, EveryCallbackReachesItsHandler) {
  start_with();
  ui::AppWindowApi& w = *api_;
  using S = appdata::AppSettings;
  // `stored` looks at the one setting that the callback is for; the exact content of the file is
  // checked in EachChangeIsStoredWholeAndShownAsStored.
  struct Row {
    const char* name;
    std::function<void()> emit_callback;
    std::function<bool(const S&)> stored;
  };
  // "cycle_theme" depends on the row before it: set_theme(1) stores Light, whose successor is
  // Dark.
  const Row rows[] = {
      {"toggle_ocr", [&] { emit w.toggle_ocr(false); }, [](const S& s) { return !s.ocr_enabled; }},
      {"toggle_mascot", [&] { emit w.toggle_mascot(false); },
       [](const S& s) { return !s.show_mascot; }},
      {"toggle_page_preview", [&] { emit w.toggle_page_preview(false); },
       [](const S& s) { return !s.preview_visible; }},
      {"toggle_tips", [&] { emit w.toggle_tips(false); }, [](const S& s) { return !s.show_tips; }},
      {"toggle_keep_in_tray", [&] { emit w.toggle_keep_in_tray(false); },
       [](const S& s) { return !s.keep_in_tray; }},
      {"toggle_check_updates", [&] { emit w.toggle_check_updates(true); },
       [](const S& s) { return s.check_updates; }},
      {"toggle_search_by_meaning", [&] { emit w.toggle_search_by_meaning(false); },
       [](const S& s) { return !s.semantic_enabled; }},
      {"set_theme", [&] { emit w.set_theme(1); },
       [](const S& s) { return s.theme == appdata::Theme::Light; }},
      {"cycle_theme", [&] { emit w.cycle_theme(); },
       [](const S& s) { return s.theme == appdata::Theme::Dark; }},
      {"set_results_per_search", [&] { emit w.set_results_per_search(250); },
       [](const S& s) { return s.max_results == 250; }},
      {"set_search_profile", [&] { emit w.set_search_profile(1); },
       [](const S& s) { return s.search_profile == appdata::SearchProfile::Articles; }},
  };
  for (const auto& row : rows) {
    row.emit_callback();
    // The file can be read straight after the signal, because the handler runs within the emit and
    // returns only when the file is written.
    EXPECT_TRUE(row.stored(appdata::load_settings(home_.dirs()))) << row.name;
  }
}

// ---- The settings page's handlers -----------------------------------------

TEST_F(SettingsHandlers, OpeningFillsThePageThenShowsIt) {
  // Opening must show the stored settings whatever the window held before.
  start_with([&](auto& s) {
    s.roots = {home_.library(), home_.path() / "more"};
    s.exclude_roots = {home_.library() / "old"};
    s.ocr_enabled = false;
  });
  // The lists are emptied and the OCR switch is set against the stored false, so the checks at the
  // end pass only if opening the page writes all three.
  api_->indexed_folder_rows()->set_rows({});
  api_->skipped_folder_rows()->set_rows({});
  api_->write_ocr_enabled(true);
  struct Row {
    int count;
    const char* text;
  };
  // The word is singular for 1 alone, a negative count is shown as 0, and a large count gets no
  // thousands separator.
  for (const Row& row : {Row{1, "1 PDF indexed"}, Row{0, "0 PDFs indexed"},
                         Row{-3, "0 PDFs indexed"}, Row{1234, "1234 PDFs indexed"}}) {
    // Closed before each turn, so that opening is a change and gives its signal.
    api_->write_settings_open(false);
    api_->write_indexed_file_count(row.count);
    // Created after the writes above, so it records only what the handler causes.
    marl_testing::SignalRecorder recorder(*api_);
    on_settings_opened(h(), *api_);
    EXPECT_EQ(api_->indexed_count_text(), row.text);
    EXPECT_TRUE(api_->settings_open());
    // The open signal must be the last one. Were it sent earlier, the page would appear with old
    // content and change before the user's eyes.
    EXPECT_EQ(recorder.names().back(), "settings_open_changed") << "shown last";
  }
  EXPECT_EQ(api_->indexed_folder_rows()->rows(), texts({home_.library(), home_.path() / "more"}));
  EXPECT_EQ(api_->skipped_folder_rows()->rows(), texts({home_.library() / "old"}));
  EXPECT_FALSE(api_->ocr_enabled());
}

// Covers both removal handlers with valid and invalid rows, and the rescan that closing the page
// asks for when the folders to index have changed.
TEST_F(SettingsHandlers, StoppingRowsAndClosing) {
  // These folders are not created: removing an entry works on the list, not on the disk.
  const fs::path a = home_.path() / "a", b = home_.path() / "b", c = home_.path() / "c";
  start_with([&](auto& s) {
    s.roots = {a, b, c};
    s.exclude_roots = {a / "x", b / "y"};
  });
  const ControllerHandle o = observed();
  // `roots` and `skipped` are the complete lists after the row, not what it removed.
  // `roots_changed` is the flag before the page is closed.
  struct Row {
    const char* name;
    std::function<void()> fire;
    std::vector<fs::path> roots, skipped;
    bool roots_changed;
    bool rescan_at_close;
  };
  // Indexes count from zero and refer to the list as the earlier rows left it. Index 1 takes b out
  // of {a, b, c}; after that {a, c} has two entries, so index 2 is already past the end. Changing
  // the skipped folders leaves roots_changed alone, as only the folders to index are compared.
  const Row rows[] = {
      {"stop indexing row 2 of 3",
       [&] { on_stop_indexing_folder(o, *api_, 1); },
       {a, c},
       {a / "x", b / "y"},
       true,
       true},
      {"stop indexing -1",
       [&] { on_stop_indexing_folder(o, *api_, -1); },
       {a, c},
       {a / "x", b / "y"},
       false,
       false},
      {"stop indexing past the end",
       [&] { on_stop_indexing_folder(o, *api_, 2); },
       {a, c},
       {a / "x", b / "y"},
       false,
       false},
      {"stop skipping row 1",
       [&] { on_stop_skipping_folder(o, *api_, 0); },
       {a, c},
       {b / "y"},
       false,
       false},
      {"stop skipping past the end",
       [&] { on_stop_skipping_folder(o, *api_, 1); },
       {a, c},
       {b / "y"},
       false,
       false},
  };
  for (const auto& row : rows) {
    // Drops a request left by the row before, so the one found below belongs to this row.
    o.indexer->take_rescan_request();
    // With the file gone, the lists loaded below can only come from a save made by this row, also
    // where nothing was removed.
    fs::remove(settings_file());
    // Both lists are emptied to show which of them the handler fills again.
    api_->indexed_folder_rows()->set_rows({});
    api_->skipped_folder_rows()->set_rows({});
    row.fire();
    const auto stored = appdata::load_settings(home_.dirs());
    EXPECT_EQ(stored.roots, row.roots) << row.name << ": saved, also when nothing was removed";
    EXPECT_EQ(stored.exclude_roots, row.skipped) << row.name;
    // Holds for an index out of range too. Taking the request also clears it, so the check after
    // closing starts from none.
    EXPECT_EQ(o.indexer->take_rescan_request(), true) << row.name;
    // The list of the row is posted again; the other list is left alone.
    const bool indexing = std::string_view(row.name).starts_with("stop indexing");
    EXPECT_EQ(api_->indexed_folder_rows()->rows(),
              indexing ? texts(row.roots) : std::vector<QString>{})
        << row.name;
    EXPECT_EQ(api_->skipped_folder_rows()->rows(),
              indexing ? std::vector<QString>{} : texts(row.skipped))
        << row.name;
    // Expected false in the row after a real change, which means that closing the page has to
    // clear the flag as well as read it.
    EXPECT_EQ(o.roots_changed->load(), row.roots_changed) << row.name;

    api_->write_settings_open(true);
    on_close_settings(o);
    EXPECT_FALSE(api_->settings_open()) << row.name;
    // Closing turns the flag into a rescan request; without a change of folders it asks for none.
    EXPECT_EQ(o.indexer->take_rescan_request(), row.rescan_at_close) << row.name;
    // The first close has used up the flag, so a second one has nothing left to ask for.
    on_close_settings(o);
    EXPECT_FALSE(o.indexer->take_rescan_request()) << row.name << ": closing again";
  }
}

// A folder that settings.json names four ways (as written by hand, or by an
// older version) is one folder: the page lists it once, and stopping it
// leaves none of the four in the file. The skipped folders likewise.
TEST_F(SettingsHandlers, AFolderWrittenSeveralWaysIsOneEntry) {
  const fs::path lib = home_.library();
  const fs::path parent = lib.parent_path();
  // The plain path, one with a slash at the end, one with a "." component and one with a doubled
  // slash. For /home/lib these are /home/lib, /home/lib/, /home/./lib and /home//lib.
  const std::vector<fs::path> spellings = {lib, fs::path(lib.string() + "/"),
                                           parent / "." / lib.filename(),
                                           fs::path(parent.string() + "//" + lib.filename().string())};
  const fs::path other = home_.path() / "more";
  start_with([&](auto& s) {
    s.roots = spellings;
    s.roots.push_back(other);
    s.exclude_roots = {lib / "old", fs::path((lib / "old").string() + "/")};
  });
  on_settings_opened(h(), *api_);
  // Five entries in the settings become two rows, and the merged folder keeps the place of its
  // first spelling.
  EXPECT_EQ(api_->indexed_folder_rows()->rows(), texts({lib, other}));
  EXPECT_EQ(api_->skipped_folder_rows()->rows(), texts({lib / "old"}));
  // Row 0 of the page stands for four entries in the file. Removing just one of them would bring
  // the folder back the next time the page is filled.
  on_stop_indexing_folder(h(), *api_, 0);
  // Lets the work on the task pool end before the file and the rows are read.
  settle_pool(h());
  EXPECT_EQ(appdata::load_settings(home_.dirs()).roots, std::vector<fs::path>{other});
  EXPECT_EQ(api_->indexed_folder_rows()->rows(), texts({other}));
  on_stop_skipping_folder(h(), *api_, 0);
  settle_pool(h());
  EXPECT_TRUE(appdata::load_settings(home_.dirs()).exclude_roots.empty());
}

// Walks through the ways in which a new folder can relate to the indexed ones: equal, inside,
// around, behind a "." folder, or reached by a link.
TEST_F(SettingsHandlers, AddingAndSkippingFolders) {
  const fs::path lib = home_.library();
  const fs::path one = home_.path() / "top" / "one", two = home_.path() / "top" / "two";
  for (const auto& folder :
       {one, two, lib / ".hidden" / "inner", lib / "sub" / "deeper", lib / ".papers"})
    fs::create_directories(folder);
  // A second way to reach lib/sub from outside the library, for the row with the link.
  fs::create_directory_symlink(lib / "sub", home_.path() / "linked");
  start_with([&](auto& s) { s.roots = {lib, one, two}; });
  const ControllerHandle o = observed();
  // `roots` is the whole list after the row. `roots_changed` stays false when normalising gives
  // back the list that was there before.
  struct Row {
    const char* name;
    std::vector<fs::path> answers;  // one "Add folder" each
    std::vector<fs::path> roots;
    bool roots_changed;
    QString toast;  // empty: none
  };
  // Each row starts from the list the one before has left. Adding "top" to {lib, one, two} drops
  // one and two, which lie inside it, and gives {lib, top}. The folders below a "." folder stay
  // entries of their own although lib contains them, while the link is judged by its target,
  // lib/sub, and so is covered by lib.
  const Row rows[] = {
      {"an indexed folder again", {lib}, {lib, one, two}, false, {}},
      {"a subfolder",
       {lib / "sub"},
       {lib, one, two},
       false,
       QString::fromStdString("Already indexed as part of " + lib.string())},
      {"the parent of two", {home_.path() / "top"}, {lib, home_.path() / "top"}, true, {}},
      {"below a '.' folder",
       {lib / ".hidden" / "inner"},
       {lib, home_.path() / "top", lib / ".hidden" / "inner"},
       true,
       {}},
      {"a '.' folder itself is walked as its own root",
       {lib / ".papers"},
       {lib, home_.path() / "top", lib / ".hidden" / "inner", lib / ".papers"},
       true,
       {}},
      {"a link to a subfolder",
       {home_.path() / "linked"},
       {lib, home_.path() / "top", lib / ".hidden" / "inner", lib / ".papers"},
       false,
       QString::fromStdString("Already indexed as part of " + lib.string())},
      {"two pickers one after the other",
       {home_.path() / "p", home_.path() / "q"},
       {lib, home_.path() / "top", lib / ".hidden" / "inner", lib / ".papers",
        home_.path() / "p", home_.path() / "q"},
       true,
       {}},
  };
  for (const auto& row : rows) {
    // Flag and request are reset for each row; otherwise those of an earlier row would count for
    // this one.
    o.roots_changed->store(false);
    o.indexer->take_rescan_request();
    // The serial rises with each toast, so an unchanged number shows that no message came, even if
    // an older text is still there.
    const int toasts = api_->toast_serial();
    // Each call gets a picker of its own with a single answer. The loop does not wait for the
    // first folder to be stored before it asks for the second.
    for (const auto& folder : row.answers)
      on_add_folder(o, std::make_shared<ScriptedPicker>(std::deque{std::optional(folder)}));
    // The settings change runs on the task pool, so nothing may be checked until the pool is idle.
    settle_pool(o);
    // Pickers answered together run side by side on the pool: the order of
    // their folders is theirs.
    const auto in_order = [&](auto list) {
      // Only a row with several answers is sorted; for the others the order of the list is part of
      // the check. The list is taken by value, so sorting does not touch the expected row.
      if (row.answers.size() > 1) std::ranges::sort(list);
      return list;
    };
    EXPECT_EQ(in_order(appdata::load_settings(home_.dirs()).roots), in_order(row.roots))
        << row.name;
    EXPECT_EQ(in_order(api_->indexed_folder_rows()->rows()), in_order(texts(row.roots)))
        << row.name;
    EXPECT_EQ(o.roots_changed->load(), row.roots_changed) << row.name;
    EXPECT_TRUE(o.indexer->take_rescan_request()) << row.name << ": always a rescan";
    if (row.toast.isEmpty()) {
      EXPECT_EQ(api_->toast_serial(), toasts) << row.name;
    } else {
      EXPECT_EQ(api_->toast_text(), row.toast) << row.name;
    }
  }

  // Skipping: once per folder, also when picked through a link; a subfolder
  // of a skipped folder is its own.
  const fs::path old = lib / "old";
  fs::create_directories(old);
  fs::create_directory_symlink(old, home_.path() / "linked-old");
  // Four answers give two entries: the repeated `old` and the link to it are equal to the first,
  // while old/older is kept although `old` already covers it. The folders to skip are not merged
  // the way the folders to index are.
  for (const auto& folder : {old, old, old / "older", home_.path() / "linked-old"})
    on_skip_folder(o, std::make_shared<ScriptedPicker>(std::deque{std::optional(folder)}));
  settle_pool(o);
  // The three pickers run side by side on the pool: the order of the list is
  // theirs, its contents are not.
  auto stored = appdata::load_settings(home_.dirs()).exclude_roots;
  std::ranges::sort(stored);
  EXPECT_EQ(stored, (std::vector<fs::path>{old, old / "older"}));
  auto shown = api_->skipped_folder_rows()->rows();
  std::ranges::sort(shown);
  // The expected list needs no sorting, as `old` is the beginning of old/older and so comes first.
  EXPECT_EQ(shown, texts({old, old / "older"}));
}

TEST_F(SettingsHandlers, RescanAndRetryDownload) {
  start_with();
  const ControllerHandle o = observed();
  // Clears a request that may be waiting already, so the next check sees only the one from
  // on_rescan_now.
  o.indexer->take_rescan_request();
  on_rescan_now(o);
  EXPECT_TRUE(o.indexer->take_rescan_request());

  // Retrying a model download wakes the indexer for its embedding pass
  // only: no full rescan.
  while (o.indexer->wait_for_wake(std::chrono::milliseconds(0))) {
  }
  // Switched off first, so that the handler has to switch it on.
  o.indexer->set_embeddings_wanted(false);
  on_retry_model_download(o);
  EXPECT_TRUE(o.indexer->wake_pending());
  EXPECT_TRUE(o.indexer->embeddings_wanted());
  EXPECT_FALSE(o.indexer->take_rescan_request());
}

TEST_F(SettingsHandlers, CopyingTheQuickLookupCommand) {
  start_with();
  // The quotes around the path with a space are part of the command and must reach the clipboard
  // unchanged.
  const QString command = QStringLiteral("\"/opt/Marl PDF/marlpdf\" --query-clipboard");
  api_->write_quick_lookup_command(command);
  const int toasts = api_->toast_serial();
  for (int press = 1; press <= 2; ++press) {
    on_copy_quick_lookup_command(h(), *api_);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), command);
    EXPECT_EQ(api_->toast_text(), "Command copied");
    // The text is the same on both presses, so only the serial can show that the second one gave a
    // toast again.
    EXPECT_EQ(api_->toast_serial(), toasts + press) << "shown on every press";
  }
}

// "Delete index" may empty the index and the search, but must leave the PDFs, the settings and the
// open page as they are.
TEST_F(SettingsHandlers, DeletingTheIndexKeepsEverythingButTheIndex) {
  home_.index_library();
  start_with();
  // Without files in the index the deletion would have nothing to show.
  ASSERT_TRUE(marl_testing::run_until([&] { return api_->indexed_file_count() > 0; }));
  std::vector<std::pair<fs::path, std::string>> kept;
  for (const auto& entry : fs::recursive_directory_iterator(home_.library()))
    if (entry.is_regular_file())
      kept.emplace_back(entry.path(), marl_testing::read_file_bytes(entry.path()));
  // Read after the start, so a write made while starting up does not count as a change by the
  // deletion.
  kept.emplace_back(settings_file(), marl_testing::read_file_bytes(settings_file()));

  // A query in the search state and a window that says so, to give the handler something to clear.
  h().search->with([](SearchState& s) { s.query = "relay"; });
  api_->write_query_blank(false);
  api_->write_settings_open(true);
  on_delete_index(h());
  // Checked without running the event loop: the search is cleared before the handler returns,
  // while the index itself is emptied later and reported by the toast.
  EXPECT_TRUE(api_->query_blank()) << "the search clears at once";
  EXPECT_TRUE(h().search->with([](SearchState& s) { return s.query.empty(); }));
  ASSERT_TRUE(marl_testing::run_until([&] { return api_->toast_text() == "Index cleared"; }));
  EXPECT_EQ(api_->indexed_count_text(), "0 PDFs indexed");
  EXPECT_TRUE(api_->settings_open());
  // Compares contents, so a file that was rewritten fails as well as one that is missing.
  for (const auto& [file, bytes] : kept)
    EXPECT_EQ(marl_testing::read_file_bytes(file), bytes) << file;
  // The rescan the reset asked for fills the index again.
  EXPECT_TRUE(marl_testing::run_until([&] { return api_->indexed_file_count() > 0; }));
}


// The fault as it was: a pin kept the file id of the index it was made
// against, so after "Delete index" it named (and opened, and marked as shown)
// whichever file the new index gave that id to.
TEST_F(SettingsHandlers, AfterDeletingTheIndexAPinFindsItsOwnFileAgain) {
  // The pinned file is alone in the index, so it has the first id; the file
  // that the rescan reads first (a Documents folder comes first, and the
  // file is newer) takes that id in the new index.
  const fs::path first = home_.path() / "Documents";
  // Empty for now, so it is an indexed folder from the start but adds no file until other.pdf is
  // written.
  fs::create_directories(first);
  marl_testing::LibraryPdf pinned_pdf{"pinned.pdf", {}};
  pinned_pdf.doc.pages = {marl_testing::text_page({"Gearbox oil change"}),
                          marl_testing::text_page({"Gearbox torque table"})};
  // Exactly one file is indexed before the start, which ties the first id to pinned.pdf.
  ASSERT_EQ(home_.index_library({pinned_pdf}), 1);
  const fs::path pinned = home_.library() / "pinned.pdf";
  // The order of the folders matters: Documents stands before the library, so that its file is
  // read first in the rescan.
  start_with([&](appdata::AppSettings& s) { s.roots = {first, home_.library()}; });
  // Looks a file up by its path key and gives its id in the index as it is now. A failed lookup
  // and a file that is not there both give -1, so callers test for a value above 0.
  const auto id_of = [&](const fs::path& path) -> std::int64_t {
    return h().lookup_db->with([&](marl_core::db::Connection& conn) -> std::int64_t {
      auto row = marl_core::query::lookup_file_by_key(conn, marl_core::paths::make_path_key(path).key);
      return row && *row ? (*row)->id : -1;
    });
  };
  const std::int64_t old_id = id_of(pinned);
  ASSERT_GT(old_id, 0);
  ViewerPageRequest request;
  request.path = pinned;
  request.file_name = "pinned.pdf";
  // The request carries the id together with the path. The id holds only for the present index,
  // the path also for the next one.
  request.file_id = old_id;
  request.page = 2;
  stage::pin_page(h(), *api_, request);
  ASSERT_EQ(h().pins->copy().size(), 1u);
  // The pin is saved on a pool thread, and its toast would otherwise come at
  // any time, over "Index cleared" too.
  ASSERT_TRUE(marl_testing::run_until([&] { return api_->toast_text().startsWith("Pinned"); }));

  const fs::path other = first / "other.pdf";
  // Two files are now on disk, and the new index has to hand out its ids afresh between them.
  marl_testing::write_pdf(other, {.pages = {marl_testing::text_page({"Conveyor belt spares"}),
                                            marl_testing::text_page({"Conveyor belt sizes"})}});
  on_delete_index(h());
  ASSERT_TRUE(marl_testing::run_until([&] { return api_->toast_text() == "Index cleared"; }));
  // Waits for both files, since the ids can be compared only when the rescan has stored each of
  // them. Reading a PDF takes time, hence the long limit.
  ASSERT_TRUE(marl_testing::run_until(
      [&] { return id_of(other) > 0 && id_of(pinned) > 0; }, std::chrono::seconds(60)));
  // The situation the test is about. If the old id had gone back to pinned.pdf, the checks below
  // would pass without the pin having been updated.
  ASSERT_EQ(id_of(other), old_id) << "the new index gives the pin's old id to another file";
  const std::int64_t new_id = id_of(pinned);

  // Once the rescan is done the pin has its own file's new id.
  EXPECT_TRUE(marl_testing::run_until(
      [&] {
        const auto pins = h().pins->copy();
        // The size is tested first, so pins[0] is read only when there is a pin.
        return pins.size() == 1 && pins[0].file_id == new_id;
      },
      std::chrono::seconds(60)))
      << "pin file id " << h().pins->copy()[0].file_id << ", pinned file " << new_id;
  EXPECT_EQ(h().pins->copy()[0].file_name, "pinned.pdf");

  // The pin opens its own file's page.
  stage::on_open_pinned_page(h(), *api_, 0, 0);
  // The request of the first side tells which file the pin really opened. Id and path must both
  // name pinned.pdf, and the page must still be 2 as when it was pinned.
  const auto shown = h().viewer->with([](const ViewerState& v) { return v.sides[0].open_request; });
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->file_id, new_id);
  EXPECT_EQ(shown->path, pinned);
  EXPECT_EQ(shown->page, 2);
}

}  // namespace
}  // namespace marlpdf::controller
