// Writes the mole's two sprite sheets for the UI module's resources:
//   make_mole_sheets OUT_DIR  ->  OUT_DIR/mascot-dark.png, OUT_DIR/mascot-light.png
// Run by the build; needs no display.
#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>

#include "ui/mole_sheets/mole_sheet.h"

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
    // RGBA with straight alpha in the file; every pixel is opaque or clear.
    const QImage sheet =
        marlpdf::ui::draw_mole_sheet(dark).convertToFormat(QImage::Format_RGBA8888);
    if (!sheet.save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
