// The viewer's toolbar, page navigator, match navigator and contents panel
// in the running application, end to end: the real window on a temporary
// home with a generated PDF that has an outline, driven with keys and
// clicks, up to pinning the page and favouring the file from the toolbar.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <filesystem>
#include <string>
#include <string_view>

#include "appdata/user_files.h"
#include "controller/core/ui_post.h"
#include "controller/run_gui.h"
#include "e2e/gui_run.h"
#include "testing/gui_home.h"
#include "testing/pdf_fixtures.h"
#include "testing/qt/printers.h"
#include "testing/qt/run_until.h"
#include "ui/api/app_window_api.h"
#include "ui/api/viewer_side_view.h"
#include "update/update_types.h"

namespace marlpdf::e2e {
namespace {

using controller::Controller;
using marl_testing::GuiHome;
using marl_testing::run_until;

void type_text(QQuickWindow& window, std::string_view text) {
  for (const char letter : text) QTest::keyClick(&window, letter, {}, 20);
}

// A three-page relay manual: "armature" on pages 1 (twice, so that page
// ranks first) and 3, an outline of three entries.
marl_testing::LibraryPdf relay_manual() {
  using marl_testing::text_page;
  marl_testing::LibraryPdf pdf;
  pdf.name = "relay-manual.pdf";
  pdf.doc.pages = {text_page({"Overview of the armature relay", "The armature moves the contacts"}),
                   text_page({"Coil resistance and power"}),
                   text_page({"Contact ratings with the armature closed"})};
  pdf.doc.outline = {{"Overview", 1, false, {}},
                     {"Ratings", 2, false, {{"Contact ratings", 3, false, {}}}}};
  pdf.doc.info["Title"] = "Relay manual";
  return pdf;
}

TEST(ViewerToolbar, ToolbarNavigatorsAndContentsDriveTheViewer) {
  GuiHome home;
  home.write_settings([](auto& s) {
    s.last_version = std::string(marl_core::update::application_version);
    s.match_filename = false;
  });
  ASSERT_EQ(home.index_library({relay_manual()}), 1);
  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    QQuickWindow& window = *c.window;
    ui::AppWindowApi& api = *c.api;
    ui::ViewerSideView& side = *api.left_side();
    QQuickItem* field = wait_for_search_field(window);
    ASSERT_NE(field, nullptr);

    // Search, and open the first page hit in the viewer.
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
    type_text(window, "armature");
    ASSERT_TRUE(run_until([&] { return api.has_results() && slot_item(window, 12) != nullptr; }));
    QQuickItem* list = slot_item(window, 12);
    ASSERT_TRUE(run_until([&] { return find_child(list, "content") != nullptr; }));
    click_settled(window, child(list, "content")->parentItem(), {200, 12});
    ASSERT_TRUE(run_until([&] { return side.open() && side.page() == 1; }));

    // The overlays come and go with the side's state: each step finds them
    // anew.
    auto* pane = window.findChild<QQuickItem*>(QStringLiteral("viewer_pane"));
    ASSERT_NE(pane, nullptr);
    const auto part = [&](const char* overlay, const char* name) {
      return find_child(find_child(pane, overlay), name);
    };
    const auto text_of = [&](const char* overlay, const char* name) {
      QQuickItem* item = part(overlay, name);
      return item ? item->property("text").toString() : QString();
    };

    // The toolbar names the document and the page.
    ASSERT_TRUE(run_until([&] { return side.has_outline() && !side.title().isEmpty(); }));
    ASSERT_TRUE(run_until([&] { return text_of("viewer_toolbar", "title_text") == side.title(); }));
    ASSERT_TRUE(run_until([&] { return text_of("page_navigator", "page_label") == "1 / 3"; }));
    if (part("viewer_toolbar", "page_label")) {
      EXPECT_EQ(text_of("viewer_toolbar", "page_label"), "Page 1 of 3");
    }

    // Next page, then 200 %.
    click_settled(window, part("page_navigator", "next_button"), {17, 17});
    ASSERT_TRUE(run_until([&] { return side.page() == 2; }));
    ASSERT_TRUE(run_until([&] { return text_of("page_navigator", "page_label") == "2 / 3"; }));
    click_settled(window, part("page_navigator", "zoom_choices"), {3 * 42 + 20, 16});
    ASSERT_TRUE(run_until([&] { return !side.fit() && qFuzzyCompare(side.zoom(), 2.0f); }));

    // The contents: open from the title pill, filter, Enter jumps.
    click_settled(window, part("viewer_toolbar", "title_pill"), {30, 20});
    ASSERT_TRUE(run_until([&] { return side.contents_shown(); }));
    ASSERT_TRUE(run_until([&] { return find_child(pane, "contents_panel") != nullptr; }));
    EXPECT_EQ(side.outline_rows()->count(), 3);
    type_text(window, "over");
    ASSERT_TRUE(run_until([&] { return side.outline_rows()->count() == 1; }));
    EXPECT_EQ(side.contents_filter(), "over");
    QTest::keyClick(&window, Qt::Key_Return);
    ASSERT_TRUE(run_until([&] { return side.page() == 1 && !side.contents_shown(); }));
    ASSERT_TRUE(run_until([&] { return find_child(pane, "contents_panel") == nullptr; }));

    // The next match: the pointer near the navigator fades it in.
    QQuickItem* matches = find_child(pane, "match_navigator");
    ASSERT_NE(matches, nullptr);
    QTest::mouseMove(&window, matches->mapToScene({79, 39}).toPoint());
    QTest::mouseMove(&window, matches->mapToScene({80, 39}).toPoint());
    ASSERT_TRUE(run_until([&] { return matches->opacity() > 0.99; }));
    click_settled(window, child(matches, "next_match_button"), {17, 17});
    ASSERT_TRUE(run_until([&] { return side.page() == 3; }));

    // Pin the page and favour the file from the toolbar: the buttons turn
    // on, the pins strip shows the page, and both lists reach the disk.
    const std::filesystem::path manual = home.library() / "relay-manual.pdf";
    EXPECT_FALSE(side.pinned());
    EXPECT_FALSE(side.favourite());
    click_settled(window, part("viewer_toolbar", "pin_button"), {17, 17});
    ASSERT_TRUE(run_until([&] { return side.pinned() && api.pin_rows()->count() == 1; }));
    EXPECT_EQ(api.pin_rows()->rows().front().page, 3);
    ASSERT_TRUE(run_until([&] {
      QQuickItem* pin = part("viewer_toolbar", "pin_button");
      return pin && pin->property("tooltip").toString() == "Unpin page (P)";
    }));
    ASSERT_TRUE(run_until([&] {
      const auto pins = marl_core::appdata::load_pins(home.dirs()).pins;
      return pins.size() == 1 && pins.front().path == manual && pins.front().page == 3;
    }));
    click_settled(window, part("viewer_toolbar", "favourite_button"), {17, 17});
    ASSERT_TRUE(run_until([&] { return side.favourite(); }));
    ASSERT_TRUE(run_until([&] {
      QQuickItem* star = part("viewer_toolbar", "favourite_button");
      return star && star->property("tooltip").toString() == "Remove from favourites";
    }));
    ASSERT_TRUE(run_until([&] {
      const auto favourites = marl_core::appdata::load_library(home.dirs()).favourites;
      return favourites.size() == 1 && favourites.front() == manual;
    }));
    controller::on_tray_quit();
  });
  ASSERT_TRUE(result) << result.error();
}

}  // namespace
}  // namespace marlpdf::e2e
