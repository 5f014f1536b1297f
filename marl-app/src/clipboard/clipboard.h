#pragma once

// Plain-text clipboard access of the desktop application, over the
// clipboard of the running QGuiApplication.
//
// Every operation runs on the UI thread: Qt's clipboard belongs to the
// thread that owns the application object. A call from any other thread, or
// while no QGuiApplication exists, fails with "clipboard not supported".
// Failures are turned into one fixed sentence each (clipboard_error_text);
// nothing is logged here. Later copy actions (an HTML table with its plain
// text, an image) are written through this module too.

#include <QImage>
#include <expected>
#include <string>
#include <string_view>

namespace marlpdf::clipboard {

// The failure kinds, in the order the sentences are listed. Linux has no
// clipboard that another program holds open, so `Occupied` never occurs; it
// is kept so that every sentence has its kind.
enum class ClipboardFailure {
  ContentNotAvailable,
  NotSupported,
  Occupied,
  ConversionFailure,
  Other
};

struct ClipboardError {
  ClipboardFailure kind = ClipboardFailure::Other;
  std::string description;  // only for `Other`
};

// The sentence of a failure, verbatim.
std::string clipboard_error_text(const ClipboardError& error);

// The clipboard's text as UTF-8, or the sentence of the failure. No text
// format on the clipboard (empty, or an image only) is "content not
// available"; an empty text that was written as text reads back as "".
std::expected<std::string, std::string> read_clipboard_text();

// Replaces the clipboard's content by `text` (UTF-8) as plain text and
// nothing else. Text that is not valid UTF-8 is refused as a conversion
// failure, and the clipboard stays as it was.
std::expected<void, std::string> set_clipboard_text(std::string_view text);

// Replaces the clipboard's content by `html` with `text` as its plain-text
// alternative (both UTF-8); refused like set_clipboard_text.
std::expected<void, std::string> set_clipboard_html(std::string_view html, std::string_view text);

// Replaces the clipboard's content by `image`; a null image is refused as
// a conversion failure.
std::expected<void, std::string> set_clipboard_image(const QImage& image);

// Drops the calling thread's clipboard handle. Does nothing on a thread that
// never used the clipboard. The GUI calls it after the event loop and before
// a second launch leaves.
void reset_clipboard();

}  // namespace marlpdf::clipboard
