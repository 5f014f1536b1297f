#include "ui/app_icon.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>

namespace marlpdf::ui {
namespace {

QString embedded_file(int side) {
  return QStringLiteral(":/MarlPdf/Ui/images/marlpdf-%1.png").arg(side);
}

// A pixmap's pixels as its file gives them (a pixmap is premultiplied).
QImage pixels(const QImage& image) {
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST(AppIcon, HasOnlyTheSmallSizesEachFromItsOwnFile) {
  const QList<QSize> expected = {{16, 16}, {24, 24},   {32, 32},  {48, 48},
                                 {64, 64}, {128, 128}};
  EXPECT_EQ(app_icon_sizes(), expected);
  const QIcon icon = app_icon();
  // No 512 px picture: a window's icon property carries every size.
  EXPECT_EQ(icon.availableSizes(), expected);
  for (const QSize& size : expected) {
    SCOPED_TRACE(size.width());
    const QImage drawn = icon.pixmap(size).toImage();
    EXPECT_EQ(drawn.size(), size);
    // Exactly the file's pixels: nothing was scaled from another size.
    EXPECT_EQ(pixels(drawn), pixels(QImage(embedded_file(size.width()))));
  }
}

// Qt decodes the files as they are added: the windows and the tray share
// the one icon the application object keeps.
TEST(AppIcon, IsBuiltOncePerApplication) {
  ASSERT_NE(QCoreApplication::instance(), nullptr);
  EXPECT_EQ(app_icon().cacheKey(), app_icon().cacheKey());
}

}  // namespace
}  // namespace marlpdf::ui
