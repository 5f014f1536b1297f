// The clips window's interface: the board's size, its clips (one row per
// floated clip, in float order) and the four callbacks its cards emit. The
// controller owns the object, writes the rows and the size, and connects
// the callbacks; the window binds to it. (Creatable in QML for the
// component tests.) UI thread only; QtCore and QtGui
// only, so controller tests use it without a QML engine.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QUrl>

#include "ui/api/row_models.h"
#include "ui/api/ui_property.h"

namespace marlpdf::ui {

// One clip on the board: its picture (an image://clip/<serial> URL), its
// caption "{name}, page {n}", and its rectangle in board pixels.
struct ClipRow {
  QUrl image;
  QString label;
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  bool operator==(const ClipRow&) const = default;
};
template <>
struct RowTraits<ClipRow> {
  static QList<QByteArray> role_names() { return {"image", "label", "x", "y", "width", "height"}; }
  static QVariantList values(const ClipRow& r) {
    return {r.image, r.label, r.x, r.y, r.width, r.height};
  }
};

class ClipsWindowApi : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(marlpdf::ui::RowListModel* clips READ clips CONSTANT)
  MARL_UI_PROPERTY(float, board_width, 100)
  MARL_UI_PROPERTY(float, board_height, 100)

 public:
  explicit ClipsWindowApi(QObject* parent = nullptr);

  RowModel<ClipRow>* clips() const { return clips_; }

 signals:
  void open_clip_page(int index);
  void close_clip(int index);
  void drag_clip(int index, float x, float y);
  void resize_clip(int index, float width, float height);

 private:
  RowModel<ClipRow>* clips_;
};

}  // namespace marlpdf::ui
