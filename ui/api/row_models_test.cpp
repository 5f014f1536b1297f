/*
 * Checks the row models both through their signals and through real QML delegates. A small view
 * builds a Repeater over a model and returns the delegate items, so a test can compare item
 * pointers before and after an update: equal pointers mean the delegate survived, a different one
 * means it was rebuilt. Signal spies add which model reported a change and for which row. The role
 * test reads the models of a whole window object, so it also covers their wiring to the right
 * record type.
 */
#include "ui/api/row_models.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>

#include "testing/qt/printers.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::ui {
namespace {

// A Repeater over `model` whose delegates show one role each; its items
// are the delegates in row order.
class RepeaterView {
 public:
  RepeaterView(QObject* model, const QByteArray& delegate) {
    component_ = std::make_unique<QQmlComponent>(&engine_);
    // The delegate text is pasted into the Repeater as its only child, so it must be one complete
    // QML object. The empty URL means the component has no file of its own.
    component_->setData(
        "import QtQuick\nItem { property var rows; Repeater { model: rows; " + delegate + " } }",
        QUrl());
    // The model is passed as an initial property, so the Repeater has its rows by the time
    // creation returns. A QML error leaves root_ null, which ok() reports; delegates() needs a
    // root that exists.
    root_.reset(qobject_cast<QQuickItem*>(
        component_->createWithInitialProperties({{"rows", QVariant::fromValue(model)}})));
  }
  bool ok() const { return root_ != nullptr; }
  QString errors() const { return component_->errorString(); }
  std::vector<QQuickItem*> delegates() const {
    std::vector<QQuickItem*> items;
    for (QQuickItem* child : root_->childItems()) {
      // The Repeater is itself a child item of the root, so delegates are picked out by their
      // object name.
      if (child->objectName() == "row") items.push_back(child);
    }
    return items;
  }

 private:
  // Members are destroyed in reverse order: the items go first, then the component, and the engine
  // they both depend on last.
  QQmlEngine engine_;
  std::unique_ptr<QQmlComponent> component_;
  std::unique_ptr<QQuickItem> root_;
};

const QByteArray chip_delegate =
    "Item { objectName: \"row\"; required property string text; property string shown: text }";

TEST(RowModel, SetRowsKeepsTheDelegatesOfRowsThatStay) {
  RowModel<QueryChipEntry> chips;
  chips.set_rows({{"", "Phrase", "power supply", false}, {"", "Without", "ac", false}});
  RepeaterView view(&chips, chip_delegate);
  ASSERT_TRUE(view.ok()) << view.errors().toStdString();
  const auto before = view.delegates();
  ASSERT_EQ(before.size(), 2u);

  QSignalSpy resets(&chips, &QAbstractItemModel::modelReset);
  // Only the text of row 1 differs, "ac" against "dc", so row 0 emits nothing and the delegate of
  // row 1 gets the new value through dataChanged.
  chips.set_rows({{"", "Phrase", "power supply", false}, {"", "Without", "dc", false}});
  const auto after = view.delegates();
  EXPECT_EQ(after, before);  // the same delegate instances
  EXPECT_EQ(after[1]->property("shown").toString(), "dc");
  EXPECT_EQ(resets.count(), 0);

  // Growing and shrinking touch the end only.
  chips.set_rows({{"", "Phrase", "power supply", false},
                  {"", "Without", "dc", false},
                  {"near", "", "near", true}});
  // Going from 2 rows to 3 inserts row 2 alone; going from 3 to 1 afterwards removes rows 1..2.
  // Row 0 keeps its delegate through both steps.
  auto grown = view.delegates();
  ASSERT_EQ(grown.size(), 3u);
  EXPECT_EQ(grown[0], before[0]);
  EXPECT_EQ(grown[1], before[1]);
  chips.set_rows({{"", "Phrase", "power supply", false}});
  ASSERT_EQ(view.delegates().size(), 1u);
  EXPECT_EQ(view.delegates()[0], before[0]);
  EXPECT_EQ(chips.count(), 1);
}

TEST(RowModel, ResetRowsReplacesTheWholeList) {
  RowModel<QueryChipEntry> chips;
  chips.set_rows({{"", "Phrase", "a", false}});
  RepeaterView view(&chips, chip_delegate);
  ASSERT_TRUE(view.ok()) << view.errors().toStdString();
  QQuickItem* before = view.delegates()[0];
  // The content is the same as before, which set_rows() would treat as no change. A new delegate
  // therefore proves that the reset itself happened.
  chips.reset_rows({{"", "Phrase", "a", false}});
  ASSERT_EQ(view.delegates().size(), 1u);
  EXPECT_NE(view.delegates()[0], before);
}

TEST(RowModel, RolesAreTheFieldNames) {
  struct Row {
    RowListModel* model;
    QStringList roles;
  };
  // The window object supplies its own models, so a model built on the wrong record type shows up
  // as a wrong role list.
  AppWindowApi api;
  for (const Row& row : std::vector<Row>{
           {api.query_chips(), {"key", "label", "text", "is_hint"}},
           {api.result_cards(),
            {"title", "subtitle", "pages", "file_id", "page_count", "hidden_pages", "collapsed"}},
           {api.history_rows(), {"name", "folder", "path", "favourite"}},
           {api.pin_rows(), {"path", "label", "page", "open_side"}},
           {api.candidate_folder_rows(), {"label", "path", "checked"}},
           {api.duplicate_copies(), {"file_name", "folder", "path", "shown_path"}},
           {api.recent_searches(), {"text"}},
           {api.indexed_folder_rows(), {"text"}},
           {api.tips(), {"key", "text"}},
           {api.left_side()->match_rects(), {"x", "y", "w", "h"}},
           {api.left_side()->outline_rows(), {"title", "depth", "outline_index", "page"}},
       }) {
    QStringList roles;
    const auto names = row.model->roleNames();
    // Walks the role numbers upwards from Qt::UserRole until one is missing. This checks the order
    // as well as the names, and a gap in the numbering would cut the list short.
    for (int role = Qt::UserRole; names.contains(role); ++role) roles << names[role];
    EXPECT_EQ(roles, row.roles);
  }
  RowModel<CardPageRow> pages;
  QStringList page_roles;
  for (int role = Qt::UserRole; pages.roleNames().contains(role); ++role) {
    page_roles << pages.roleNames()[role];
  }
  EXPECT_EQ(page_roles, (QStringList{"file_name", "badge", "heading", "missing", "page_range",
                                     "chrome", "folder", "path", "snippet", "snippet_dark",
                                     "snippet_light", "file_id", "page", "score", "from_ocr"}));
}

TEST(RowModel, AStringListReadsAsModelData) {
  StringListModel searches;
  searches.set_rows({"power supply", "relay"});
  // QML offers modelData for a model with a single role, so the delegate can read the string
  // without knowing that the role is called text.
  RepeaterView view(&searches,
                    "Item { objectName: \"row\"; required property var modelData; "
                    "property string shown: modelData }");
  ASSERT_TRUE(view.ok()) << view.errors().toStdString();
  ASSERT_EQ(view.delegates().size(), 2u);
  EXPECT_EQ(view.delegates()[1]->property("shown").toString(), "relay");
}

// Builds a card whose page_count follows from its page names, so adding or dropping a name changes
// the card's own row too. With the same number of names, only the nested page rows differ.
CardRow card(int file_id, std::vector<QString> page_names, bool collapsed = false) {
  CardRow row;
  row.title = QString("file %1").arg(file_id);
  row.file_id = file_id;
  row.collapsed = collapsed;
  for (const QString& name : page_names) {
    CardPageRow page;
    page.file_name = name;
    page.file_id = file_id;
    row.pages.push_back(page);
  }
  row.page_count = static_cast<int>(row.pages.size());
  return row;
}

TEST(CardRowModel, PageRowsOfACardAreUpdatedInPlaceWithIt) {
  CardRowModel cards;
  cards.set_rows({card(1, {"a", "b"}), card(2, {"c"})});
  CardPageRowModel* first_pages = cards.pages_of(0);
  ASSERT_NE(first_pages, nullptr);
  // The pages value seen by QML and the pointer from pages_of() must be the same object.
  EXPECT_EQ(cards.value(0, "pages").value<QObject*>(), first_pages);

  QSignalSpy card_changes(&cards, &QAbstractItemModel::dataChanged);
  QSignalSpy page_resets(first_pages, &QAbstractItemModel::modelReset);
  QSignalSpy page_changes(first_pages, &QAbstractItemModel::dataChanged);
  // A new page text on card 0 changes its page model only; folding card 1
  // changes the card row only.
  cards.set_rows({card(1, {"a", "B"}), card(2, {"c"}, true)});
  EXPECT_EQ(cards.pages_of(0), first_pages);
  EXPECT_EQ(page_resets.count(), 0);
  ASSERT_EQ(page_changes.count(), 1);
  // The first argument of dataChanged is the top left index, which names the changed row.
  EXPECT_EQ(page_changes[0][0].toModelIndex().row(), 1);
  ASSERT_EQ(card_changes.count(), 1);
  EXPECT_EQ(card_changes[0][0].toModelIndex().row(), 1);
  EXPECT_TRUE(cards.value(1, "collapsed").toBool());

  cards.set_rows({card(1, {"a"})});
  EXPECT_EQ(cards.count(), 1);
  // The page model of the removed card is dropped along with its row, so the lookup is now out of
  // range.
  EXPECT_EQ(cards.pages_of(1), nullptr);
  EXPECT_EQ(cards.pages_of(0)->count(), 1);
}

TEST(CardRowModel, ADelegateKeepsItsPageRowsAcrossAPublish) {
  CardRowModel cards;
  cards.set_rows({card(7, {"a", "b"})});
  RepeaterView view(&cards,
                    "Item { objectName: \"row\"; required property var pages; "
                    "property int page_rows: pages.count }");
  ASSERT_TRUE(view.ok()) << view.errors().toStdString();
  QQuickItem* before = view.delegates()[0];
  // The pages pointer stays the same, so the binding on pages.count gets its new value from the
  // nested model's count_changed signal. The card's row changes as well, because page_count goes
  // from 2 to 3.
  cards.set_rows({card(7, {"a", "b", "c"})});
  EXPECT_EQ(view.delegates()[0], before);
  EXPECT_EQ(before->property("page_rows").toInt(), 3);
}

}  // namespace
}  // namespace marlpdf::ui
