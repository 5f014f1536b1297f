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

void show_start_failure(const std::string& reason) {
  std::optional<GuiApplication> made;
  if (QApplication::instance() == nullptr) {
    made.emplace("marlpdf");
    // The start's error line is written already.
    if (!made->ensure(GuiApplication::OnFailure::Quiet)) return;
  }
  if (!shows_windows(QApplication::platformName())) return;
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kStartFailureTitle),
                  QString::fromUtf8(kStartFailureText) + QStringLiteral("\n\n") +
                      QString::fromStdString(reason),
                  QMessageBox::Ok);
  // A path in the reason is shown as it is, never read as markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace marlpdf::controller
