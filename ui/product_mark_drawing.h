// The drawing behind ProductMark, the product mark: a rounded dark square
// holding eight vector shapes, cut to the square's rounded outline.
//
// The shapes are constant data in a 30-unit grid whose top-left corner is
// (1, 1); a filled shape maps that grid onto the item's square, a stroked one
// onto the square shrunk by its stroke width (so the stroke stays inside).
// The corner radius and the four stroke widths are set by the QML component
// as fractions of its size. Colours never follow the theme. UI thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QQuickPaintedItem>

namespace marlpdf::ui {

class ProductMarkDrawing : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal corner_radius READ corner_radius WRITE write_corner_radius)
  Q_PROPERTY(qreal mark_stroke_width READ mark_stroke_width WRITE write_mark_stroke_width)
  Q_PROPERTY(qreal lines_stroke_width READ lines_stroke_width WRITE write_lines_stroke_width)
  Q_PROPERTY(qreal glow_stroke_width READ glow_stroke_width WRITE write_glow_stroke_width)
  Q_PROPERTY(
      qreal highlight_stroke_width READ highlight_stroke_width WRITE write_highlight_stroke_width)

 public:
  explicit ProductMarkDrawing(QQuickItem* parent = nullptr);

  void paint(QPainter* painter) override;

  qreal corner_radius() const { return corner_radius_; }
  qreal mark_stroke_width() const { return mark_stroke_width_; }
  qreal lines_stroke_width() const { return lines_stroke_width_; }
  qreal glow_stroke_width() const { return glow_stroke_width_; }
  qreal highlight_stroke_width() const { return highlight_stroke_width_; }

  void write_corner_radius(qreal value) { write(corner_radius_, value); }
  void write_mark_stroke_width(qreal value) { write(mark_stroke_width_, value); }
  void write_lines_stroke_width(qreal value) { write(lines_stroke_width_, value); }
  void write_glow_stroke_width(qreal value) { write(glow_stroke_width_, value); }
  void write_highlight_stroke_width(qreal value) { write(highlight_stroke_width_, value); }

 private:
  void write(qreal& member, qreal value);

  qreal corner_radius_ = 0;
  qreal mark_stroke_width_ = 0;
  qreal lines_stroke_width_ = 0;
  qreal glow_stroke_width_ = 0;
  qreal highlight_stroke_width_ = 0;
};

}  // namespace marlpdf::ui
