#include "ui/app_icon.h"

#include <QCoreApplication>
#include <QVariant>

namespace marlpdf::ui {

QList<QSize> app_icon_sizes() {
  QList<QSize> sizes;
  for (int side : {16, 24, 32, 48, 64, 128}) sizes.append(QSize(side, side));
  return sizes;
}

namespace {

QIcon build_app_icon() {
  QIcon icon;
  for (const QSize& size : app_icon_sizes())
    icon.addFile(QStringLiteral(":/MarlPdf/Ui/images/marlpdf-%1.png").arg(size.width()), size);
  return icon;
}

constexpr char holder_name[] = "marlpdf_app_icon";

}  // namespace

QIcon app_icon() {
  // Qt decodes every file as it is added, so the windows and the tray share
  // one icon, kept by the application object and gone with it.
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return build_app_icon();
  auto* holder =
      app->findChild<QObject*>(QString::fromLatin1(holder_name), Qt::FindDirectChildrenOnly);
  if (holder == nullptr) {
    holder = new QObject(app);
    holder->setObjectName(QString::fromLatin1(holder_name));
    holder->setProperty("icon", QVariant::fromValue(build_app_icon()));
  }
  return holder->property("icon").value<QIcon>();
}

}  // namespace marlpdf::ui
