#include "ui/app_icon.h"

namespace marlpdf::ui {

QList<QSize> app_icon_sizes() {
  QList<QSize> sizes;
  for (int side : {16, 24, 32, 48, 64, 128, 256}) sizes.append(QSize(side, side));
  return sizes;
}

QIcon app_icon() {
  QIcon icon;
  for (const QSize& size : app_icon_sizes())
    icon.addFile(QStringLiteral(":/MarlPdf/Ui/images/marlpdf-%1.png").arg(size.width()), size);
  return icon;
}

}  // namespace marlpdf::ui
