// What a screen reader reads of, and does in, the main window, through Qt's
// own accessibility interfaces in this process (the ones the AT-SPI bridge
// serves): the dock's status texts are in the tree, the refine button says
// whether it is on, and setting the search field's text is an edit the
// window handles like the user's own.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QTest>
#include <functional>

#include "testing/qt/run_until.h"
#include "testing/qt/signal_recorder.h"
#include "ui/main_window.h"

namespace marlpdf::ui {
namespace {

// The first interface under `root` (depth first, `root` included) that
// `match` accepts, or null.
QAccessibleInterface* find_accessible(QAccessibleInterface* root,
                                      const std::function<bool(QAccessibleInterface*)>& match) {
  if (root == nullptr || !root->isValid()) return nullptr;
  if (match(root)) return root;
  for (int i = 0; i < root->childCount(); ++i)
    if (QAccessibleInterface* found = find_accessible(root->child(i), match)) return found;
  return nullptr;
}

QAccessibleInterface* find_accessible(QQuickWindow& window, QAccessible::Role role,
                                      const QString& name) {
  return find_accessible(QAccessible::queryAccessibleInterface(&window),
                         [&](QAccessibleInterface* i) {
                           return i->role() == role && i->text(QAccessible::Name) == name;
                         });
}

class MainWindowAccessibility : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(register_embedded_fonts().has_value());
    api_.write_show_tips(false);
    api_.write_indexed_file_count(42);
    api_.write_text_file_count(39);
    api_.write_scanned_file_count(3);
    auto main = load_main_window(api_);
    ASSERT_TRUE(main.has_value()) << main.error().toStdString();
    main_ = std::move(*main);
    main_.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.window));
  }

  QQuickWindow& window() { return *main_.window; }

  AppWindowApi api_;
  MainWindow main_;
};

TEST_F(MainWindowAccessibility, TheDocksStatusTextsAreInTheTree) {
  EXPECT_NE(find_accessible(window(), QAccessible::StaticText, "42 PDFs indexed"), nullptr);
  EXPECT_NE(find_accessible(window(), QAccessible::StaticText, "39 with text, 3 scanned"), nullptr);
  // They are read live.
  api_.write_indexed_file_count(1);
  EXPECT_NE(find_accessible(window(), QAccessible::StaticText, "1 PDF indexed"), nullptr);
}

TEST_F(MainWindowAccessibility, TheRefineButtonIsCheckableAndCheckedWhileOn) {
  QAccessibleInterface* button =
      find_accessible(window(), QAccessible::Button, "Refine and filter");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->state().checkable);
  EXPECT_FALSE(button->state().checked);
  api_.write_sort_order(1);  // a refine choice set: the button is on
  EXPECT_TRUE(button->state().checked);
  api_.write_sort_order(0);
  EXPECT_FALSE(button->state().checked);
  // Buttons that are not toggles stay plain buttons.
  QAccessibleInterface* settings = find_accessible(window(), QAccessible::Button, "Settings");
  ASSERT_NE(settings, nullptr);
  EXPECT_FALSE(settings->state().checkable);
}

TEST_F(MainWindowAccessibility, SettingTheFieldsTextSearchesLikeTyping) {
  QAccessibleInterface* field = find_accessible(window(), QAccessible::EditableText, "Search");
  ASSERT_NE(field, nullptr);
  marl_testing::SignalRecorder recorder(api_);
  field->setText(QAccessible::Value, QStringLiteral("relay coil"));
  EXPECT_EQ(field->text(QAccessible::Value), "relay coil");
  ASSERT_TRUE(marl_testing::run_until([&] { return !recorder.of("query_edited").empty(); }));
  EXPECT_EQ(api_.query_text(), "relay coil");
  ASSERT_EQ(recorder.of("query_edited").size(), 1u);
  EXPECT_EQ(recorder.of("query_edited")[0].args.at(0).toString(), "relay coil");
  // The search starts after the typing pause, as for typed text.
  ASSERT_TRUE(marl_testing::run_until([&] { return !recorder.of("submit_query").empty(); }));
  EXPECT_EQ(recorder.of("submit_query").size(), 1u);
  EXPECT_EQ(recorder.of("query_edited").size(), 1u) << "one edit, not two";
}

}  // namespace
}  // namespace marlpdf::ui
