/*
 * Draws the mark from fixed paths in grid units, which fit() scales to item pixels on each paint.
 * The property setters go through write(), which stores the value and schedules a repaint; paint()
 * then reads the radius and the stroke widths. Its two lambdas, fill and stroke, map a path,
 * intersect it with the rounded body and fill the result, so the order of their calls is the
 * stacking order.
 */
#include "ui/product_mark_drawing.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <cmath>

namespace marlpdf::ui {
namespace {

// The grid's origin and extent, in grid units.
constexpr qreal grid_origin = 1;
constexpr qreal grid_extent = 30;

// The sides and bottom run to 0 and 32, past the grid's 1 to 31, so the visible edge there comes
// from the cut to the body.
QPainterPath upper_band() {
  QPainterPath p;
  p.moveTo(0, 13.4);
  p.cubicTo(5, 11.8, 9, 14.6, 16, 13.4);
  p.cubicTo(23, 12.2, 27, 12, 32, 13.4);
  p.lineTo(32, 32);
  p.lineTo(0, 32);
  p.closeSubpath();
  return p;
}

QPainterPath lower_band() {
  QPainterPath p;
  p.moveTo(0, 23.2);
  p.cubicTo(6, 21.8, 10, 24.2, 16, 23.2);
  p.cubicTo(22, 22.2, 26, 22, 32, 23.2);
  p.lineTo(32, 32);
  p.lineTo(0, 32);
  p.closeSubpath();
  return p;
}

// Stem, cross bar and dome.
QPainterPath gold_mark() {
  QPainterPath p;
  p.moveTo(16, 7);
  p.lineTo(16, 11.6);
  p.moveTo(12.9, 7.2);
  p.lineTo(19.1, 7.2);
  p.moveTo(13.6, 7.2);
  p.cubicTo(13.6, 4.6, 14.6, 3.2, 16, 3.2);
  p.cubicTo(17.4, 3.2, 18.4, 4.6, 18.4, 7.2);
  return p;
}

QPainterPath page() {
  QPainterPath p;
  p.moveTo(10.2, 11.4);
  p.lineTo(18.6, 11.4);
  p.lineTo(21.8, 14.6);
  p.lineTo(21.8, 19.6);
  p.cubicTo(21.8, 23.4, 19.1, 26.2, 16, 27.5);
  p.cubicTo(12.9, 26.2, 10.2, 23.4, 10.2, 19.6);
  p.closeSubpath();
  return p;
}

// Its diagonal is the slanted edge of page(); move the points (18.6, 11.4) and (21.8, 14.6) in
// both.
QPainterPath folded_corner() {
  QPainterPath p;
  p.moveTo(18.6, 11.4);
  p.lineTo(18.6, 14.6);
  p.lineTo(21.8, 14.6);
  p.closeSubpath();
  return p;
}

// Open segments, visible only when stroked. The gap between them holds highlighted_line() at 19.3,
// midway between 16.1 and 22.5.
QPainterPath text_lines() {
  QPainterPath p;
  p.moveTo(12.8, 16.1);
  p.lineTo(17.2, 16.1);
  p.moveTo(12.8, 22.5);
  p.lineTo(16.4, 22.5);
  return p;
}

QPainterPath highlighted_line() {
  QPainterPath p;
  p.moveTo(12.8, 19.3);
  p.lineTo(19.2, 19.3);
  return p;
}

// Maps the grid onto the square [inset, size - inset].
QPainterPath fit(const QPainterPath& grid_path, qreal size, qreal inset) {
  const qreal unit = (size - 2 * inset) / grid_extent;
  QTransform t;
  // The translation is applied after the scaling, so it is in pixels. Size 60 and inset 3 give
  // unit 1.8 and offset 1.2: grid 1 lands on 3, grid 31 on 57.
  t.translate(inset - grid_origin * unit, inset - grid_origin * unit);
  t.scale(unit, unit);
  return t.map(grid_path);
}

}  // namespace

ProductMarkDrawing::ProductMarkDrawing(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
}

void ProductMarkDrawing::write(qreal& member, qreal value) {
  if (member == value) return;
  member = value;
  update();
}

void ProductMarkDrawing::paint(QPainter* painter) {
  const qreal size = std::min(width(), height());
  // The negated test also turns away NaN.
  if (!(size > 0) || !std::isfinite(size)) return;
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);

  QPainterPath body;
  body.addRoundedRect(QRectF(0, 0, size, size), corner_radius_, corner_radius_);
  painter->fillPath(body, QColor(0x2b, 0x44, 0x47));

  // Everything below is cut to the body's outline.
  const auto fill = [&](const QPainterPath& grid_path, const QBrush& brush) {
    painter->fillPath(fit(grid_path, size, 0).intersected(body), brush);
  };
  const auto stroke = [&](const QPainterPath& grid_path, qreal width, const QColor& colour) {
    // Widths start at 0, so a stroke stays undrawn until its property is set.
    if (!(width > 0)) return;
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setMiterLimit(4);
    // Stroking follows the mapping, so the width is in pixels, half of it on either side of the
    // path.
    const QPainterPath outline = stroker.createStroke(fit(grid_path, size, width / 2));
    painter->fillPath(outline.intersected(body), colour);
  };

  const QColor amber(0xf4, 0xc1, 0x52);
  // The gradient spans the whole square, so the page shows just its middle part.
  QLinearGradient paper(0, 0, 0, size);
  paper.setColorAt(0, QColor(0xff, 0xff, 0xff));
  paper.setColorAt(1, QColor(0xd6, 0xe2, 0xdf));

  fill(upper_band(), QColor(0x1d, 0x32, 0x35));
  fill(lower_band(), QColor(0x12, 0x22, 0x24));
  stroke(gold_mark(), mark_stroke_width_, amber);
  fill(page(), paper);
  fill(folded_corner(), QColor(0x9f, 0xb6, 0xb1));
  stroke(text_lines(), lines_stroke_width_, QColor(0x9d, 0xb1, 0xad));
  // The wide translucent glow first, the opaque line over it.
  stroke(highlighted_line(), glow_stroke_width_, QColor(0xf4, 0xc1, 0x52, 0x59));
  stroke(highlighted_line(), highlight_stroke_width_, amber);
}

}  // namespace marlpdf::ui
