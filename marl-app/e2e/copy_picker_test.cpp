// The copy picker of the running application, end to end: one PDF kept in
// two indexed folders (one of them Downloads), found by a typed search; its
// page opened in the viewer and its file shown in the folder each ask which
// copy, and the chosen row goes to the viewer and the file manager (stub
// programs on the test's own PATH).

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "appdata/app_dirs.h"
#include "controller/core/ui_post.h"
#include "controller/run_gui.h"
#include "e2e/gui_run.h"
#include "testing/gui_home.h"
#include "testing/indexed_library.h"
#include "testing/pdf_fixtures.h"
#include "testing/qt/run_until.h"
#include "testing/stub_program.h"
#include "testing/temp_dir.h"
#include "ui/api/app_window_api.h"
#include "viewer/external_open.h"

namespace marlpdf::e2e {
namespace {

namespace fs = std::filesystem;
using controller::Controller;
using marl_testing::GuiHome;
using marl_testing::run_until;

// The first visible item under `root` whose `text` is `text` (menu entries
// live in the window's overlay, a child of the content item).
QQuickItem* item_with_text(QQuickItem* root, const QString& text) {
  if (root == nullptr) return nullptr;
  if (root->isVisible() && root->property("text").toString() == text) return root;
  for (QQuickItem* item : root->childItems())
    if (QQuickItem* found = item_with_text(item, text)) return found;
  return nullptr;
}

// The bodies of the picker's rows, top to bottom.
std::vector<QQuickItem*> picker_rows(QQuickItem* picker) {
  std::vector<QQuickItem*> bodies;
  QQuickItem* frame = find_child(picker, "list_frame");
  if (frame == nullptr || frame->childItems().isEmpty()) return bodies;
  for (QQuickItem* row : frame->childItems().front()->childItems())
    if (QQuickItem* body = find_child(row, "row_body")) bodies.push_back(body);
  return bodies;
}

QString text_of(QQuickItem* row, const char* line) {
  QQuickItem* item = find_child(row, line);
  return item == nullptr ? QString() : item->property("text").toString();
}

// Waits for the picker with `count` rows and returns their bodies.
std::vector<QQuickItem*> wait_for_picker(QQuickWindow& window, std::size_t count) {
  std::vector<QQuickItem*> rows;
  run_until([&] {
    rows = picker_rows(slot_item(window, 27));
    return rows.size() == count;
  });
  return rows;
}

TEST(CopyPicker, OpensAndRevealsTheChosenCopy) {
  GuiHome home;
  const fs::path work = home.path() / "Documents" / "Work";
  const fs::path downloads = home.path() / "Downloads";
  marl_testing::DocSpec doc;
  doc.pages = {marl_testing::text_page({"Quarterly report"}),
               marl_testing::text_page({"Turbine blade inspection intervals"})};
  fs::create_directories(work);
  const fs::path kept = marl_testing::write_pdf(work / "report.pdf", doc);
  const fs::path downloaded = downloads / "report.pdf";
  fs::create_directories(downloads);
  fs::copy_file(kept, downloaded);
  home.write_settings([&](auto& s) { s.roots = {work, downloads}; });
  ASSERT_EQ(marl_testing::index_folders({work, downloads},
                                        marl_core::appdata::index_db_path(home.dirs())),
            2);

  // The viewer and the file manager's D-Bus client are stubs; nothing else
  // on the test's PATH can open a real program.
  marl_testing::TempDir bin;
  const fs::path evince = marl_testing::write_stub_program(bin.path(), "evince");
  const fs::path gdbus = marl_testing::write_stub_program(bin.path(), "gdbus");
  home.env().set("PATH", bin.path().string());

  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    QQuickWindow& window = *c.window;
    ui::AppWindowApi& api = *c.api;
    ASSERT_NE(wait_for_search_field(window), nullptr);
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
    for (const char letter : std::string_view("turbine")) QTest::keyClick(&window, letter, {}, 20);
    ASSERT_TRUE(run_until([&] { return api.has_results() && slot_item(window, 12) != nullptr; }));
    QQuickItem* list = slot_item(window, 12);
    ASSERT_TRUE(run_until([&] { return find_child(list, "content") != nullptr; }));
    ASSERT_EQ(api.result_cards()->rows().size(), 1u) << "the copies fold into one card";

    // A double click on the page row opens it outside: two copies, so the
    // picker asks, the Downloads copy last.
    QQuickItem* page_row = child(list, "content")->parentItem();
    click_settled(window, page_row, {200, 12});
    QTest::mouseDClick(&window, Qt::LeftButton, {}, page_row->mapToScene({200, 12}).toPoint());
    std::vector<QQuickItem*> rows = wait_for_picker(window, 2);
    ASSERT_EQ(rows.size(), 2u);
    QQuickItem* picker = slot_item(window, 27);
    EXPECT_EQ(child(picker, "title")->property("text").toString(), "Open which copy?");
    EXPECT_EQ(text_of(rows[0], "place_line"), "Documents \u203a Work \u203a report.pdf");
    EXPECT_EQ(text_of(rows[0], "path_line"), QString::fromStdString(kept.string()));
    EXPECT_EQ(text_of(rows[1], "place_line"), "Downloads \u203a report.pdf");
    EXPECT_EQ(api.duplicate_page(), 2);
    EXPECT_FALSE(api.duplicate_reveal());

    // The Downloads row: the picker closes and the viewer opens that copy at
    // the hit's page.
    click_settled(window, rows[1], {100, 26});
    EXPECT_FALSE(api.duplicate_picker_visible());
    const auto viewer_argv = marl_testing::wait_for_recorded_argv(evince);
    ASSERT_TRUE(viewer_argv.has_value());
    EXPECT_EQ(*viewer_argv, (std::vector<std::string>{"-i", "2", downloaded.string()}));

    // "Show in folder" from the card's menu asks again, now to reveal; the
    // first row shows the kept copy in the file manager.
    QQuickItem* header = find_child(list, "header");
    ASSERT_NE(header, nullptr);
    QPoint at = header->mapToScene({40, 27}).toPoint();
    QTest::mouseClick(&window, Qt::RightButton, {}, at);
    QQuickItem* entry = nullptr;
    ASSERT_TRUE(run_until([&] {
      entry = item_with_text(window.contentItem(), "Show in folder");
      return entry != nullptr && entry->width() > 0;
    }));
    click_settled(window, entry, {entry->width() / 2, entry->height() / 2});
    rows = wait_for_picker(window, 2);
    ASSERT_EQ(rows.size(), 2u);
    picker = slot_item(window, 27);
    EXPECT_EQ(child(picker, "title")->property("text").toString(), "Show which copy in folder?");
    EXPECT_TRUE(api.duplicate_reveal());
    // The start's desktop integration may have run gdbus too: only a call
    // that shows a file counts.
    const std::string shown = "['" + marl_core::viewer::file_uri(kept) + "']";
    const auto shows = [&](const std::string& item) {
      const auto argv = marl_testing::recorded_argv(gdbus);
      return argv && std::find(argv->begin(), argv->end(), item) != argv->end();
    };
    click_settled(window, rows[0], {100, 26});
    EXPECT_FALSE(api.duplicate_picker_visible());
    EXPECT_TRUE(run_until([&] { return shows(shown); }))
        << "the file manager is asked to show the kept copy";
    EXPECT_FALSE(shows("['" + marl_core::viewer::file_uri(downloaded) + "']"));
    controller::on_tray_quit();
  });
  ASSERT_TRUE(result) << result.error();
}

}  // namespace
}  // namespace marlpdf::e2e
