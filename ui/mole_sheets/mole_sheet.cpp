#include "ui/mole_sheets/mole_sheet.h"

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <cmath>
#include <numbers>

namespace marlpdf::ui {
namespace {

// ---- Colours ----------------------------------------------------------------

struct Palette {
  QColor outline;
  QColor fur;
  QColor belly;
  QColor pink;  // snout and paws
  QColor eye;
  QColor soil;
  QColor soil_edge;
  QColor hole;
  QColor paper;
  QColor ink;     // lines on the page
  QColor accent;  // magnifier, spectacles, keyboard
  QColor gold;    // sparkles
  QColor mark;    // question and exclamation marks, the sleeping z
};

// Fur light enough to stand out on the dark dock, darker on the light one;
// the outline stays dark on both so the figure reads as one shape.
Palette palette(bool dark) {
  if (dark) {
    return {QColor(0x2e, 0x21, 0x1c), QColor(0xa0, 0x89, 0x7a), QColor(0xc9, 0xb4, 0xa4),
            QColor(0xf2, 0xa3, 0xad), QColor(0x10, 0x14, 0x16), QColor(0x7a, 0x5e, 0x48),
            QColor(0x4a, 0x36, 0x2a), QColor(0x24, 0x1a, 0x15), QColor(0xf4, 0xf7, 0xf6),
            QColor(0x9d, 0xb1, 0xad), QColor(0x8f, 0xe3, 0xd1), QColor(0xf4, 0xc1, 0x52),
            QColor(0xe6, 0xee, 0xec)};
  }
  return {QColor(0x2e, 0x21, 0x1c), QColor(0x6f, 0x5a, 0x4e), QColor(0x9a, 0x82, 0x74),
          QColor(0xe2, 0x83, 0x8f), QColor(0x10, 0x14, 0x16), QColor(0xa0, 0x7e, 0x5e),
          QColor(0x5e, 0x46, 0x34), QColor(0x3a, 0x2a, 0x22), QColor(0xff, 0xff, 0xff),
          QColor(0x57, 0x70, 0x6d), QColor(0x0d, 0x75, 0x66), QColor(0xd9, 0x9a, 0x1e),
          QColor(0x0e, 0x1e, 0x1d)};
}

// ---- The mole, in cell coordinates --------------------------------------------
// The hole's rim lies at y 20; the body is an egg 15 × 14 above it, the
// snout and eyes on its front, a paw either side. A pose moves and varies
// these parts; extras (page, magnifier, dirt, marks) are drawn per row.

enum class Eyes { Open, Closed, Happy, Wide, Sad };

struct Pose {
  double sink = 0;    // px the body sits lower (into the hole)
  double lean = 0;    // px the body leans sideways
  double look = 0;    // px the eyes and snout turn sideways
  double look_y = 0;  // px the eyes look down
  QPointF left_paw;   // offsets of the paws from rest
  QPointF right_paw;
  Eyes eyes = Eyes::Open;
  bool spectacles = false;
};

constexpr double hole_rim = 20;

double wave(int frame, int period) { return std::sin(2 * std::numbers::pi * frame / period); }

void ellipse(QPainter& p, double cx, double cy, double w, double h, const QColor& fill,
             const QColor& edge) {
  p.setPen(QPen(edge, 1));
  p.setBrush(fill);
  p.drawEllipse(QRectF(cx - w / 2, cy - h / 2, w, h));
}

void dot(QPainter& p, double x, double y, const QColor& colour, int w = 1, int h = 1) {
  p.fillRect(QRect(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), w, h),
             colour);
}

// Pixels of a small glyph, one string per row, '#' set.
void glyph(QPainter& p, int x, int y, std::initializer_list<const char*> rows,
           const QColor& colour) {
  int row = 0;
  for (const char* line : rows) {
    for (int column = 0; line[column] != '\0'; ++column) {
      if (line[column] == '#') dot(p, x + column, y + row, colour);
    }
    ++row;
  }
}

void draw_mound(QPainter& p, const Palette& c) {
  ellipse(p, 17, 21.5, 29, 6, c.soil, c.soil_edge);
  ellipse(p, 17, 20, 16, 3, c.hole, c.hole);
}

void draw_eyes(QPainter& p, const Palette& c, const Pose& pose, double cx, double cy) {
  for (const double side : {-3.0, 3.0}) {
    const double x = cx + side + pose.look;
    const double y = cy + pose.look_y;
    switch (pose.eyes) {
      case Eyes::Open:
        dot(p, x, y, c.eye, 1, 2);
        break;
      case Eyes::Wide:
        dot(p, x - 0.5, y - 0.5, c.eye, 2, 2);
        break;
      case Eyes::Closed:
        dot(p, x - 0.5, y + 1, c.eye, 2, 1);
        break;
      case Eyes::Happy:
        glyph(p, static_cast<int>(std::lround(x)) - 1, static_cast<int>(std::lround(y)),
              {".#.", "#.#"}, c.eye);
        break;
      case Eyes::Sad:
        glyph(p, static_cast<int>(std::lround(x)) - 1, static_cast<int>(std::lround(y)),
              {"#.#", ".#."}, c.eye);
        break;
    }
    if (pose.spectacles) {
      p.setPen(QPen(c.accent, 1));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(std::lround(x) - 2, std::lround(y) - 1, 3, 3));
    }
  }
}

// The mole coming out of its hole.
void draw_mole(QPainter& p, const Palette& c, const Pose& pose) {
  const double cx = 17 + pose.lean;
  const double cy = 13 + pose.sink;
  p.save();
  p.setClipRect(QRectF(0, 0, mole_cell_width, hole_rim + 0.5), Qt::IntersectClip);
  ellipse(p, cx, cy, 15, 14, c.fur, c.outline);
  ellipse(p, cx, cy + 3, 8, 6, c.belly, c.belly);
  ellipse(p, cx + pose.look * 0.5, cy + 1.5, 4, 3, c.pink, c.outline);
  dot(p, cx + pose.look * 0.5 - 0.5, cy + 0.5, c.outline, 2, 1);
  draw_eyes(p, c, pose, cx, cy - 2.5);
  for (const auto& [x, offset] :
       {std::pair{cx - 6.5, pose.left_paw}, std::pair{cx + 6.5, pose.right_paw}}) {
    ellipse(p, x + offset.x(), cy + 4 + offset.y(), 5, 3, c.pink, c.outline);
  }
  p.restore();
}

// The mole on the ground, walking right; feet step in turn.
void draw_walker(QPainter& p, const Palette& c, int frame) {
  const double lift = frame == 0 ? 1 : 0;
  ellipse(p, 17, 21.5, 22, 2, c.soil, c.soil_edge);
  ellipse(p, 13, 20 - lift, 4, 2.5, c.pink, c.outline);
  ellipse(p, 21, 20 - (1 - lift), 4, 2.5, c.pink, c.outline);
  ellipse(p, 16, 14 + lift * 0.5, 16, 11, c.fur, c.outline);
  ellipse(p, 16, 16.5, 8, 4, c.belly, c.belly);
  ellipse(p, 24.5, 14.5, 4, 3, c.pink, c.outline);
  dot(p, 25.5, 13.5, c.outline, 1, 2);
  dot(p, 20, 11, c.eye, 1, 2);
  // The tail, flicking with the step.
  dot(p, 7, 14 - lift, c.outline, 2, 1);
}

void draw_page(QPainter& p, const Palette& c, double x, double y) {
  p.setPen(QPen(c.outline, 1));
  p.setBrush(c.paper);
  p.drawRect(QRectF(x, y, 10, 7));
  for (int line = 0; line < 3; ++line) dot(p, x + 2, y + 2 + line * 2 - 0.5, c.ink, 6, 1);
}

void draw_magnifier(QPainter& p, const Palette& c, double x, double y) {
  p.setPen(QPen(c.accent, 1));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(std::lround(x) - 2, std::lround(y) - 2, 4, 4));
  dot(p, x + 2.5, y + 2.5, c.outline, 1, 1);
  dot(p, x + 3.5, y + 3.5, c.outline, 1, 1);
}

void draw_sparkle(QPainter& p, const QColor& colour, int x, int y) {
  glyph(p, x - 1, y - 1, {".#.", "###", ".#."}, colour);
}

void draw_dirt(QPainter& p, const Palette& c, int frame, int period, int count) {
  for (int k = 0; k < count; ++k) {
    const double t =
        std::fmod(static_cast<double>(frame) / period + static_cast<double>(k) / count, 1.0);
    const double side = k % 2 == 0 ? -1 : 1;
    const double x = 17 + side * (5 + 9 * t);
    const double y = 19 - 14 * t * (1 - t) * 2;
    dot(p, x, y, c.soil_edge, 2, 2);
  }
}

// ---- The rows -------------------------------------------------------------------

void draw_cell(QPainter& p, const Palette& c, int row, int frame) {
  const int frames = mole_row_frames[row];
  Pose pose;
  switch (row) {
    case 0: {  // idle: breathing, a blink now and then
      pose.sink = std::lround(0.6 + 0.6 * wave(frame, frames));
      if (frame == 30 || frame == 31) pose.eyes = Eyes::Closed;
      draw_mound(p, c);
      draw_mole(p, c, pose);
      return;
    }
    case 1: {  // typing: paws tap in turn on a small keyboard
      pose.look_y = 1;
      pose.left_paw = {1, frame % 4 < 2 ? -2.0 : 0.0};
      pose.right_paw = {-1, frame % 4 < 2 ? 0.0 : -2.0};
      draw_mound(p, c);
      draw_mole(p, c, pose);
      dot(p, 10, 19, c.accent, 14, 1);
      return;
    }
    case 2: {  // dig: low, paws scooping, soil flying
      pose.sink = 3 + (frame % 2);
      pose.eyes = Eyes::Closed;
      pose.left_paw = {-1.0 - frame % 4, frame % 2 == 0 ? -1.0 : 1.0};
      pose.right_paw = {1.0 + (frame + 2) % 4, frame % 2 == 0 ? 1.0 : -1.0};
      draw_mound(p, c);
      draw_mole(p, c, pose);
      draw_dirt(p, c, frame, frames, 4);
      return;
    }
    case 3: {  // found: a hop, happy eyes, sparkles
      pose.sink = frame < 10 ? -std::lround(3 * std::sin(std::numbers::pi * frame / 10)) : 0;
      pose.eyes = frame >= 2 ? Eyes::Happy : Eyes::Wide;
      pose.left_paw = {-1, frame >= 2 ? -4.0 : 0.0};
      pose.right_paw = {1, frame >= 2 ? -4.0 : 0.0};
      draw_mound(p, c);
      draw_mole(p, c, pose);
      if (frame >= 4) {
        draw_sparkle(p, c.gold, frame % 4 < 2 ? 5 : 6, 6);
        draw_sparkle(p, c.gold, frame % 4 < 2 ? 29 : 28, 4);
      }
      return;
    }
    case 4: {  // not found: a shrug, a sad look, a question mark
      const double shrug = frame >= 4 && frame < 16 ? 1 : 0;
      pose.sink = frame >= 6 ? 2 : 1;
      pose.eyes = frame >= 3 ? Eyes::Sad : Eyes::Open;
      pose.left_paw = {-2 * shrug, -3 * shrug};
      pose.right_paw = {2 * shrug, -3 * shrug};
      draw_mound(p, c);
      draw_mole(p, c, pose);
      if (frame >= 3) glyph(p, 27, 1, {"###", "..#", ".##", ".#.", "...", ".#."}, c.mark);
      return;
    }
    case 5:  // walk to the right
      draw_walker(p, c, frame);
      return;
    case 6: {  // walk to the left: the same steps, mirrored
      p.save();
      p.translate(mole_cell_width, 0);
      p.scale(-1, 1);
      draw_walker(p, c, frame);
      p.restore();
      return;
    }
    case 7: {  // text stage: reading a page line by line
      pose.look = -1.5 + 3.0 * (frame % 7) / 6.0;
      pose.look_y = 1;
      pose.left_paw = {1, 1};
      pose.right_paw = {-1, 1};
      draw_mound(p, c);
      draw_mole(p, c, pose);
      draw_page(p, c, 12, 13);
      dot(p, 14, 15 + 2 * (frame / 7), c.accent, 2, 1);
      return;
    }
    case 8: {  // OCR stage: a magnifier sweeps over a scanned page
      const double t = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * frame / frames);
      pose.look = -1.5 + 3 * t;
      pose.look_y = 1;
      pose.spectacles = true;
      draw_mound(p, c);
      draw_mole(p, c, pose);
      draw_page(p, c, 12, 13);
      draw_magnifier(p, c, 13 + 8 * t, 16 + wave(frame, frames));
      return;
    }
    case 9: {  // long idle: asleep, slow breaths, rising z's
      pose.sink = std::lround(1 + wave(frame, 36));
      pose.eyes = Eyes::Closed;
      draw_mound(p, c);
      draw_mole(p, c, pose);
      for (int k = 0; k < 2; ++k) {
        const int t = (frame + k * 36) % 72 / 8;  // 0..8
        glyph(p, 24 + t / 2, 8 - t, {"###", ".#.", "###"}, c.mark);
      }
      return;
    }
    case 10: {  // hover: a wave of the right paw
      pose.eyes = Eyes::Happy;
      pose.right_paw = {2, -7 + 2 * wave(frame, 4)};
      pose.lean = -1;
      draw_mound(p, c);
      draw_mole(p, c, pose);
      return;
    }
    case 11: {  // tip: a nod
      static constexpr int nod[] = {0, 1, 2, 1, 0};
      pose.sink = nod[frame];
      pose.eyes = Eyes::Happy;
      draw_mound(p, c);
      draw_mole(p, c, pose);
      draw_sparkle(p, c.gold, 27, 5 + nod[frame]);
      return;
    }
    case 12: {  // click: startled, a jump, a squash, an exclamation
      pose.sink = frame < 4 ? -2 : frame < 7 ? 2 : 0;
      pose.eyes = frame < 9 ? Eyes::Wide : Eyes::Open;
      pose.left_paw = {-1, frame < 4 ? -3.0 : 0.0};
      pose.right_paw = {1, frame < 4 ? -3.0 : 0.0};
      draw_mound(p, c);
      draw_mole(p, c, pose);
      if (frame < 9) glyph(p, 27, 1, {"#", "#", "#", ".", "#"}, c.mark);
      return;
    }
    case 13: {  // hide: down into the hole, eyes shut
      pose.sink = 15.0 * frame / (frames - 1);
      pose.eyes = frame >= 3 ? Eyes::Closed : Eyes::Open;
      draw_mound(p, c);
      draw_mole(p, c, pose);
      if (frame >= frames - 4) draw_dirt(p, c, frame, 8, 2);
      return;
    }
    case 14: {  // emerge: up out of the hole with a little overshoot
      const double t = static_cast<double>(frame) / (frames - 1);
      pose.sink = t < 0.8 ? 15 * (1 - t / 0.8) - (t > 0.6 ? 1 : 0) : 0;
      pose.eyes = t < 0.7 ? Eyes::Closed : Eyes::Open;
      draw_mound(p, c);
      draw_mole(p, c, pose);
      if (frame < 8) draw_dirt(p, c, frame, 8, 4);
      return;
    }
    case 15: {  // watching the page: spectacles on, eyes up and across
      pose.spectacles = true;
      pose.look = 1 + std::lround(wave(frame, frames));
      pose.lean = 1;
      pose.sink = frame % 8 < 4 ? 0 : 1;
      draw_mound(p, c);
      draw_mole(p, c, pose);
      return;
    }
    default:
      return;
  }
}

}  // namespace

QImage draw_mole_sheet(bool dark) {
  QImage sheet(mole_cell_width * mole_sheet_columns, mole_cell_height * mole_sheet_rows,
               QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::transparent);
  const Palette colours = palette(dark);
  QPainter painter(&sheet);
  // Hard pixels: a cell is shown at twice its size, nearest-neighbour.
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (int row = 0; row < mole_sheet_rows; ++row) {
    for (int frame = 0; frame < mole_row_frames[row]; ++frame) {
      painter.save();
      painter.translate(frame * mole_cell_width, row * mole_cell_height);
      painter.setClipRect(QRect(0, 0, mole_cell_width, mole_cell_height));
      draw_cell(painter, colours, row, frame);
      painter.restore();
    }
  }
  return sheet;
}

}  // namespace marlpdf::ui
