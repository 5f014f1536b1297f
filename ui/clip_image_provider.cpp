#include "ui/clip_image_provider.h"

namespace marlpdf::ui {

int ClipImageStore::add(QImage image) {
  std::lock_guard lock(mutex_);
  const int serial = next_++;
  images_.emplace(serial, std::move(image));
  return serial;
}

void ClipImageStore::remove(int serial) {
  std::lock_guard lock(mutex_);
  images_.erase(serial);
}

QImage ClipImageStore::image(int serial) const {
  std::lock_guard lock(mutex_);
  auto it = images_.find(serial);
  return it == images_.end() ? QImage() : it->second;
}

std::size_t ClipImageStore::size() const {
  std::lock_guard lock(mutex_);
  return images_.size();
}

ClipImageProvider::ClipImageProvider(std::shared_ptr<ClipImageStore> images)
    : QQuickImageProvider(QQuickImageProvider::Image), images_(std::move(images)) {}

QImage ClipImageProvider::requestImage(const QString& id, QSize* size, const QSize&) {
  // The card stretches the picture to its rectangle; the full cut-out is
  // handed over as it is (a shared copy, not a pixel copy).
  bool ok = false;
  const int serial = id.toInt(&ok);
  QImage image = ok ? images_->image(serial) : QImage();
  if (size != nullptr) *size = image.size();
  return image;
}

}  // namespace marlpdf::ui
