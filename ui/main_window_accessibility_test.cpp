// What a screen reader reads of, and does in, the main window, through Qt's
// own accessibility interfaces in this process (the ones the AT-SPI bridge
// serves): the dock's status texts are in the tree, the refine button says
// whether it is on, and setting the search field's text is an edit the
// window handles like the user's own; and over the whole tree, what every
// control offers: each action once, the focus only where input goes.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QTest>
#include <QQuickWindow>
#include <QStringList>
#include <functional>
#include <vector>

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

// Every interface under `root`, depth first, `root` included.
void collect_accessibles(QAccessibleInterface* root, std::vector<QAccessibleInterface*>& out) {
  if (root == nullptr || !root->isValid()) return;
  out.push_back(root);
  for (int i = 0; i < root->childCount(); ++i) collect_accessibles(root->child(i), out);
}

QString describe(QAccessibleInterface* i) {
  return QStringLiteral("%1 \"%2\"").arg(int(i->role())).arg(i->text(QAccessible::Name));
}

// What a screen reader meets in the window that breaks the rules every
// control keeps: an action listed twice, a text in the focus chain.
QStringList faults_in(QQuickWindow& window) {
  std::vector<QAccessibleInterface*> all;
  collect_accessibles(QAccessible::queryAccessibleInterface(&window), all);
  QStringList faults;
  for (QAccessibleInterface* i : all) {
    if (QAccessibleActionInterface* action = i->actionInterface()) {
      QStringList names = action->actionNames();
      if (names.removeDuplicates() > 0)
        faults << describe(i) + " lists an action twice: " + action->actionNames().join(", ");
    }
    if (i->role() == QAccessible::StaticText && i->state().focusable)
      faults << describe(i) + " is a focusable text";
  }
  return faults;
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

TEST_F(MainWindowAccessibility, EveryControlListsEachActionOnceAndNoTextTakesTheFocus) {
  // Texts, buttons, pills and check boxes of the window itself.
  ASSERT_NE(find_accessible(window(), QAccessible::Button, "Settings"), nullptr);
  EXPECT_EQ(faults_in(window()).join("\n").toStdString(), "");
  // And of the settings page, with its switches.
  api_.write_settings_open(true);
  ASSERT_TRUE(marl_testing::run_until(
      [&] { return find_accessible(window(), QAccessible::CheckBox, "Show tips in the dock") != nullptr; }));
  EXPECT_EQ(faults_in(window()).join("\n").toStdString(), "");
  QAccessibleInterface* tips = find_accessible(window(), QAccessible::CheckBox, "Show tips in the dock");
  EXPECT_TRUE(tips->state().checkable);
  EXPECT_EQ(tips->actionInterface()->actionNames(), QStringList{"Toggle"});
}

}  // namespace
}  // namespace marlpdf::ui
