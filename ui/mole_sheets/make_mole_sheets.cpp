// Writes the mole's two sprite sheets for the UI module's resources:
//   make_mole_sheets OUT_DIR  ->  OUT_DIR/mascot-dark.png, OUT_DIR/mascot-light.png
// Run by the build; needs no display.
#include <QDir>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <algorithm>
#include <cstdio>

#include "ui/mole_sheets/mole_sheet.h"

namespace {

// The image with a colour table of exactly its colours when it has at most
// 256 of them (so the conversion changes no pixel); otherwise RGBA with
// straight alpha.
QImage exact_palette_image(const QImage& drawn) {
  const QImage argb = drawn.convertToFormat(QImage::Format_ARGB32);
  QSet<QRgb> colours;
  for (int y = 0; y < argb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x) {
      colours.insert(line[x]);
      if (colours.size() > 256) return argb.convertToFormat(QImage::Format_RGBA8888);
    }
  }
  QList<QRgb> table(colours.begin(), colours.end());
  std::sort(table.begin(), table.end());
  return argb.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_mole_sheets OUT_DIR\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!folder.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  for (const bool dark : {true, false}) {
    const QString path = folder.filePath(dark ? QStringLiteral("mascot-dark.png")
                                              : QStringLiteral("mascot-light.png"));
    // Every pixel is opaque or clear and the mole has few colours, so the
    // file is a palette PNG with the exact colours: a quarter of the bytes
    // to inflate when the window loads the sheets.
    const QImage sheet = exact_palette_image(marlpdf::ui::draw_mole_sheet(dark));
    if (!sheet.save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
