// The drawing behind Icon and the viewer's match sparkle: SVG path data in a
// square grid, scaled onto the item while a stroke keeps its width in
// pixels, with round caps and joins.
//
// A painted item rather than a Qt Quick Shape: where the window draws with
// the software renderer, that renderer paints a Shape that a clip cuts away
// entirely with no clip at all, over whatever lies where the shape would be,
// and leaves it there. A painted item reaches the renderer as a picture,
// which it clips like any other. That renderer fails on a picture drawn
// mirrored, so no icon may be scaled below 0. UI thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QString>
#include <QStringView>

namespace marlpdf::ui {

// The path that SVG path data describes: the commands M, L, H, V, C, Q, A
// and Z, absolute (capital) or relative, numbers separated by spaces or
// commas, a repeated command's letter left out. Parsing stops at the first
// thing it does not understand and keeps what came before it.
QPainterPath svg_path(QStringView data);

class IconDrawing : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  // Stroked in `ink`, and filled too while `fill_outline`.
  Q_PROPERTY(QString outline_data READ outline_data WRITE write_outline_data)
  // Filled in `ink` over the outline; no stroke.
  Q_PROPERTY(QString fill_data READ fill_data WRITE write_fill_data)
  // The side of the data's square grid, mapped onto `drawn_size` pixels
  // from the item's top-left corner.
  Q_PROPERTY(qreal grid READ grid WRITE write_grid)
  Q_PROPERTY(qreal drawn_size READ drawn_size WRITE write_drawn_size)
  Q_PROPERTY(qreal line_width READ line_width WRITE write_line_width)
  Q_PROPERTY(QColor ink READ ink WRITE write_ink)
  Q_PROPERTY(bool fill_outline READ fill_outline WRITE write_fill_outline)

 public:
  explicit IconDrawing(QQuickItem* parent = nullptr);

  void paint(QPainter* painter) override;

  QString outline_data() const { return outline_data_; }
  QString fill_data() const { return fill_data_; }
  qreal grid() const { return grid_; }
  qreal drawn_size() const { return drawn_size_; }
  qreal line_width() const { return line_width_; }
  QColor ink() const { return ink_; }
  bool fill_outline() const { return fill_outline_; }

  void write_outline_data(const QString& value);
  void write_fill_data(const QString& value);
  void write_grid(qreal value) { write(grid_, value); }
  void write_drawn_size(qreal value) { write(drawn_size_, value); }
  void write_line_width(qreal value) { write(line_width_, value); }
  void write_ink(const QColor& value);
  void write_fill_outline(bool value);

 private:
  void write(qreal& member, qreal value);

  QString outline_data_;
  QString fill_data_;
  QPainterPath outline_;
  QPainterPath fill_;
  qreal grid_ = 24;
  qreal drawn_size_ = 0;
  qreal line_width_ = 1;
  QColor ink_ = Qt::black;
  bool fill_outline_ = false;
};

}  // namespace marlpdf::ui
