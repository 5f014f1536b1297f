#pragma once

// How a text shown in the window reads: laid out by Qt's own text engine,
// as a label would show it.

#include <QChar>
#include <QFont>
#include <QGuiApplication>
#include <QString>
#include <QTextLayout>

#include <memory>

namespace marl_testing {

// True when each visible character of `text` (invisible format characters
// aside) stands to the right of the one typed before it: a left-to-right
// name reads in the order it was typed, not reordered by a direction
// control it holds.
inline bool reads_in_typed_order(const QString& text) {
  // Laying out needs the fonts of an application; a test without one gets
  // one for the call.
  std::unique_ptr<QGuiApplication> app;
  static int argc = 1;
  static char name[] = "reading-order";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) app = std::make_unique<QGuiApplication>(argc, argv);
  QTextLayout layout(text, QFont());
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(100000);
  layout.endLayout();
  qreal last = -1;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i].category() == QChar::Other_Format) continue;
    // The left edge of character i in a left-to-right run.
    const qreal x = line.cursorToX(i, QTextLine::Leading);
    if (x <= last) return false;
    last = x;
  }
  return true;
}

}  // namespace marl_testing
