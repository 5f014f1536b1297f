#include "ui/page_image_provider.h"

namespace marlpdf::ui {

PageImageProvider::PageImageProvider(std::shared_ptr<PageImageStore> images)
    : QQuickImageProvider(QQuickImageProvider::Image), images_(std::move(images)) {}

QImage PageImageProvider::requestImage(const QString& id, QSize* size, const QSize&) {
  // The page is rendered at the size it is shown at, so a requested size is
  // not honoured: scaling here would only blur it.
  bool ok = false;
  const int side = id.section(u'/', 0, 0).toInt(&ok);
  QImage image = ok ? images_->image(side) : QImage();
  if (size != nullptr) *size = image.size();
  return image;
}

}  // namespace marlpdf::ui
