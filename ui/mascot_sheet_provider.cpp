#include "ui/mascot_sheet_provider.h"

#include <QImageReader>
#include <QQmlEngine>
#include <expected>
#include <system_error>

namespace marlpdf::ui {
namespace {

std::vector<MascotSheetSource> embedded_sheets() {
  return {{QStringLiteral("dark"), QStringLiteral(":/MarlPdf/Ui/images/mascot-dark.png")},
          {QStringLiteral("light"), QStringLiteral(":/MarlPdf/Ui/images/mascot-light.png")}};
}

// The sheet in the format the scene graph draws from, so that neither the
// decoding nor the conversion is left to the thread that makes the texture.
std::expected<QImage, QString> read_sheet(const QString& path) {
  QImageReader reader(path);
  QImage image = reader.read();
  if (image.isNull()) return std::unexpected(reader.errorString());
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

MascotSheetProvider::MascotSheetProvider() : MascotSheetProvider(embedded_sheets()) {}

MascotSheetProvider::MascotSheetProvider(std::vector<MascotSheetSource> sources)
    : QQuickImageProvider(QQuickImageProvider::Image) {
  sheets_.reserve(sources.size());
  for (MascotSheetSource& source : sources) sheets_.push_back({std::move(source), {}, false});
  try {
    worker_ = std::jthread([this](std::stop_token stop) { decode_all(stop); });
  } catch (const std::system_error& error) {
    // Without the thread every sheet is read where it is asked for.
    qWarning("mascot sheets: no thread to decode them (%s); they are read where they are shown",
             error.what());
    const std::lock_guard lock(mutex_);
    for (Sheet& sheet : sheets_) sheet.decoded = true;
  }
}

// The thread is joined before the sheets it writes go away (the jthread is
// the last member); a stop request skips the sheets it has not begun.
MascotSheetProvider::~MascotSheetProvider() = default;

void MascotSheetProvider::decode_all(const std::stop_token& stop) {
  for (std::size_t i = 0; i < sheets_.size(); ++i) {
    if (stop.stop_requested()) return;
    // The source is never written after construction: read without the lock.
    const QString& path = sheets_[i].source.path;
    auto image = read_sheet(path);
    if (!image) {
      qWarning("mascot sheet %s could not be decoded: %s; it is read again where it is shown",
               qPrintable(path), qPrintable(image.error()));
    }
    {
      const std::lock_guard lock(mutex_);
      if (image) sheets_[i].image = std::move(*image);
      sheets_[i].decoded = true;
    }
    sheet_done_.notify_all();
  }
}

QImage MascotSheetProvider::requestImage(const QString& id, QSize* size, const QSize&) {
  QImage image;
  const Sheet* found = nullptr;
  {
    std::unique_lock lock(mutex_);
    for (const Sheet& sheet : sheets_)
      if (sheet.source.id == id) found = &sheet;
    if (found != nullptr) {
      sheet_done_.wait(lock, [found] { return found->decoded; });
      image = found->image;
    }
  }
  if (found == nullptr) {
    qWarning("mascot sheet %s is unknown", qPrintable(id));
  } else if (image.isNull()) {
    // The thread failed on it: read it here, as the Image would have.
    auto again = read_sheet(found->source.path);
    if (again) {
      image = std::move(*again);
    } else {
      qWarning("mascot sheet %s could not be read: %s", qPrintable(found->source.path),
               qPrintable(again.error()));
    }
  }
  if (size != nullptr) *size = image.size();
  return image;
}

void add_mascot_sheet_provider(QQmlEngine& engine) {
  const QString id = QString::fromLatin1(mascot_sheet_provider_id);
  if (engine.imageProvider(id) == nullptr) engine.addImageProvider(id, new MascotSheetProvider());
}

}  // namespace marlpdf::ui
