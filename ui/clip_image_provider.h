// The pictures of the clips board, served as image://clip/<serial>. Each
// clip's cut-out is kept once, as the QImage made from the render (no
// further pixel copy), from its float until its clip is closed.
#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <map>
#include <memory>
#include <mutex>

namespace marlpdf::ui {

inline constexpr char clip_image_provider_id[] = "clip";

// Shared between the board (UI thread) and the provider, which Qt may call
// from an image loading thread.
class ClipImageStore {
 public:
  // Keeps `image` and returns its serial; serials are never reused.
  int add(QImage image);
  // Releases the image of `serial` (nothing when unknown).
  void remove(int serial);
  // The image of `serial`, or a null image.
  QImage image(int serial) const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<int, QImage> images_;
  int next_ = 1;
};

class ClipImageProvider : public QQuickImageProvider {
 public:
  explicit ClipImageProvider(std::shared_ptr<ClipImageStore> images);
  QImage requestImage(const QString& id, QSize* size, const QSize& requested_size) override;

 private:
  std::shared_ptr<ClipImageStore> images_;
};

}  // namespace marlpdf::ui
