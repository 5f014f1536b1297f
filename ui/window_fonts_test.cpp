/*
 * Checks the font list that is carried from one window start to the next: read from a live item
 * tree, written to text and back, then laid out ahead of use. The first two tests compare fonts
 * through descriptions(), so a mismatch in family, weight or size shows as readable strings, while
 * differences in other font attributes go unnoticed.
 */
#include "ui/window_fonts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <memory>

#include "testing/qt/printers.h"
#include "ui/embedded_fonts.h"

namespace marlpdf::ui {
namespace {

// pixelSize() is -1 for a font sized in points, which picks the "pt" form: 9.75 points gives
// "9.75pt".
QStringList descriptions(const std::vector<QFont>& fonts) {
  QStringList out;
  for (const QFont& font : fonts) {
    out << QStringLiteral("%1 %2 %3")
               .arg(font.family())
               .arg(font.weight())
               .arg(font.pixelSize() > 0 ? QStringLiteral("%1px").arg(font.pixelSize())
                                         : QStringLiteral("%1pt").arg(font.pointSizeF()));
  }
  return out;
}

TEST(WindowFonts, EachShownTextFontOnceInTreeOrder) {
  // Comes before the items are made: those that name no family are expected in Mona Sans.
  ASSERT_TRUE(register_embedded_fonts().has_value());
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData(R"(
import QtQuick
Window {
    width: 200; height: 200
    Text { text: "a"; font.pixelSize: 13; font.weight: Font.DemiBold }
    Column {
        Text { text: "b"; font.pixelSize: 13; font.weight: Font.DemiBold }
        TextInput { font.pixelSize: 17 }
    }
    Item {
        visible: false
        Text { text: "hidden"; font.pixelSize: 40 }
    }
    Text { text: "c"; visible: false; font.pixelSize: 41 }
    Rectangle { width: 10; height: 10 }
    TextEdit { font.family: "Mona Sans Expanded"; font.pixelSize: 24; font.weight: Font.Bold }
    Text { text: "d"; font.pointSize: 9.75 }
}
)",
                    QUrl());
  // The caller owns what create() returns; declared after the engine, the window is destroyed
  // before it.
  std::unique_ptr<QObject> root(component.create());
  ASSERT_NE(root, nullptr) << component.errorString().toStdString();
  auto* window = qobject_cast<QQuickWindow*>(root.get());
  ASSERT_NE(window, nullptr);

  // "b" repeats the font of "a" and adds no entry; the 40 px and 41 px texts are not visible, the
  // first through its parent.
  EXPECT_EQ(descriptions(fonts_in_window(*window)),
            (QStringList{"Mona Sans 600 13px", "Mona Sans 400 17px", "Mona Sans Expanded 700 24px",
                         "Mona Sans 400 9.75pt"}));
}

TEST(WindowFonts, WhatIsKeptComesBackAndOtherLinesAreSkipped) {
  // One font in points and one in pixels, so both size checks of decode_fonts are passed.
  QFont small(QStringLiteral("Mona Sans"));
  small.setPointSizeF(10.125);
  small.setWeight(QFont::Medium);
  QFont large(QStringLiteral("Mona Sans Expanded"));
  large.setPixelSize(26);
  large.setWeight(QFont::Bold);
  const std::vector<QFont> kept = {small, large};
  const QByteArray text = encode_fonts(kept);
  EXPECT_EQ(descriptions(decode_fonts(text)), descriptions(kept));

  QFont huge(QStringLiteral("Mona Sans"));
  huge.setPixelSize(4000);
  // The explicit length 7 keeps the bytes after the leading NUL. The 4000 px font has enough
  // fields and is dropped for its size alone.
  const QByteArray other = QByteArray("\n") + "not a font\n" + QByteArray(600, 'x') + "\n" +
                           QByteArray("\0\xff\xfe,,,\n", 7) + encode_fonts({{huge}}) + text;
  EXPECT_EQ(descriptions(decode_fonts(other)), descriptions(kept));

  QByteArray many;
  // 100 copies of two lines make 200 valid fonts, repeats included, so only the cap ends the
  // reading.
  for (int i = 0; i < 100; ++i) many += text;
  EXPECT_EQ(decode_fonts(many).size(), max_window_fonts);
}

// The QML engine's loader thread waits for the calls it posts to the UI
// thread; the warm-up must not hold them back until it ends.
TEST(WindowFonts, WarmingUpServesTheCallsPostedToThisThread) {
  ASSERT_TRUE(register_embedded_fonts().has_value());
  struct Receiver : QObject {
    int calls = 0;
    bool event(QEvent* e) override {
      if (e->type() == QEvent::User) ++calls;
      return QObject::event(e);
    }
  } receiver;
  // The queue owns the event from here on. It waits there until warm_up_fonts delivers it, as no
  // event loop runs in this test.
  QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
  QFont font(QStringLiteral("Mona Sans"));
  font.setPixelSize(13);
  // One font is needed: events are served inside the loop over the fonts, so an empty list would
  // deliver none.
  const std::vector<QFont> fonts = {font};
  warm_up_fonts(fonts);
  EXPECT_EQ(receiver.calls, 1);
}

}  // namespace
}  // namespace marlpdf::ui
