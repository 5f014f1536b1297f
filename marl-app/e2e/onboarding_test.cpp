// The first run, end to end: a fresh home whose Documents folder holds
// twelve generated PDFs starts on the first-run card; with updates and
// search by meaning switched off on the card, "Start indexing" removes the
// card, the index progress panel opens by itself and its stage rows go from
// finding PDFs to reading text to done; then a word of those PDFs finds its
// result card.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <chrono>
#include <string>
#include <vector>

#include "controller/core/ui_post.h"
#include "controller/run_gui.h"
#include "e2e/gui_run.h"
#include "testing/gui_home.h"
#include "testing/pdf_fixtures.h"
#include "testing/qt/find_item.h"
#include "testing/qt/run_until.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::e2e {
namespace {

using controller::Controller;
using marl_testing::find_item;
using marl_testing::run_until;

void click_centre(QQuickWindow& window, QQuickItem* item) {
  ASSERT_NE(item, nullptr);
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
}

QQuickItem* child_item(QQuickItem* item, const char* property) {
  return item ? item->property(property).value<QQuickItem*>() : nullptr;
}

// One look at the three stage rows: "running" for a sliding bar, else the
// state text, and "done" where the row is done.
std::string stage_snapshot(QQuickItem* panel) {
  std::string out;
  for (const char* name : {"find_row", "read_row", "ocr_row"}) {
    QQuickItem* row = find_item(panel, QString::fromLatin1(name));
    if (row == nullptr) return {};
    out += row->property("indeterminate").toBool()
               ? std::string("running")
               : row->property("state_text").toString().toStdString();
    if (row->property("done").toBool()) out += " done";
    out += " | ";
  }
  return out;
}

TEST(FirstRun, TheCardStartsTheFirstScanAndThePanelShowsItsStages) {
  marl_testing::GuiHome home;
  const std::filesystem::path documents = home.path() / "Documents";
  std::filesystem::create_directories(documents);
  for (int i = 0; i < 12; ++i)
    marl_testing::write_pdf(
        documents / ("sheet" + std::to_string(i) + ".pdf"),
        {.pages = {marl_testing::text_page({"Solenoid valve sheet " + std::to_string(i)})}});
  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    QQuickWindow& window = *c.window;
    ui::AppWindowApi& api = *c.api;
    ASSERT_TRUE(wait_until_active(window));
    QQuickItem* card = slot_item(window, 23);
    ASSERT_NE(card, nullptr) << "a fresh home starts on the first-run card";
    EXPECT_TRUE(card->property("entered").toBool());

    bool documents_ticked = false;
    for (const auto& row : api.candidate_folder_rows()->rows()) {
      if (row.label == "Documents") documents_ticked = row.checked && row.folder == documents;
      if (row.label.startsWith("Drive (")) EXPECT_FALSE(row.checked) << "drives come unticked";
    }
    EXPECT_TRUE(documents_ticked);

    // Updates and search by meaning off, on the card's own switches.
    click_centre(window, child_item(child_item(card, "update_row"), "switch_control"));
    ASSERT_TRUE(run_until([&] { return !api.check_updates(); }));
    QQuickItem* semantic = find_item(card, u"semantic_card");
    ASSERT_NE(semantic, nullptr);
    click_centre(window, child_item(child_item(semantic, "item"), "switch_control"));
    ASSERT_TRUE(run_until([&] { return !api.onboarding_search_by_meaning(); }));

    // Every change of the index state, as the stage rows show it.
    std::vector<std::string> seen;
    bool opened = false;
    QObject watcher;
    const auto look = [&] {
      // The panel may open and close again between two looks of a poll.
      if (window.property("progress_expanded").toBool()) opened = true;
      if (QQuickItem* panel = slot_item(window, 18)) {
        std::string now = stage_snapshot(panel);
        if (!now.empty() && (seen.empty() || seen.back() != now)) seen.push_back(std::move(now));
      }
    };
    for (auto signal :
         {&ui::AppWindowApi::scanning_changed, &ui::AppWindowApi::reading_text_changed,
          &ui::AppWindowApi::read_text_done_changed, &ui::AppWindowApi::read_text_total_changed,
          &ui::AppWindowApi::scan_pdfs_found_changed,
          &ui::AppWindowApi::indexed_file_count_changed})
      QObject::connect(&api, signal, &watcher, look);

    click_centre(window, child_item(card, "start_button"));
    EXPECT_EQ(slot_item(window, 23), nullptr) << "the card goes at once";
    // A bound for a loaded machine, not a speed check. Finding and reading
    // end; the pages with little text then wait for the OCR pass, which this
    // test does not wait for, so the window's index activity may stay on.
    ASSERT_TRUE(run_until(
        [&] { return api.indexed_file_count() == 12 && !api.scanning() && !api.reading_text(); },
        std::chrono::seconds(120)));
    EXPECT_TRUE(opened) << "more than ten files to read open the panel";

    std::string joined;
    for (const auto& s : seen) joined += s + "\n";
    const auto first = [&](auto pred) {
      for (std::size_t i = 0; i < seen.size(); ++i)
        if (pred(seen[i])) return static_cast<int>(i);
      return -1;
    };
    const int finding = first([](const std::string& s) { return s.starts_with("running |"); });
    const int counting =
        first([](const std::string& s) { return s.find(" of 12 | ") != std::string::npos; });
    ASSERT_GE(finding, 0) << joined;
    ASSERT_GT(counting, finding) << joined;
    EXPECT_NE(seen.back().find("with text done"), std::string::npos) << joined;

    // The new index answers a search.
    QQuickItem* field = wait_for_search_field(window);
    ASSERT_NE(field, nullptr);
    for (const char letter : std::string("solenoid")) QTest::keyClick(&window, letter, {}, 30);
    ASSERT_TRUE(run_until([&] { return api.result_cards()->rows().size() == 12; },
                          std::chrono::seconds(60)));
    EXPECT_TRUE(api.result_cards()->rows().front().title.startsWith("sheet"));
    EXPECT_TRUE(run_until([&] { return slot_item(window, 12) != nullptr; }))
        << "the result cards are shown";
    controller::on_tray_quit();
  });
  EXPECT_TRUE(result) << (result ? "" : result.error());
}

}  // namespace
}  // namespace marlpdf::e2e
