// The fonts a window shows its text in, kept from one start to the next so
// that the next start can make them ready before its first frame.
//
// Laying out the first frame's text makes a font engine for each distinct
// font (a fontconfig match) and loads the advance of each glyph it uses.
// Done ahead, while the QML engine's loader thread still reads the window's
// components and the UI thread would only wait for it, that work is gone
// from the first frame: the engines and advances sit in Qt's caches, which
// belong to the thread that fills them.
#pragma once

#include <QByteArray>
#include <QFont>
#include <span>
#include <vector>

class QQuickWindow;

namespace marlpdf::ui {

// At most this many fonts are kept and made ready.
inline constexpr std::size_t max_window_fonts = 32;

// The distinct fonts of the window's visible text items (Text, TextInput and
// TextEdit, and the types made from them), in the order the item tree lists
// them, at most max_window_fonts. UI thread.
std::vector<QFont> fonts_in_window(const QQuickWindow& window);

// One font per line, as QFont::toString writes it.
QByteArray encode_fonts(std::span<const QFont> fonts);

// The fonts of encode_fonts's text; lines that are not a whole font, or a size no
// window uses (above 256 px or 192 pt), are skipped, and no more than
// max_window_fonts are read. Any bytes are safe.
std::vector<QFont> decode_fonts(const QByteArray& text);

// Makes the engine of each font on the calling thread and loads the
// advances of the Latin letters, the digits and common punctuation, laid out
// as Qt Quick lays out its text. Between fonts it delivers the posted
// events of the QML engine's loader thread, which may be waiting on this
// one. UI thread, after the application's fonts are registered.
void warm_up_fonts(std::span<const QFont> fonts);

}  // namespace marlpdf::ui
