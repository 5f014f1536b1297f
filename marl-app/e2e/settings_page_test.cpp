// The settings page in the running application, end to end: two indexed
// folders, the page opened as the header's button opens it, "Stop indexing
// this folder" on one (its words are no longer found after the rescan), and
// "Delete index" (the index empties, the rescan fills it again, the PDFs stay
// as they were). And "Read scanned pages" turned on through the OCR consent
// dialog: the choice is stored and a scanned page becomes findable.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <string>

#include "appdata/settings.h"
#include "controller/core/ui_post.h"
#include "controller/indexing/index_counts.h"
#include "controller/run_gui.h"
#include "e2e/gui_run.h"
#include "testing/gui_home.h"
#include "testing/ocr_resources.h"
#include "testing/pdf_fixtures.h"
#include "testing/qt/run_until.h"
#include "testing/qt/signal_recorder.h"
#include "testing/scan_fixtures.h"
#include "testing/temp_dir.h"
#include "ui/api/app_window_api.h"
#include "update/update_types.h"

namespace marlpdf::e2e {
namespace {

namespace fs = std::filesystem;
using controller::Controller;
using marl_testing::run_until;

// Brings `item` into the page's view and clicks its centre.
void click_on_page(QQuickWindow& window, QQuickItem* page, QQuickItem* item) {
  auto* view = child(page, "scroll_view");
  auto* flick = qobject_cast<QQuickItem*>(view->property("contentItem").value<QObject*>());
  auto* content = qobject_cast<QQuickItem*>(flick->property("contentItem").value<QObject*>());
  // A page just made lays its column out on its first frames.
  run_until([&] { return flick->property("contentHeight").toReal() > flick->height(); });
  const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
  const qreal end = std::max<qreal>(flick->property("contentHeight").toReal() - flick->height(), 0);
  flick->setProperty("contentY", std::clamp<qreal>(top - 40, 0, end));
  QTest::qWait(50);
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
}

// Types `word` into the focused search field, replacing what it held, and
// waits until a search for it has published: true when it found something.
bool search_finds(QQuickWindow& window, ui::AppWindowApi& api, const std::string& word) {
  QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&window, Qt::Key_Backspace);
  for (const char letter : word) QTest::keyClick(&window, letter, {}, 30);
  const bool published = run_until(
      [&] {
        return api.query_text().toStdString() == word &&
               (api.has_results() || api.words_not_found().contains(QString::fromStdString(word)));
      },
      std::chrono::seconds(30));
  return published && api.has_results();
}

// Opens the settings page as the header's settings button does (it fires
// settings_opened) and waits until the page is shown in the active window.
// The page, or null when it never came.
QQuickItem* open_settings_page(QQuickWindow& window, ui::AppWindowApi& api) {
  emit api.settings_opened();
  QQuickItem* page = nullptr;
  if (!run_until([&] { return (page = slot_item(window, 24)) != nullptr; })) return nullptr;
  return wait_until_active(window) ? page : nullptr;
}

TEST(SettingsPage, StopIndexingAFolderThenDeleteTheIndex) {
  marl_testing::GuiHome home;
  const fs::path second = home.path() / "Second";
  marl_testing::DocSpec doc;
  doc.pages = {marl_testing::text_page({"Zirconium crucible handling notes"})};
  fs::create_directories(second);
  marl_testing::write_pdf(second / "crucible.pdf", doc);
  for (const auto& pdf : marl_testing::three_pdf_library())
    marl_testing::write_pdf(home.library() / pdf.name, pdf.doc);
  home.write_settings([&](auto& s) {
    s.roots = {home.library(), second};
    s.last_version = std::string(marl_core::update::application_version);
    s.check_updates = false;
    s.ocr_enabled = false;
  });
  std::vector<std::pair<fs::path, std::string>> pdfs;
  for (const auto& folder : {home.library(), second})
    for (const auto& entry : fs::directory_iterator(folder))
      pdfs.emplace_back(entry.path(), marl_testing::read_file_bytes(entry.path()));

  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    QQuickWindow& window = *c.window;
    ui::AppWindowApi& api = *c.api;
    ASSERT_NE(wait_for_search_field(window), nullptr);
    ASSERT_TRUE(run_until([&] { return api.indexed_file_count() == 4; }, std::chrono::seconds(60)));
    EXPECT_TRUE(search_finds(window, api, "zirconium"));

    QQuickItem* page = open_settings_page(window, api);
    ASSERT_NE(page, nullptr);
    QQuickItem* rows = child(page, "indexed_rows");
    ASSERT_TRUE(run_until([&] { return rows->property("count").toInt() == 2; }));
    click_on_page(window, page, child(repeated(rows, 1), "remove_button"));
    EXPECT_EQ(marl_core::appdata::load_settings(home.dirs()).roots,
              std::vector<fs::path>{home.library()});
    EXPECT_EQ(rows->property("count").toInt(), 1);
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(run_until([&] { return !api.settings_open(); }));

    // After the rescan the folder's words are gone from the index.
    ASSERT_TRUE(run_until([&] { return api.indexed_file_count() == 3; }, std::chrono::seconds(60)));
    ASSERT_NE(wait_for_search_field(window), nullptr);
    EXPECT_FALSE(search_finds(window, api, "zirconium"));

    // "Delete index": no question asked; the count line goes to zero while
    // the page stays open, and the rescan brings the results back.
    marl_testing::SignalRecorder recorder(api);
    ASSERT_NE(page = open_settings_page(window, api), nullptr);
    QStringList counts;
    QObject watcher;
    QObject::connect(&api, &ui::AppWindowApi::indexed_count_text_changed, &watcher,
                     [&] { counts << api.indexed_count_text(); });
    click_on_page(window, page, child(page, "delete_index"));
    ASSERT_TRUE(run_until([&] { return counts.contains("0 PDFs indexed"); }));
    EXPECT_TRUE(api.settings_open());
    ASSERT_TRUE(run_until([&] { return api.indexed_file_count() == 3; }, std::chrono::seconds(60)));
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(run_until([&] { return !api.settings_open(); }));
    ASSERT_NE(wait_for_search_field(window), nullptr);
    EXPECT_TRUE(search_finds(window, api, "voltage"));
    for (const auto& [file, bytes] : pdfs)
      EXPECT_EQ(marl_testing::read_file_bytes(file), bytes) << file;
    controller::on_tray_quit();
  });
  ASSERT_TRUE(result) << result.error();
}

TEST(SettingsPage, ReadScannedPagesThroughTheConsentDialog) {
  marl_testing::GuiHome home;
  // The OCR models of this build, which the indexer looks for before it
  // queues a page for the worker.
  home.env().set("MARLPDF_RESOURCE_DIR", marl_testing::ocr_resource_dir().string());
  // A scan whose words exist only as pixels, beside a folder of text PDFs.
  const fs::path scans = home.path() / "Scans";
  fs::create_directories(scans);
  fs::create_directories(home.path() / "scan-work");
  const auto scan = marl_testing::make_scanned_pages(
      home.path() / "scan-work",
      {{{.x = 72, .y = 120, .size = 18, .text = "Lighthouse keeper logbook"}}});
  fs::copy_file(scan.scanned_pdf, scans / "logbook-scan.pdf");
  for (const auto& pdf : marl_testing::three_pdf_library())
    marl_testing::write_pdf(home.library() / pdf.name, pdf.doc);
  home.write_settings([&](auto& s) {
    s.roots = {home.library(), scans};
    s.check_updates = false;
    s.semantic_enabled = false;
    s.ocr_enabled = false;
    s.ocr_notice_dismissed = false;
  });

  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    QQuickWindow& window = *c.window;
    ui::AppWindowApi& api = *c.api;
    ASSERT_NE(wait_for_search_field(window), nullptr);
    // The scanned page waits for OCR, which is off: nothing finds its words.
    ASSERT_TRUE(run_until([&] { return api.ocr_pages_waiting() == 1; }, std::chrono::seconds(60)));
    EXPECT_TRUE(search_finds(window, api, "voltage"));
    EXPECT_FALSE(search_finds(window, api, "lighthouse"));

    QQuickItem* page = open_settings_page(window, api);
    ASSERT_NE(page, nullptr);
    QQuickItem* ocr_switch = find_child(page, "ocr_switch");
    ASSERT_NE(ocr_switch, nullptr);
    EXPECT_FALSE(ocr_switch->property("checked").toBool());

    // The switch asks first: the dialog opens over the page, the switch
    // stays off and nothing is stored yet.
    click_on_page(window, page, ocr_switch);
    QQuickItem* dialog = nullptr;
    ASSERT_TRUE(run_until([&] { return (dialog = slot_item(window, 25)) != nullptr; }));
    EXPECT_FALSE(ocr_switch->property("checked").toBool());
    EXPECT_FALSE(marl_core::appdata::load_settings(home.dirs()).ocr_enabled);

    click_settled(window, child(dialog, "dont_show_again"), QPointF(9, 15));
    ASSERT_TRUE(run_until([&] { return dialog->property("dont_show_again").toBool(); }));
    QQuickItem* confirm = find_child(dialog, "confirm_button");
    ASSERT_NE(confirm, nullptr);
    click_settled(window, confirm, QPointF(confirm->width() / 2, confirm->height() / 2));
    ASSERT_TRUE(run_until([&] { return slot_item(window, 25) == nullptr; }));
    EXPECT_TRUE(api.settings_open());
    EXPECT_TRUE(api.ocr_enabled());
    EXPECT_TRUE(ocr_switch->property("checked").toBool());
    const auto stored = marl_core::appdata::load_settings(home.dirs());
    EXPECT_TRUE(stored.ocr_enabled);
    EXPECT_TRUE(stored.ocr_notice_dismissed);

    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(run_until([&] { return !api.settings_open(); }));
    // The OCR pass reads the page in the background worker.
    ASSERT_TRUE(run_until([&] { return api.ocr_pages_waiting() == 0 || api.ocr_done_pages() == 1; },
                          std::chrono::seconds(180)));
    ASSERT_NE(wait_for_search_field(window), nullptr);
    EXPECT_TRUE(search_finds(window, api, "lighthouse"));
    controller::on_tray_quit();
  });
  ASSERT_TRUE(result) << result.error();
}

}  // namespace
}  // namespace marlpdf::e2e
