#include "tray_icon.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace marlpdf::ui {

TrayIcon::TrayIcon() = default;

// The menu goes after the icon that shows it.
TrayIcon::~TrayIcon() { icon_.reset(); }

std::expected<std::unique_ptr<TrayIcon>, QString> TrayIcon::create(const QIcon& icon) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
    return std::unexpected(QStringLiteral("the tray needs a widget application"));
  if (!QSystemTrayIcon::isSystemTrayAvailable())
    return std::unexpected(QStringLiteral("no system tray is available"));

  std::unique_ptr<TrayIcon> tray(new TrayIcon);
  TrayIcon* self = tray.get();
  tray->menu_ = std::make_unique<QMenu>();
  // The actions are children of the menu and their connections end with
  // this object, so an entry chosen after the tray is gone does nothing.
  QObject::connect(tray->menu_->addAction(QStringLiteral("Open MarlPdf")), &QAction::triggered,
                   self, &TrayIcon::tray_open);
  QObject::connect(tray->menu_->addAction(QStringLiteral("Quit MarlPdf")), &QAction::triggered,
                   self, &TrayIcon::tray_quit);

  tray->icon_ = std::make_unique<QSystemTrayIcon>(icon);
  tray->icon_->setToolTip(QStringLiteral("MarlPdf"));
  tray->icon_->setContextMenu(tray->menu_.get());
  QObject::connect(tray->icon_.get(), &QSystemTrayIcon::activated, self,
                   [self](QSystemTrayIcon::ActivationReason reason) {
                     // The context menu has its own entries; every other
                     // click on the icon opens the window.
                     if (reason != QSystemTrayIcon::Context) emit self->tray_open();
                   });
  tray->icon_->setVisible(true);
  return tray;
}

}  // namespace marlpdf::ui
