#pragma once

// The application's icon in the system tray, with its menu "Open MarlPdf"
// and "Quit MarlPdf". It only reports: a click on the icon and "Open
// MarlPdf" emit tray_open(), "Quit MarlPdf" emits tray_quit(); what they do
// is the controller's business. No QML: the tray is a QSystemTrayIcon, which
// needs a QApplication. UI thread only.

#include <QIcon>
#include <QObject>
#include <QString>
#include <expected>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace marlpdf::ui {

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  // The visible tray icon with `icon`, the tooltip "MarlPdf" and its menu;
  // the reason as text when the platform offers no system tray.
  static std::expected<std::unique_ptr<TrayIcon>, QString> create(const QIcon& icon);
  ~TrayIcon() override;

  // For tests: the platform icon and its menu.
  QSystemTrayIcon& system_icon() const { return *icon_; }
  QMenu& menu() const { return *menu_; }

 signals:
  void tray_open();
  void tray_quit();

 private:
  TrayIcon();

  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace marlpdf::ui
