// Serves image://marlpdf-page/<side>/<revision>: the current page image of
// a viewer side. The revision only makes each new image a new URL; the
// provider always answers with the side's current image.
#pragma once

#include <QQuickImageProvider>
#include <memory>

#include "ui/api/page_image_store.h"

namespace marlpdf::ui {

inline constexpr char page_image_provider_id[] = "marlpdf-page";

class PageImageProvider : public QQuickImageProvider {
 public:
  explicit PageImageProvider(std::shared_ptr<PageImageStore> images);

  // May run on an image loading thread.
  QImage requestImage(const QString& id, QSize* size, const QSize& requested_size) override;

 private:
  std::shared_ptr<PageImageStore> images_;
};

}  // namespace marlpdf::ui
