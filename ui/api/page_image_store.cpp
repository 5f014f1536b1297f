/*
 * Keeps one image per side behind a mutex, so a put on one thread never overlaps a read on
 * another.
 */
#include "ui/api/page_image_store.h"

namespace marlpdf::ui {

int PageImageStore::put(int side, QImage image) {
  std::lock_guard lock(mutex_);
  if (side >= 0 && side < side_count) images_[side] = std::move(image);
  // The revision also grows when the side is out of range and nothing was stored.
  return ++revision_;
}

QImage PageImageStore::image(int side) const {
  std::lock_guard lock(mutex_);
  if (side < 0 || side >= side_count) return {};
  return images_[side];
}

}  // namespace marlpdf::ui
