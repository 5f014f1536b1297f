/*
 * Reads and writes the system clipboard through Qt. Each read or write first asks handle(), which
 * gives null outside the application's GUI thread, and failures come back as ready sentences from
 * clipboard_error_text. The setters check their input before they build any data, so a refused
 * call leaves the clipboard's contents as they were.
 */
#include "clipboard/clipboard.h"

#include <fmt/format.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QThread>

#include "text/utf8.h"

namespace marlpdf::clipboard {
namespace {

// The thread's handle: taken on first use, dropped by reset_clipboard.
thread_local QPointer<QClipboard> clipboard_slot;

// The description can stay empty because only the Other text uses it.
std::string sentence(ClipboardFailure kind) { return clipboard_error_text({kind, {}}); }

// The thread's handle, taken now when the slot is empty; none when the
// clipboard cannot be used from this thread.
QClipboard* handle() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // Checked on every call, even with a filled slot, because QClipboard may be used only from the
  // GUI thread. A plain QCoreApplication fails the cast above and ends here too.
  if (app == nullptr || QThread::currentThread() != app->thread()) return nullptr;
  // A QPointer turns null when its object is destroyed, so a dead clipboard is looked up again and
  // not dereferenced.
  if (clipboard_slot.isNull()) clipboard_slot = QGuiApplication::clipboard();
  return clipboard_slot.data();
}

}  // namespace

std::string clipboard_error_text(const ClipboardError& error) {
  switch (error.kind) {
    case ClipboardFailure::ContentNotAvailable:
      return "The clipboard contents were not available in the requested format or the clipboard "
             "is empty.";
    case ClipboardFailure::NotSupported:
      return "The selected clipboard is not supported with the current system configuration.";
    case ClipboardFailure::Occupied:
      return "The native clipboard is not accessible due to being held by another party.";
    case ClipboardFailure::ConversionFailure:
      return "The image or the text that was about the be transferred to/from the clipboard could "
             "not be converted to the appropriate format.";
    // Leaves the switch for the return below, the one place that shows the description.
    case ClipboardFailure::Other:
      break;
  }
  return fmt::format("Unknown error while interacting with the clipboard: {}", error.description);
}

std::expected<std::string, std::string> read_clipboard_text() {
  QClipboard* clipboard = handle();
  if (clipboard == nullptr) return std::unexpected(sentence(ClipboardFailure::NotSupported));
  const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
  if (data == nullptr || !data->hasText())
    return std::unexpected(sentence(ClipboardFailure::ContentNotAvailable));
  return data->text().toStdString();
}

std::expected<void, std::string> set_clipboard_text(std::string_view text) {
  // Empty HTML makes the other setter offer plain text only.
  return set_clipboard_html({}, text);
}

std::expected<void, std::string> set_clipboard_html(std::string_view html, std::string_view text) {
  QClipboard* clipboard = handle();
  if (clipboard == nullptr) return std::unexpected(sentence(ClipboardFailure::NotSupported));
  // QString::fromUtf8 would quietly put replacement characters in place of bad bytes, so invalid
  // input is refused first.
  if (!marl_core::text::is_valid_utf8(text) || !marl_core::text::is_valid_utf8(html))
    return std::unexpected(sentence(ClipboardFailure::ConversionFailure));
  auto* data = new QMimeData;  // the clipboard takes ownership
  data->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  if (!html.empty())
    data->setHtml(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
  // Replaces the whole clipboard, so text and HTML have to travel in one QMimeData.
  clipboard->setMimeData(data, QClipboard::Clipboard);
  return {};
}

std::expected<void, std::string> set_clipboard_image(const QImage& image) {
  QClipboard* clipboard = handle();
  if (clipboard == nullptr) return std::unexpected(sentence(ClipboardFailure::NotSupported));
  // Comes after the handle check, so a null image on the wrong thread reports NotSupported.
  if (image.isNull()) return std::unexpected(sentence(ClipboardFailure::ConversionFailure));
  auto* data = new QMimeData;  // the clipboard takes ownership
  data->setImageData(image);
  clipboard->setMimeData(data, QClipboard::Clipboard);
  return {};
}

// Empties only the calling thread's slot; the clipboard's contents stay, and the next call takes
// the handle again.
void reset_clipboard() { clipboard_slot.clear(); }

}  // namespace marlpdf::clipboard
