// The keyboard on a real X server: the desktop application runs in this
// process on the xcb platform and its keys come from xdotool, through the X
// server's keyboard map, as a user's do. A key that X names otherwise than
// a synthetic key event does (Shift+Tab arrives as ISO_Left_Tab with Shift)
// reaches the window's shortcuts here as it does on a desktop.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <string>
#include <vector>

#include "controller/controller.h"
#include "controller/core/ui_post.h"
#include "e2e/gui_run.h"
#include "testing/gui_home.h"
#include "testing/qt/run_until.h"
#include "ui/api/app_window_api.h"
#include "xvfb/xdotool.h"

namespace marlpdf::xvfb {
namespace {

using controller::Controller;
using marl_testing::run_until;

bool holds(const QQuickItem* outer, const QQuickItem* item) {
  for (; item != nullptr; item = item->parentItem()) {
    if (item == outer) return true;
  }
  return false;
}

std::string describe(const QQuickItem* item) {
  if (item == nullptr) return "nothing";
  std::string out = item->metaObject()->className();
  for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
    if (!at->objectName().isEmpty()) return out + " in " + at->objectName().toStdString();
  }
  return out;
}

// Presses `key` until the focus comes back to the first control it reached,
// each press from the X server; the controls in the order they took the
// focus. Every one of them lies inside `overlay`.
std::vector<QQuickItem*> one_round(QQuickWindow& window, QQuickItem* overlay,
                                   const std::string& key) {
  std::vector<QQuickItem*> round;
  for (int press = 1; press <= 60; ++press) {
    QQuickItem* before = window.activeFocusItem();
    EXPECT_TRUE(xdotool({"key", key}));
    const bool moved = run_until([&] { return window.activeFocusItem() != before; });
    QQuickItem* focused = window.activeFocusItem();
    EXPECT_TRUE(moved) << key << " press " << press << " left the focus on " << describe(focused);
    EXPECT_TRUE(holds(overlay, focused))
        << key << " press " << press << " took the focus out of the overlay to " << describe(focused);
    if (!moved || !holds(overlay, focused)) return round;
    if (!round.empty() && focused == round.front()) return round;
    round.push_back(focused);
  }
  ADD_FAILURE() << key << " never brings the focus round";
  return round;
}

// Tab goes round the overlay's controls, and Shift+Tab round the same
// controls the other way; neither reaches the window beneath.
void expect_rounds(QQuickWindow& window, QQuickItem* overlay) {
  ASSERT_NE(overlay, nullptr);
  ASSERT_TRUE(xdotool({"windowfocus", "--sync", std::to_string(window.winId())}));
  ASSERT_TRUE(run_until([&] { return window.isActive(); }));
  const std::vector<QQuickItem*> forward = one_round(window, overlay, "Tab");
  ASSERT_GE(forward.size(), 2u);
  const std::vector<QQuickItem*> backward = one_round(window, overlay, "shift+Tab");
  ASSERT_EQ(backward.size(), forward.size());
  for (std::size_t i = 0; i < forward.size(); ++i)
    EXPECT_EQ(backward[i], forward[forward.size() - 1 - i]) << "stop " << i << " back";
}

// The first-run card, then (once "Start indexing" has put it away) the
// settings page. One run of the application: it is made once per process.
TEST(Keyboard, TabAndShiftTabGoRoundTheOverlays) {
  marl_testing::GuiHome home;
  home.env().unset("QT_QPA_PLATFORM");
  home.env().unset("QT_QUICK_BACKEND");
  auto result = e2e::run_gui_with({"marlpdf"}, [&](Controller& c) {
    QQuickWindow& window = *c.window;
    ASSERT_TRUE(e2e::wait_until_active(window));
    ASSERT_TRUE(run_until([&] { return e2e::slot_item(window, 23) != nullptr; }))
        << "a fresh home starts on the first-run card";
    {
      SCOPED_TRACE("the first-run card");
      expect_rounds(window, e2e::slot_item(window, 23));
    }
    QQuickItem* start = e2e::child(e2e::slot_item(window, 23), "start_button");
    e2e::click_settled(window, start, QPointF(start->width() / 2, start->height() / 2));
    ASSERT_TRUE(run_until([&] { return e2e::slot_item(window, 23) == nullptr; }));
    emit c.api->settings_opened();
    ASSERT_TRUE(run_until([&] { return e2e::slot_item(window, 24) != nullptr; }));
    {
      SCOPED_TRACE("the settings page");
      expect_rounds(window, e2e::slot_item(window, 24));
    }
    controller::on_tray_quit();
  });
  ASSERT_TRUE(result) << result.error();
}

}  // namespace
}  // namespace marlpdf::xvfb
