// The current page image of each viewer side, shared between the side
// objects (UI thread) and the QML image provider, which Qt may call from an
// image loading thread.
#pragma once

#include <QImage>
#include <array>
#include <mutex>

namespace marlpdf::ui {

class PageImageStore {
 public:
  static constexpr int side_count = 2;

  // Stores `image` for `side` (0 or 1) and returns its revision, which grows
  // with every put, so a URL built from it never names an older image.
  int put(int side, QImage image);
  // The image last put for `side`; a null image for an unknown side.
  QImage image(int side) const;

 private:
  mutable std::mutex mutex_;
  std::array<QImage, side_count> images_;
  int revision_ = 0;
};

}  // namespace marlpdf::ui
