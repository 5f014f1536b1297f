/*
 * Turns SVG path data into painter paths and draws them scaled onto the item. svg_path reads the
 * text through a PathReader, carrying the current point and the subpath's start from command to
 * command, and passes arcs to arc_to, which appends cubic curves. The data setters parse a string
 * only when it changes and keep the path, so paint has only to scale, fill and stroke it.
 */
#include "ui/icon_drawing.h"

#include <QPainter>
#include <QPen>
#include <QTransform>
#include <cmath>
#include <numbers>
#include <optional>

namespace marlpdf::ui {
namespace {

// Reads SVG path data left to right.
class PathReader {
 public:
  explicit PathReader(QStringView data) : data_(data) {}

  bool at_end() {
    skip_separators();
    return i_ >= data_.size();
  }
  // A command letter next (after separators)?
  std::optional<QChar> command() {
    skip_separators();
    if (i_ < data_.size() && data_[i_].isLetter()) return data_[i_++];
    return std::nullopt;
  }
  // Looks at one character only, so true does not promise that number() succeeds: a lone "-"
  // passes here and fails there.
  bool number_next() {
    skip_separators();
    if (i_ >= data_.size()) return false;
    const QChar c = data_[i_];
    return c.isDigit() || c == u'.' || c == u'-' || c == u'+';
  }
  // Takes the longest number at the cursor and needs no separator after it: "1.5.5-2" reads as
  // 1.5, .5 and -2. Without a digit the cursor goes back to where the number would have started.
  std::optional<qreal> number() {
    skip_separators();
    const qsizetype start = i_;
    if (i_ < data_.size() && (data_[i_] == u'-' || data_[i_] == u'+')) ++i_;
    bool digits = false;
    while (i_ < data_.size() && data_[i_].isDigit()) ++i_, digits = true;
    if (i_ < data_.size() && data_[i_] == u'.') {
      ++i_;
      while (i_ < data_.size() && data_[i_].isDigit()) ++i_, digits = true;
    }
    if (!digits) {
      i_ = start;
      return std::nullopt;
    }
    if (i_ < data_.size() && (data_[i_] == u'e' || data_[i_] == u'E')) {
      // The exponent is taken only when a digit follows; otherwise the number ends before the "e",
      // which is left to be read as a command.
      qsizetype e = i_ + 1;
      if (e < data_.size() && (data_[e] == u'-' || data_[e] == u'+')) ++e;
      if (e < data_.size() && data_[e].isDigit()) {
        while (e < data_.size() && data_[e].isDigit()) ++e;
        i_ = e;
      }
    }
    bool ok = false;
    const qreal value = data_.sliced(start, i_ - start).toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
  }
  // An arc's flag: a single 0 or 1, which needs no separator after it.
  std::optional<bool> flag() {
    // In "0110,5" two calls give 0 and 1 and leave 10 and 5 for the end point; number() would take
    // "0110" whole.
    skip_separators();
    if (i_ < data_.size() && (data_[i_] == u'0' || data_[i_] == u'1')) return data_[i_++] == u'1';
    return std::nullopt;
  }

 private:
  void skip_separators() {
    while (i_ < data_.size() && (data_[i_].isSpace() || data_[i_] == u',')) ++i_;
  }

  QStringView data_;
  qsizetype i_ = 0;
};

// The elliptical arc from `from` to `to` as cubic curves of at most a
// quarter turn each, from its endpoint form (the centre is found as SVG
// defines it; radii too small to reach are scaled up).
void arc_to(QPainterPath& path, QPointF from, qreal rx, qreal ry, qreal rotation_degrees,
            bool large_arc, bool sweep, QPointF to) {
  if (from == to) return;
  rx = std::abs(rx);
  ry = std::abs(ry);
  if (rx == 0 || ry == 0) {
    path.lineTo(to);
    return;
  }
  const qreal phi = rotation_degrees * std::numbers::pi / 180;
  const qreal c = std::cos(phi);
  const qreal s = std::sin(phi);
  // Half the chord, turned below into the ellipse's own axes (x1, y1), where its equation has no
  // mixed term.
  const qreal dx = (from.x() - to.x()) / 2;
  const qreal dy = (from.y() - to.y()) / 2;
  const qreal x1 = c * dx + s * dy;
  const qreal y1 = -s * dx + c * dy;
  // The square of the factor the radii lack. From (40,0) to (0,0) with both radii 10, x1 is 20 and
  // reach 4, so the radii double to 20 and just span the chord.
  const qreal reach = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  if (reach > 1) {
    rx *= std::sqrt(reach);
    ry *= std::sqrt(reach);
  }
  const qreal num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const qreal den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  // After the scaling above num should be 0, but rounding can put it just below; the clamp keeps
  // the root from becoming NaN.
  qreal k = den > 0 ? std::sqrt(std::max<qreal>(0, num / den)) : 0;
  // Two centres fit, one on each side of the chord; equal flags choose the negative root.
  if (large_arc == sweep) k = -k;
  const qreal cx1 = k * rx * y1 / ry;
  const qreal cy1 = -k * ry * x1 / rx;
  const qreal cx = c * cx1 - s * cy1 + (from.x() + to.x()) / 2;
  const qreal cy = s * cx1 + c * cy1 + (from.y() + to.y()) / 2;
  const auto angle = [](qreal ux, qreal uy, qreal vx, qreal vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const qreal ux = (x1 - cx1) / rx;
  const qreal uy = (y1 - cy1) / ry;
  const qreal start = angle(1, 0, ux, uy);
  // atan2 gives the shorter way round. The sign must follow `sweep`, so a full turn is added or
  // taken off: -90 degrees with `sweep` set becomes 270.
  qreal turn = angle(ux, uy, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
  if (!sweep && turn > 0) turn -= 2 * std::numbers::pi;
  if (sweep && turn < 0) turn += 2 * std::numbers::pi;

  // The 1e-9 keeps a rounding error from adding a piece: a quarter turn computed as a hair over 1
  // stays one curve, and 270 degrees gives three.
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(turn) / (std::numbers::pi / 2) - 1e-9)));
  const qreal step = turn / pieces;
  // About 0.5523 of the tangent for a quarter turn. It is negative for a negative turn, which
  // points the handles along the drawing direction.
  const qreal handle = 4.0 / 3.0 * std::tan(step / 4);
  const auto point = [&](qreal a) {
    return QPointF(cx + c * rx * std::cos(a) - s * ry * std::sin(a),
                   cy + s * rx * std::cos(a) + c * ry * std::sin(a));
  };
  const auto tangent = [&](qreal a) {
    return QPointF(-c * rx * std::sin(a) - s * ry * std::cos(a),
                   -s * rx * std::sin(a) + c * ry * std::cos(a));
  };
  for (int i = 0; i < pieces; ++i) {
    const qreal a1 = start + i * step;
    const qreal a2 = a1 + step;
    // The last piece ends on `to` itself, not on a computed point, so the next segment joins
    // without a gap.
    const QPointF end = i + 1 == pieces ? to : point(a2);
    path.cubicTo(point(a1) + handle * tangent(a1), end - handle * tangent(a2), end);
  }
}

}  // namespace

QPainterPath svg_path(QStringView data) {
  QPainterPath path;
  PathReader in(data);
  QPointF current;
  QPointF subpath_start;
  // Kept between passes so that bare numbers repeat it: "M1 1 l2 0 0 2" draws lines to (3,1) and
  // (3,3).
  QChar command;
  while (!in.at_end()) {
    if (auto letter = in.command()) {
      command = *letter;
    } else if (command.isNull() || !in.number_next()) {
      break;  // Numbers before any command, or something unknown.
    }
    const bool relative = command.isLower();
    // Fixed before `current` moves: all points of a relative curve count from where the curve
    // starts, not from each other.
    const QPointF origin = relative ? current : QPointF();
    const auto point = [&]() -> std::optional<QPointF> {
      const auto x = in.number();
      if (!x) return std::nullopt;
      const auto y = in.number();
      if (!y) return std::nullopt;
      return origin + QPointF(*x, *y);
    };
    switch (command.toUpper().unicode()) {
      case u'M': {
        const auto p = point();
        if (!p) return path;
        path.moveTo(*p);
        current = subpath_start = *p;
        // Further pairs are lines.
        command = relative ? QChar(u'l') : QChar(u'L');
        break;
      }
      case u'L': {
        const auto p = point();
        if (!p) return path;
        path.lineTo(*p);
        current = *p;
        break;
      }
      case u'H': {
        const auto x = in.number();
        if (!x) return path;
        current.setX(*x + (relative ? current.x() : 0));
        path.lineTo(current);
        break;
      }
      case u'V': {
        const auto y = in.number();
        if (!y) return path;
        current.setY(*y + (relative ? current.y() : 0));
        path.lineTo(current);
        break;
      }
      case u'C': {
        const auto c1 = point();
        // Each read depends on the one before, so `p` alone tells whether all succeeded, and an
        // incomplete curve adds nothing to the path.
        const auto c2 = c1 ? point() : std::nullopt;
        const auto p = c2 ? point() : std::nullopt;
        if (!p) return path;
        path.cubicTo(*c1, *c2, *p);
        current = *p;
        break;
      }
      case u'Q': {
        const auto c1 = point();
        const auto p = c1 ? point() : std::nullopt;
        if (!p) return path;
        path.quadTo(*c1, *p);
        current = *p;
        break;
      }
      case u'A': {
        const auto rx = in.number();
        const auto ry = rx ? in.number() : std::nullopt;
        const auto rotation = ry ? in.number() : std::nullopt;
        const auto large = rotation ? in.flag() : std::nullopt;
        const auto sweep = large ? in.flag() : std::nullopt;
        const auto p = sweep ? point() : std::nullopt;
        if (!p) return path;
        arc_to(path, current, *rx, *ry, *rotation, *large, *sweep, *p);
        current = *p;
        break;
      }
      case u'Z':
        path.closeSubpath();
        // A relative command after Z counts from here: "M5 5 h10 z l1 0" ends at (6,5).
        current = subpath_start;
        // A number right after Z starts nothing.
        command = QChar();
        break;
      default:
        return path;
    }
  }
  return path;
}

IconDrawing::IconDrawing(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
}

void IconDrawing::write(qreal& member, qreal value) {
  if (member == value) return;
  member = value;
  update();
}

void IconDrawing::write_outline_data(const QString& value) {
  if (outline_data_ == value) return;
  outline_data_ = value;
  outline_ = svg_path(value);
  update();
}

void IconDrawing::write_fill_data(const QString& value) {
  if (fill_data_ == value) return;
  fill_data_ = value;
  fill_ = svg_path(value);
  update();
}

void IconDrawing::write_ink(const QColor& value) {
  if (ink_ == value) return;
  ink_ = value;
  update();
}

void IconDrawing::write_fill_outline(bool value) {
  if (fill_outline_ == value) return;
  fill_outline_ = value;
  update();
}

void IconDrawing::paint(QPainter* painter) {
  // Without a positive drawn_size_ the grid fits the shorter side: a 20 by 16 item with a grid of
  // 24 scales by 16/24.
  const qreal size = drawn_size_ > 0 ? drawn_size_ : std::min(width(), height());
  // Written as !(x > 0) so that NaN is turned away along with zero and negative values.
  if (!(size > 0) || !std::isfinite(size) || !(grid_ > 0) || !std::isfinite(grid_)) return;
  painter->setRenderHint(QPainter::Antialiasing);
  const QTransform onto_item = QTransform::fromScale(size / grid_, size / grid_);
  // The path is mapped instead of scaling the painter, which would scale the pen's width too.
  const QPainterPath outline = onto_item.map(outline_);
  if (fill_outline_) painter->fillPath(outline, ink_);
  // A width of 0 must skip the stroke, because QPen draws it as a one-pixel line, not as none.
  if (line_width_ > 0 && std::isfinite(line_width_))
    painter->strokePath(outline, QPen(ink_, line_width_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  if (!fill_.isEmpty()) painter->fillPath(onto_item.map(fill_), ink_);
}

}  // namespace marlpdf::ui
