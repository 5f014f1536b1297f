/*
 * Checks the provider's handover between its decoding thread and the callers of requestImage: a
 * request waits for its sheet, a failed decode is retried from the file, and destruction waits for
 * the thread. Named pipes hold the thread inside a read for as long as a test needs, which makes
 * the waiting observable. WarningLog captures what either thread logs, and the embedded sheets
 * supply both the image bytes and the expected pixels.
 */
#include "ui/mascot_sheet_provider.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <chrono>
#include <future>
#include <mutex>

namespace marlpdf::ui {
namespace {

const QString kDarkSheet = QStringLiteral(":/MarlPdf/Ui/images/mascot-dark.png");
const QString kLightSheet = QStringLiteral(":/MarlPdf/Ui/images/mascot-light.png");

// Gives empty bytes when the file cannot be opened.
QByteArray file_bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only if all bytes were accepted. On a named pipe the open itself blocks until a reader has
// the other end open.
bool write_file(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The warnings Qt's message handler gets while it lives.
class WarningLog {
 public:
  WarningLog() {
    // Set before the handler is installed, because the handler is a plain function that reaches
    // the log only through this pointer. Only one log can be current at a time.
    current_ = this;
    previous_ = qInstallMessageHandler(&WarningLog::handle);
  }
  ~WarningLog() {
    qInstallMessageHandler(previous_);
    current_ = nullptr;
  }
  QStringList lines() const {
    // Returns a copy made under the lock, since the decoding thread may be adding a line
    // meanwhile.
    const std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Messages of other types are dropped, not passed on to the previous handler.
    if (type != QtWarningMsg || current_ == nullptr) return;
    const std::lock_guard lock(current_->mutex_);
    current_->lines_ << message;
  }
  static inline WarningLog* current_ = nullptr;
  mutable std::mutex mutex_;
  QStringList lines_;
  QtMessageHandler previous_ = nullptr;
};

TEST(MascotSheetProvider, ServesBothEmbeddedSheetsDecodedAsTheSceneGraphDrawsThem) {
  MascotSheetProvider provider;
  for (const auto& [id, path] : {std::pair{"dark", kDarkSheet}, std::pair{"light", kLightSheet}}) {
    SCOPED_TRACE(id);
    QSize size;
    // The requested 68 by 50 must have no effect: the image and the reported size are both the
    // full 2448 by 400.
    const QImage sheet = provider.requestImage(QString::fromLatin1(id), &size, QSize(68, 50));
    EXPECT_EQ(sheet.size(), QSize(2448, 400));
    EXPECT_EQ(size, QSize(2448, 400));
    EXPECT_EQ(sheet.format(), QImage::Format_ARGB32_Premultiplied);
    // The same pixels the file gives when the Image reads it itself.
    EXPECT_EQ(sheet, QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied));
  }
  EXPECT_EQ(provider.imageType(), QQuickImageProvider::Image);
  EXPECT_EQ(provider.flags() & QQuickImageProvider::ForceAsynchronousImageLoading, 0)
      << "the window's first frame waits for its sheet";
}

TEST(MascotSheetProvider, ARequestBeforeTheSheetIsDecodedWaitsForIt) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A pipe: its reader, the decoding thread, blocks until the bytes come.
  const QString pipe = dir.filePath(QStringLiteral("sheet.png"));
  ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  MascotSheetProvider provider({{QStringLiteral("dark"), pipe}});

  // Asked from another thread because the call blocks until the sheet is decoded, while this
  // thread has to stay free to write the bytes that end the wait.
  auto request = std::async(std::launch::async, [&provider] {
    QSize size;
    return provider.requestImage(QStringLiteral("dark"), &size, QSize());
  });
  EXPECT_EQ(request.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "answered before the sheet could be read";
  ASSERT_TRUE(write_file(pipe, file_bytes(kDarkSheet)));
  const QImage sheet = request.get();
  EXPECT_EQ(sheet.size(), QSize(2448, 400));
  EXPECT_EQ(sheet, QImage(kDarkSheet).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

TEST(MascotSheetProvider, ASheetTheThreadCannotDecodeIsLoggedAndReadAgainWhenAskedFor) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString broken = dir.filePath(QStringLiteral("dark.png"));
  ASSERT_TRUE(write_file(broken, QByteArray("\x89PNG\r\n\x1a\nnot a sheet")));
  // Declared before the provider, so the provider goes first and joins its thread while the log
  // can still take a warning.
  WarningLog log;
  MascotSheetProvider provider({{QStringLiteral("dark"), broken},
                                {QStringLiteral("light"), kLightSheet}});
  // The sheets are decoded in order: once light is served, dark was tried.
  EXPECT_EQ(provider.requestImage(QStringLiteral("light"), nullptr, QSize()).size(),
            QSize(2448, 400));
  // One warning, from the decoding thread's attempt at dark. It logs before it marks the sheet
  // decoded, so the line is there by the time light is served.
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines()[0].contains(broken)) << log.lines()[0].toStdString();
  EXPECT_TRUE(log.lines()[0].contains("could not be decoded")) << log.lines()[0].toStdString();

  // The file itself is the fallback, read where the sheet is asked for.
  ASSERT_TRUE(write_file(broken, file_bytes(kDarkSheet)));
  QSize size;
  // The failed sheet was kept as a null image, which makes requestImage read the path again and
  // find the bytes written just above.
  const QImage sheet = provider.requestImage(QStringLiteral("dark"), &size, QSize());
  EXPECT_EQ(size, QSize(2448, 400));
  EXPECT_EQ(sheet, QImage(kDarkSheet).convertToFormat(QImage::Format_ARGB32_Premultiplied));
  // Still one line: a second read that succeeds logs nothing.
  EXPECT_EQ(log.lines().size(), 1);
}

TEST(MascotSheetProvider, AnUnreadableOrUnknownSheetIsANullImageWithALogLine) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString missing = dir.filePath(QStringLiteral("missing.png"));
  WarningLog log;
  MascotSheetProvider provider({{QStringLiteral("dark"), missing}});
  struct Case {
    const char* id;
    const char* logged;
  };
  // Dark has to come first. Its request waits until the thread has logged its own failure and
  // finished its only sheet, so the last line is the one from requestImage, in this case and in
  // the next. The unknown id matches no sheet and returns without waiting.
  for (const Case& c : {Case{"dark", "could not be read"}, Case{"pink", "unknown"}}) {
    SCOPED_TRACE(c.id);
    // Starts at a size no null image has, so the zero size below proves that it was written on
    // failure too.
    QSize size(1, 1);
    EXPECT_TRUE(provider.requestImage(QString::fromLatin1(c.id), &size, QSize()).isNull());
    EXPECT_EQ(size, QSize(0, 0));
    ASSERT_FALSE(log.lines().isEmpty());
    EXPECT_TRUE(log.lines().last().contains(c.logged)) << log.lines().last().toStdString();
  }
}

TEST(MascotSheetProvider, IsInstalledOncePerEngine) {
  QQmlEngine engine;
  add_mascot_sheet_provider(engine);
  QQmlImageProviderBase* first = engine.imageProvider(QString::fromLatin1(mascot_sheet_provider_id));
  ASSERT_NE(first, nullptr);
  add_mascot_sheet_provider(engine);
  // The engine must still hold the same object; a different pointer would mean the second call had
  // replaced the provider.
  EXPECT_EQ(engine.imageProvider(QString::fromLatin1(mascot_sheet_provider_id)), first);
}

TEST(MascotSheetProvider, GoingAwayWaitsForItsThread) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString pipe = dir.filePath(QStringLiteral("sheet.png"));
  ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  auto provider = std::make_unique<MascotSheetProvider>(std::vector<MascotSheetSource>{
      {QStringLiteral("dark"), pipe}, {QStringLiteral("light"), kLightSheet}});
  QFile writer(pipe);
  // Opens once the thread has opened the pipe to read it.
  ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
  // The destructor runs on another thread because it joins the decoding thread, which is waiting
  // for bytes that only this thread writes.
  auto gone = std::async(std::launch::async, [&provider] { provider.reset(); });
  EXPECT_EQ(gone.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "gone while its thread still reads";
  const QByteArray bytes = file_bytes(kDarkSheet);
  ASSERT_EQ(writer.write(bytes), bytes.size());
  // Closing ends the stream for the reader. The decoding thread can then finish dark, and the stop
  // requested by the destructor keeps it from beginning light.
  writer.close();
  // Returns once the destructor is through, and so before the provider variable it refers to
  // leaves scope.
  gone.get();
}

}  // namespace
}  // namespace marlpdf::ui
