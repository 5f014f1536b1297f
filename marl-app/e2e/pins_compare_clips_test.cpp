// Pins, compare mode and the clips board of the running application, end to
// end: the real window on a temporary home with three generated, indexed
// PDFs, driven with keys and the mouse. A search opens a hit, P pins it, a
// page of another file is pinned the same way, Compare shows both side by
// side, the swap button exchanges them and the right side's close button
// ends compare mode. A second start on the same home (a process of its own)
// shows both chips; a chip reopens its page, an area dragged on it is
// floated into the clips window where the area was, and the card's close
// button takes it away.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <cmath>
#include <string>
#include <string_view>

#include "appdata/user_files.h"
#include "controller/core/ui_post.h"
#include "controller/run_gui.h"
#include "controller/viewer/clips_board.h"
#include "e2e/gui_run.h"
#include "testing/app_process.h"
#include "testing/gui_home.h"
#include "testing/qt/printers.h"
#include "testing/qt/run_until.h"
#include "testing/qt/signal_recorder.h"
#include "ui/api/app_window_api.h"
#include "ui/api/clips_window_api.h"
#include "ui/api/viewer_side_view.h"
#include "update/update_types.h"

namespace marlpdf::e2e {
namespace {

using controller::Controller;
using marl_testing::GuiHome;
using marl_testing::run_until;

QPointF centre(const QQuickItem* item) { return {item->width() / 2, item->height() / 2}; }

// "coil" is on relay-guide.pdf's page only, "tubing" on pump-notes.pdf's
// second page only; valve-sheet.pdf holds neither.
std::vector<marl_testing::LibraryPdf> library() {
  using marl_testing::text_page;
  std::vector<marl_testing::LibraryPdf> pdfs(3);
  pdfs[0].name = "relay-guide.pdf";
  pdfs[0].doc.pages = {text_page({"Relay guide", "Coil voltage ratings for the K series"})};
  pdfs[1].name = "pump-notes.pdf";
  pdfs[1].doc.pages = {text_page({"Pump notes", "Introduction to the pump range"}),
                       text_page({"Peristaltic tubing sizes", "Inner diameters in millimetres"})};
  pdfs[2].name = "valve-sheet.pdf";
  pdfs[2].doc.pages = {text_page({"Valve sheet", "Solenoid valves for water"})};
  return pdfs;
}

// Whether viewer side `side` is open on `page` of `file_name` and has its
// frame on screen.
bool shows(Controller& c, int side, std::string_view file_name, int page) {
  ui::ViewerSideView& view = side == 0 ? *c.api->left_side() : *c.api->right_side();
  const bool requested = c.handle.viewer->with([&](const controller::ViewerState& v) {
    const auto& s = v.sides[side];
    return s.open_request && s.open_request->file_name == file_name &&
           s.open_request->page == page && s.shown_page &&
           controller::same_page_ref(*s.shown_page, controller::page_ref_of(*s.open_request));
  });
  return requested && view.open() && view.page() == page;
}

// Clicks into the search field (the page may have the keys) and types
// `text` over its text, letter by letter (Qt 6.4 types strings only into
// widgets).
void type_query(QQuickWindow& window, std::string_view text) {
  auto* field = window.property("search_field").value<QQuickItem*>();
  ASSERT_NE(field, nullptr);
  click_settled(window, field, {20, field->height() / 2});
  ASSERT_TRUE(run_until([&] { return field->hasActiveFocus(); }));
  QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
  for (const char letter : text) QTest::keyClick(&window, letter, {}, 20);
}

// Searches for `word`, whose only hit is `page` of `file_name`, and opens
// the hit with a click on its page row.
void open_only_hit(Controller& c, std::string_view word, const char* file_name, int page) {
  QQuickWindow& window = *c.window;
  ui::AppWindowApi& api = *c.api;
  ASSERT_NO_FATAL_FAILURE(type_query(window, word));
  ASSERT_TRUE(run_until([&] {
    const auto& cards = api.result_cards()->rows();
    return cards.size() == 1 && cards[0].title == file_name && slot_item(window, 12) != nullptr;
  })) << word;
  QQuickItem* list = slot_item(window, 12);
  ASSERT_TRUE(run_until([&] { return find_child(list, "content") != nullptr; }));
  click_settled(window, child(list, "content")->parentItem(), {200, 12});
  ASSERT_TRUE(run_until([&] { return shows(c, 0, file_name, page); })) << word;
}

// Gives side 0's page the keys with a click on its blank lower part and
// presses P: the page is pinned with the toast that says so.
void pin_with_p(QQuickWindow& window, ui::AppWindowApi& api, const char* label) {
  QQuickItem* sheet = find_child(find_child(window.contentItem(), "viewer_pane"), "page_sheet");
  ASSERT_NE(sheet, nullptr);
  click_settled(window, sheet, {sheet->width() / 2, sheet->height() * 0.9});
  const int toasts = api.toast_serial();
  QTest::keyClick(&window, Qt::Key_P);
  ASSERT_TRUE(run_until([&] { return api.toast_serial() != toasts; }));
  EXPECT_EQ(api.toast_text(), QStringLiteral("Pinned %1").arg(QString::fromLatin1(label)));
}

QStringList pin_labels(const ui::AppWindowApi& api) {
  QStringList labels;
  for (const auto& pin : api.pin_rows()->rows()) labels << pin.label;
  return labels;
}

// Set for the second start's process: the GUI runs on the home its parent
// made, never on the one of whoever runs the program.
constexpr char kSecondStart[] = "MARL_E2E_SECOND_START";

TEST(PinsCompareClips, PinCompareSwapCloseRestartFloatAndClose) {
  GuiHome home;
  home.write_settings([](auto& s) {
    s.last_version = std::string(marl_core::update::application_version);
    s.check_updates = false;
  });
  ASSERT_EQ(home.index_library(library()), 3);

  // First start: pin two pages, compare them, swap, close the right side.
  auto first = run_gui_with({"marlpdf"}, [&](Controller& c) {
    QQuickWindow& window = *c.window;
    ui::AppWindowApi& api = *c.api;
    // Wide enough for both compare sides' toolbars.
    window.resize(1600, 1000);
    ASSERT_NE(wait_for_search_field(window), nullptr);

    ASSERT_NO_FATAL_FAILURE(open_only_hit(c, "coil", "relay-guide.pdf", 1));
    ASSERT_NO_FATAL_FAILURE(pin_with_p(window, api, "relay-guide"));
    ASSERT_NO_FATAL_FAILURE(open_only_hit(c, "tubing", "pump-notes.pdf", 2));
    ASSERT_NO_FATAL_FAILURE(pin_with_p(window, api, "pump-notes"));
    ASSERT_EQ(pin_labels(api), (QStringList{"relay-guide", "pump-notes"}));

    // The strip shows a chip per pin and the panes sit below it.
    QQuickItem* strip = loader_item(window, QStringLiteral("pins_strip"));
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(run_until(
        [&] { return repeated(strip->property("chips").value<QQuickItem*>(), 1) != nullptr; }));
    EXPECT_EQ(child(window.contentItem(), "viewer_pane")->y(), 36);

    // Compare on: side 0 shows the second pin, so the right side the first.
    click_settled(window, strip->property("toggle").value<QQuickItem*>(), {30, 14});
    ASSERT_TRUE(run_until([&] { return api.compare_mode() && shows(c, 1, "relay-guide.pdf", 1); }));
    EXPECT_TRUE(shows(c, 0, "pump-notes.pdf", 2));

    // Swap: the two pages change sides.
    QQuickItem* swap = nullptr;
    ASSERT_TRUE(run_until([&] {
      swap = strip->property("swap_button").value<QQuickItem*>();
      return swap != nullptr;
    }));
    click_settled(window, swap, centre(swap));
    ASSERT_TRUE(run_until(
        [&] { return shows(c, 0, "relay-guide.pdf", 1) && shows(c, 1, "pump-notes.pdf", 2); }));

    // The right side's "Close this side": compare mode ends, the left page
    // stays.
    QQuickItem* right = loader_item(window, QStringLiteral("compare_side"));
    ASSERT_NE(right, nullptr);
    QQuickItem* close = nullptr;
    ASSERT_TRUE(run_until([&] {
      close = find_child(right, "close_button");
      return close != nullptr && close->isVisible();
    }));
    const QPointF close_at = close->mapToItem(right, centre(close));
    ASSERT_TRUE(close_at.x() > 0 && close_at.x() < right->width()) << "the button is in its pane";
    click_settled(window, close, centre(close));
    ASSERT_TRUE(run_until([&] { return !api.compare_mode(); }));
    EXPECT_EQ(loader_item(window, QStringLiteral("compare_side")), nullptr);
    EXPECT_TRUE(shows(c, 0, "relay-guide.pdf", 1));
    EXPECT_FALSE(api.right_side()->open());

    // Both pins are on disk before the window goes.
    ASSERT_TRUE(
        run_until([&] { return marl_core::appdata::load_pins(home.dirs()).pins.size() == 2; }));
    controller::on_tray_quit();
  });
  ASSERT_TRUE(first) << first.error();

  // The second start, in a process of its own on the same home (this
  // process's environment names it).
  auto restart = marl_testing::AppProcess::start(
      {"/proc/self/exe", "--gtest_also_run_disabled_tests",
       "--gtest_filter=PinsCompareClips.DISABLED_SecondStartOnTheSameHome"},
      {std::string(kSecondStart) + "=1"});
  EXPECT_EQ(restart.wait(), 0) << restart.out() << restart.err();
  EXPECT_NE(restart.out().find("[  PASSED  ] 1 test"), std::string::npos) << restart.out();
}

// The second start of the test above: the chips are back; a chip reopens its
// page, an area of it floats into the clips window and the card's close
// button takes it away. Run by that test only, as the home is its own; a
// process of its own, since the application object is made once per
// process (Qt keeps its per-thread animation timers across application
// objects).
TEST(PinsCompareClips, DISABLED_SecondStartOnTheSameHome) {
  if (qEnvironmentVariableIsEmpty(kSecondStart)) GTEST_SKIP() << "started by the test above only";
  auto second = run_gui_with({"marlpdf"}, [&](Controller& c) {
    QQuickWindow& window = *c.window;
    ui::AppWindowApi& api = *c.api;
    window.resize(1600, 1000);
    ASSERT_NE(wait_for_search_field(window), nullptr);
    EXPECT_EQ(pin_labels(api), (QStringList{"relay-guide", "pump-notes"}));
    QQuickItem* strip = loader_item(window, QStringLiteral("pins_strip"));
    ASSERT_NE(strip, nullptr);
    auto* chips = strip->property("chips").value<QQuickItem*>();
    ASSERT_TRUE(run_until([&] { return repeated(chips, 1) != nullptr; }));
    EXPECT_EQ(chips->property("count").toInt(), 2);

    // The first chip opens its page on the left.
    QQuickItem* chip = repeated(chips, 0);
    click_settled(window, chip, {20, chip->height() / 2});
    ASSERT_TRUE(run_until([&] { return shows(c, 0, "relay-guide.pdf", 1); }));

    // An area dragged over the blank middle of the page (Shift makes it one).
    QQuickItem* pane = child(window.contentItem(), "viewer_pane");
    QQuickItem* sheet = find_child(pane, "page_sheet");
    ASSERT_NE(sheet, nullptr);
    click_settled(window, sheet, {sheet->width() / 2, sheet->height() * 0.9});
    const QPoint from = sheet->mapToScene({sheet->width() * 0.3, sheet->height() * 0.45}).toPoint();
    const QPoint to = sheet->mapToScene({sheet->width() * 0.7, sheet->height() * 0.65}).toPoint();
    QTest::mousePress(&window, Qt::LeftButton, Qt::ShiftModifier, from);
    for (int step = 1; step <= 4; ++step)
      QTest::mouseMove(&window, from + (to - from) * step / 4, 20);
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::ShiftModifier, to, 20);
    ASSERT_TRUE(run_until([&] {
      return api.left_side()->has_selection() && api.left_side()->selection_label() == "Area";
    })) << api.left_side()->selection_label().toStdString();

    // "Float" in the selection's bar.
    QQuickItem* bar = child(pane, "selection_bar_slot");
    ASSERT_TRUE(run_until(
        [&] { return find_child(bar, "cell_7") && find_child(bar, "cell_7")->isVisible(); }));
    marl_testing::SignalRecorder recorder(api);
    click_settled(window, child(bar, "cell_7"), {20, 15});
    ASSERT_EQ(recorder.of("float_page").size(), 1u);
    const QVariantList area = recorder.of("float_page")[0].args;

    // The clips window shows one card, placed where the area was.
    controller::board::ClipsBoard* board = nullptr;
    ASSERT_TRUE(run_until([&] {
      board = controller::board::ClipsBoard::of(&window);
      return board != nullptr && board->board_window() != nullptr &&
             board->board_window()->isVisible();
    }));
    QQuickWindow& clips = *board->board_window();
    ASSERT_TRUE(wait_until_shown(clips));
    ASSERT_EQ(board->clips().size(), 1u);
    EXPECT_EQ(board->clips()[0].request.file_name, "relay-guide.pdf");
    const QPoint where =
        window.position() + QPoint(qRound(area[1].toDouble()), qRound(area[2].toDouble()));
    EXPECT_EQ(clips.position(), where);
    EXPECT_EQ(clips.width(), static_cast<int>(std::ceil(area[3].toDouble())));
    EXPECT_EQ(clips.height(), static_cast<int>(std::ceil(area[4].toDouble())));
    auto* cards = clips.property("cards").value<QQuickItem*>();
    ASSERT_NE(cards, nullptr);
    EXPECT_EQ(cards->property("count").toInt(), 1);
    QQuickItem* card = repeated(cards, 0);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->position(), QPointF(0, 0));
    EXPECT_NEAR(card->width(), area[3].toDouble(), 0.01);
    EXPECT_NEAR(card->height(), area[4].toDouble(), 0.01);
    EXPECT_EQ(board->image_count(), 1u);

    // The card's close button (its toolbar shows under the pointer) takes
    // the clip away and hides the window.
    QQuickItem* close = find_child(card, "close_button");
    ASSERT_NE(close, nullptr);
    const QPoint close_at = close->mapToScene(centre(close)).toPoint();
    QTest::mouseMove(&clips, close_at);
    QTest::mouseClick(&clips, Qt::LeftButton, {}, close_at);
    ASSERT_TRUE(run_until([&] { return board->clips().empty(); }));
    EXPECT_FALSE(clips.isVisible());
    EXPECT_EQ(board->image_count(), 0u);
    controller::on_tray_quit();
  });
  ASSERT_TRUE(second) << second.error();
}

}  // namespace
}  // namespace marlpdf::e2e
