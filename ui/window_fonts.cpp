#include "ui/window_fonts.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTextLayout>
#include <QTextOption>

namespace marlpdf::ui {
namespace {

// QFont::toString writes sixteen fields or more; QFont::fromString also
// takes a bare family name, which is not a line this file holds. A line of
// more than this is not one either.
constexpr qsizetype kMinFields = 16;
constexpr qsizetype kMaxLineLength = 512;
// Far above any size the window uses: a larger one is not made ready.
constexpr int kMaxPixelSize = 256;
constexpr qreal kMaxPointSize = 192;

bool has_window_size(const QFont& font) {
  if (font.pixelSize() > 0) return font.pixelSize() <= kMaxPixelSize;
  return font.pointSizeF() > 0 && font.pointSizeF() <= kMaxPointSize;
}

bool draws_text(const QQuickItem& item) {
  return item.inherits("QQuickText") || item.inherits("QQuickTextInput") ||
         item.inherits("QQuickTextEdit");
}

void collect(const QQuickItem& item, QSet<QString>& seen, std::vector<QFont>& fonts) {
  if (!item.isVisible() || fonts.size() >= max_window_fonts) return;
  if (draws_text(item)) {
    const QFont font = item.property("font").value<QFont>();
    if (const QString key = font.toString(); !seen.contains(key)) {
      seen.insert(key);
      fonts.push_back(font);
    }
  }
  for (const QQuickItem* child : item.childItems()) collect(*child, seen, fonts);
}

// The letters, digits and punctuation most of the window's text is made of.
QString sample_text() {
  return QStringLiteral(
      "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 .,:'-&?()");
}

}  // namespace

std::vector<QFont> fonts_in_window(const QQuickWindow& window) {
  std::vector<QFont> fonts;
  QSet<QString> seen;
  if (const QQuickItem* root = window.contentItem()) collect(*root, seen, fonts);
  return fonts;
}

QByteArray encode_fonts(std::span<const QFont> fonts) {
  QByteArray text;
  for (const QFont& font : fonts) text += font.toString().toUtf8() + '\n';
  return text;
}

std::vector<QFont> decode_fonts(const QByteArray& text) {
  std::vector<QFont> fonts;
  for (const QByteArray& line : text.split('\n')) {
    if (fonts.size() >= max_window_fonts) break;
    if (line.size() > kMaxLineLength || line.count(',') + 1 < kMinFields) continue;
    QFont font;
    if (font.fromString(QString::fromUtf8(line)) && !font.family().isEmpty() &&
        has_window_size(font))
      fonts.push_back(font);
  }
  return fonts;
}

void warm_up_fonts(std::span<const QFont> fonts) {
  const QString sample = sample_text();
  // Qt Quick's text (QtRendering) is laid out with design metrics.
  QTextOption option;
  option.setUseDesignMetrics(true);
  for (const QFont& font : fonts) {
    // The QML engine's loader thread has parts of a module's set-up run on
    // this thread and waits for them; they come as posted QEvent::User
    // events, served here between fonts so the reading never stands still.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::User);
    QTextLayout layout(sample, font);
    layout.setTextOption(option);
    layout.beginLayout();
    // The line's width is what shapes its text: wide enough for all of it.
    layout.createLine().setLineWidth(1e6);
    layout.endLayout();
  }
}

}  // namespace marlpdf::ui
