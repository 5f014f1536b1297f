#include "controller/start_failure.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <optional>

#include "controller/core/gui_application.h"

namespace marlpdf::controller {

namespace {

// The platforms that put a window before the user.
bool shows_windows(const QString& platform) {
  return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

}  // namespace

std::string start_failure_text(std::string_view reason) {
  if (reason.starts_with(kRunningInstanceLead)) return std::string(reason);
  return std::string(kStartFailureText) + "\n\n" + std::string(reason);
}

void show_start_failure(const std::string& reason) {
  std::optional<GuiApplication> made;
  if (QApplication::instance() == nullptr) {
    made.emplace("marlpdf");
    // The start's error line is written already.
    if (!made->ensure(GuiApplication::OnFailure::Quiet)) return;
  }
  if (!shows_windows(QApplication::platformName())) return;
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kStartFailureTitle),
                  QString::fromStdString(start_failure_text(reason)), QMessageBox::Ok);
  // A path in the reason is shown as it is, never read as markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace marlpdf::controller
