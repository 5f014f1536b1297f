// What the QML tests of the UI module need beyond QtTest, as the singleton
// `UiTestSupport` of the module MarlPdf.UiTest:
//  - the accessibility interface of an item, as an assistive technology
//    sees it (role, name, states, actions), and its actions that
//    the widgets answer: press and set-value;
//  - a real LibraryEntry list model that a test fills row by row, updated
//    in place as the window's lists are;
//  - an item rendered on its own into an image whose pixels a test reads
//    (QtTest's grabImage cuts the item's place out of the whole window, with
//    whatever else lies there).
// UI thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QImage>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>
#include <QQuickItem>
#include <QWindow>
#include <QVariantList>
#include <QVariantMap>

#include "ui/api/row_models.h"

namespace marlpdf::ui {

// Pixels of a grabbed item, in device pixels (the tests run at ratio 1).
class GrabbedImage : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(int width READ width CONSTANT)
  Q_PROPERTY(int height READ height CONSTANT)

 public:
  explicit GrabbedImage(QImage image) : image_(std::move(image)) {}

  int width() const { return image_.width(); }
  int height() const { return image_.height(); }
  // Channels 0…255 of an unpremultiplied pixel; 0 outside the image.
  Q_INVOKABLE int red(int x, int y) const { return pixel(x, y).red(); }
  Q_INVOKABLE int green(int x, int y) const { return pixel(x, y).green(); }
  Q_INVOKABLE int blue(int x, int y) const { return pixel(x, y).blue(); }
  Q_INVOKABLE int alpha(int x, int y) const { return pixel(x, y).alpha(); }
  Q_INVOKABLE bool equals(GrabbedImage* other) const;
  // The rightmost column in [x0, x1) with a pixel of alpha above
  // `min_alpha` in rows [y0, y1): where drawn text ends. -1 when none.
  Q_INVOKABLE int ink_right(int x0, int y0, int x1, int y1, int min_alpha = 60) const;
  Q_INVOKABLE bool save(const QString& path) const { return image_.save(path); }

 private:
  QColor pixel(int x, int y) const;

  QImage image_;
};

class UiTestSupport : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QAbstractListModel* library_rows READ library_rows CONSTANT)

 public:
  explicit UiTestSupport(QObject* parent = nullptr);

  // {role, name, value, description, checkable, checked, selected,
  // expandable, expanded, collapsed, disabled, focusable, actions,
  // in_tree}; empty when the item
  // has no accessibility interface. `in_tree`: a screen reader walking the
  // tree meets the item (it is shown, and a child of its accessible
  // parent).
  Q_INVOKABLE QVariant accessible(QQuickItem* item) const;
  // Runs the item's press action; false when it does not offer one.
  Q_INVOKABLE bool press(QQuickItem* item) const;
  // Runs the item's action of that name ("Toggle", "Press", ...); false
  // when it does not offer one.
  Q_INVOKABLE bool do_action(QQuickItem* item, const QString& name) const;
  // The set-value action of an editable text: replaces its text.
  Q_INVOKABLE bool set_value(QQuickItem* item, const QString& text) const;
  // The pointer shape (Qt::CursorShape) the window shows now, as the items
  // under the pointer have set it.
  Q_INVOKABLE int cursor_shape(QWindow* window) const;
  // Turns the Controls' hover on or off, as a desktop has it on: the
  // offscreen platform turns it off, and a control made meanwhile then
  // never shows a hover (a menu entry never takes the highlight). Controls
  // made after the call follow it.
  Q_INVOKABLE void set_hover_effects(bool on) const;

  // The file URL of a PNG of `width` x `height` filled with `colour`, for
  // items that show a picture; empty when it cannot be written. The files
  // go with the singleton.
  Q_INVOKABLE QUrl solid_image(int width, int height, const QColor& colour);
  // Renders `item` and its children alone on a transparent ground, waiting
  // for the render; null when that fails. The image belongs to the caller.
  Q_INVOKABLE marlpdf::ui::GrabbedImage* grab(QQuickItem* item) const;

  // Every tooltip trigger in the item tree under `item` (the item's own
  // too), in tree order: the hover handlers of the type TooltipTrigger,
  // which QtTest's findChild does not see.
  Q_INVOKABLE QVariantList tooltip_triggers(QQuickItem* item) const;

  QAbstractListModel* library_rows() { return &library_rows_; }
  // Each row a map of name, folder, path, favourite; rows are updated in
  // place (dataChanged), added or removed at the end.
  Q_INVOKABLE void set_library_rows(const QVariantList& rows);
  // Fills one list of the window's interface as the controller would: `list`
  // is "query_chips" (key, label, text, is_hint), "tips" (key, text),
  // "history_rows" / "favourite_rows" (name, folder, path, favourite),
  // "pin_rows" (path, label, page, open_side), "result_cards" (title,
  // subtitle, file_id, page_count, hidden_pages, collapsed and `pages`, a
  // list of the CardPageRow fields, where `styled` stands for both styled
  // snippets and a missing file_id is the card's), "indexed_folder_rows",
  // "skipped_folder_rows" or "recent_searches" (strings), "duplicate_copies"
  // (file_name, folder, path), "candidate_folder_rows" (label, path,
  // checked; replaced whole); or a ViewerSideView's "match_rects" (x, y,
  // w, h). False for another list or object.
  Q_INVOKABLE bool set_api_rows(QObject* api, const QString& list, const QVariantList& rows) const;
  // Fills a clips window's `clips` (image, label, x, y, width, height) as
  // the controller would; false for another object.
  Q_INVOKABLE bool set_clip_rows(QObject* clips_api, const QVariantList& rows) const;

 private:
  RowModel<LibraryEntry> library_rows_;
  QTemporaryDir images_;
  int image_count_ = 0;
};

}  // namespace marlpdf::ui
