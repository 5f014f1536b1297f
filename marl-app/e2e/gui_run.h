#pragma once

// The end-to-end harness: the real desktop application, started in the
// test's own process by run_gui on the test's home (marl_testing::GuiHome),
// driven through its window with QTest keys and mouse, and ended through one
// of its real ways out (the tray's quit handler, a close, a signal).
//
//   marl_testing::GuiHome home;
//   home.write_settings();
//   auto result = run_gui_with({"marlpdf"}, [](controller::Controller& c) {
//     ASSERT_TRUE(wait_until_shown(*c.window));
//     ...
//     controller::on_tray_quit();
//   });
//   EXPECT_TRUE(result);
//
// Each test runs in a process of its own (gtest_discover_tests does that),
// as the application object is made and ended once per run.

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/controller.h"
#include "testing/gui_home.h"

namespace marlpdf::e2e {

using Scenario = std::function<void(controller::Controller&)>;

// Runs run_gui over `args` and `scenario` on the UI thread once the event
// loop runs. The scenario should end the run; when it returns after a fatal
// test failure the harness ends it, and a run whose loop does not end a
// minute after the scenario returned is ended with a test failure, so a
// broken test never hangs. Returns run_gui's result.
std::expected<void, std::string> run_gui_with(const std::vector<std::string>& args,
                                              const Scenario& scenario);

// Waits until the window is exposed and has drawn a frame.
bool wait_until_shown(QQuickWindow& window);

// Waits until the window is shown and active: key events reach only the
// focused item of the active window.
bool wait_until_active(QQuickWindow& window);

// The item that the window's Loader named `name` shows, or null while it
// shows none (or no such loader exists).
QQuickItem* loader_item(QQuickWindow& window, const QString& name);

// Waits until the window is shown and active (key events reach the focused
// item of the active window only) and its search field has the focus.
// Returns the field, or null when any of it does not happen.
QQuickItem* wait_for_search_field(QQuickWindow& window);

// Clicks `item` at `at` (its own coordinates) once the window has drawn it
// where it stays: a busy machine may still be laying a list out. Fails the
// test when the item is null or never settles.
void click_settled(QQuickWindow& window, QQuickItem* item, QPointF at);

// The item named `name` under `host` (`host` included, depth first through
// the visual tree), for an item the test needs. When there is none, or
// `host` is null, the test fails with a message that names `name`, and the
// result is an empty item in no window (owned by the application object):
// a test that goes on reads blank values from it and fails on them instead
// of crashing. A wait for an item that comes and goes uses find_child.
QQuickItem* child(QQuickItem* host, std::string_view name);

// The item named `name` under `host` as child finds it, or null when there
// is none or `host` is null; no test failure.
QQuickItem* find_child(QQuickItem* host, std::string_view name);

// The item of the window's slot loader `n`, or null while it is empty.
QQuickItem* slot_item(QQuickWindow& window, int n);

// Row `index` of a Repeater, or null.
QQuickItem* repeated(QQuickItem* repeater, int index);

// The lines of `text` that contain `part`.
int count_lines_with(std::string_view text, std::string_view part);

// Writes settings that start quietly (no start-up notice, no update check)
// and builds the application's index of `pdfs`; the number of files indexed.
std::int64_t quiet_home_with(marl_testing::GuiHome& home,
                             const std::vector<marl_testing::LibraryPdf>& pdfs);

// True when nobody holds the instance lock in `data_folder`.
bool instance_lock_free(const std::filesystem::path& data_folder);

}  // namespace marlpdf::e2e
