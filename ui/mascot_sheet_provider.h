// Serves image://mascot/<theme> ("dark", "light"): the mole's sprite sheet of
// a theme. Both sheets are decoded on a thread of the provider's own that
// starts when the provider is made, so that the window's first frame and a
// later theme switch find their sheet decoded and the UI thread never
// decodes it.
#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <QString>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class QQmlEngine;

namespace marlpdf::ui {

inline constexpr char mascot_sheet_provider_id[] = "mascot";

// One sheet: the id it is asked for by and the image file it is read from.
struct MascotSheetSource {
  QString id;
  QString path;
};

class MascotSheetProvider : public QQuickImageProvider {
 public:
  // The two sheets embedded in the module (dark and light).
  MascotSheetProvider();
  // Starts decoding `sources`, in their order.
  explicit MascotSheetProvider(std::vector<MascotSheetSource> sources);
  // Waits for the decoding thread, which never outlives the provider.
  ~MascotSheetProvider() override;

  MascotSheetProvider(const MascotSheetProvider&) = delete;
  MascotSheetProvider& operator=(const MascotSheetProvider&) = delete;

  // Any thread. Waits until the sheet `id` has been decoded and returns it
  // (premultiplied ARGB, as the scene graph draws it). A sheet the thread
  // could not decode is logged and read again here, from its file, as the
  // Image itself would read it; an unknown id or a file that cannot be read
  // gives a null image. The requested size is not honoured: the sheet is cut
  // into cells by its own pixels.
  QImage requestImage(const QString& id, QSize* size, const QSize& requested_size) override;

 private:
  struct Sheet {
    MascotSheetSource source;
    QImage image;
    bool decoded = false;  // the thread is done with it (image null: failed)
  };

  void decode_all(const std::stop_token& stop);

  std::mutex mutex_;
  std::condition_variable sheet_done_;
  std::vector<Sheet> sheets_;  // fixed in size once made
  // Last: it starts once everything it reads exists, and is joined first.
  std::jthread worker_;
};

// Installs a MascotSheetProvider in `engine` (which owns it) under
// mascot_sheet_provider_id, unless one is installed already.
void add_mascot_sheet_provider(QQmlEngine& engine);

}  // namespace marlpdf::ui
