// What the QML tests of the UI module need beyond QtTest, as the singleton
// `UiTestSupport` of the module MarlPdf.UiTest:
//  - the accessibility interface of an item, as an assistive technology
//    sees it (role, name, check state, actions), and its two actions that
//    the widgets answer: press and set-value;
//  - a real LibraryEntry list model that a test fills row by row, updated
//    in place as the window's lists are.
// UI thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QObject>
#include <QQuickItem>
#include <QVariantList>
#include <QVariantMap>

#include "ui/api/row_models.h"

namespace marlpdf::ui {

class UiTestSupport : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QAbstractListModel* library_rows READ library_rows CONSTANT)

 public:
  explicit UiTestSupport(QObject* parent = nullptr);

  // {role, name, checkable, checked, actions}; empty when the item has no
  // accessibility interface.
  Q_INVOKABLE QVariantMap accessible(QQuickItem* item) const;
  // Runs the item's press action; false when it does not offer one.
  Q_INVOKABLE bool press(QQuickItem* item) const;
  // The set-value action of an editable text: replaces its text.
  Q_INVOKABLE bool set_value(QQuickItem* item, const QString& text) const;

  QAbstractListModel* library_rows() { return &library_rows_; }
  // Each row a map of name, folder, path, favourite; rows are updated in
  // place (dataChanged), added or removed at the end.
  Q_INVOKABLE void set_library_rows(const QVariantList& rows);

 private:
  RowModel<LibraryEntry> library_rows_;
};

}  // namespace marlpdf::ui
