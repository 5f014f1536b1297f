#include "ui/mole_sheets/mole_sheet.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <QString>

namespace marlpdf::ui {
namespace {

// Whether any pixel of the cell is not fully transparent.
bool cell_has_pixels(const QImage& sheet, int row, int column) {
  for (int y = 0; y < mole_cell_height; ++y) {
    for (int x = 0; x < mole_cell_width; ++x) {
      if (qAlpha(sheet.pixel(column * mole_cell_width + x, row * mole_cell_height + y)) != 0)
        return true;
    }
  }
  return false;
}

// The sheets the UI embeds, as the program the build runs wrote them.
TEST(MoleSheet, EmbeddedSheetsAreRgbaOfTheGridSize) {
  for (const char* name :
       {":/MarlPdf/Ui/images/mascot-dark.png", ":/MarlPdf/Ui/images/mascot-light.png"}) {
    SCOPED_TRACE(name);
    const QImage sheet(QString::fromLatin1(name));
    ASSERT_FALSE(sheet.isNull());
    EXPECT_EQ(sheet.width(), 2448);
    EXPECT_EQ(sheet.height(), 400);
    EXPECT_TRUE(sheet.hasAlphaChannel());
    EXPECT_EQ(sheet.convertToFormat(QImage::Format_ARGB32),
              draw_mole_sheet(QString::fromLatin1(name).contains("dark"))
                  .convertToFormat(QImage::Format_ARGB32));
  }
}

// Every frame of a row shows the mole, every cell past its frames is clear,
// and no pixel is half transparent (hard edges when shown at twice the size).
TEST(MoleSheet, FramesAreFilledTheRestIsClearAndEdgesAreHard) {
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const QImage sheet = draw_mole_sheet(dark).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(sheet.size(), QSize(2448, 400));
    for (int row = 0; row < mole_sheet_rows; ++row) {
      for (int column = 0; column < mole_sheet_columns; ++column) {
        const bool within = column < mole_row_frames[row];
        EXPECT_EQ(cell_has_pixels(sheet, row, column), within)
            << "row " << row << ", column " << column;
      }
    }
    for (int y = 0; y < sheet.height(); ++y) {
      for (int x = 0; x < sheet.width(); ++x) {
        const int alpha = qAlpha(sheet.pixel(x, y));
        ASSERT_TRUE(alpha == 0 || alpha == 255) << x << "," << y;
      }
    }
  }
}

// The sheets are drawn for different docks, and a pose's frames move.
TEST(MoleSheet, ThemesDifferAndFramesOfALoopDiffer) {
  const QImage dark = draw_mole_sheet(true);
  const QImage light = draw_mole_sheet(false);
  EXPECT_NE(dark, light);
  const auto cell = [&](int row, int column) {
    return dark.copy(
        QRect(column * mole_cell_width, row * mole_cell_height, mole_cell_width, mole_cell_height));
  };
  for (int row = 0; row < mole_sheet_rows; ++row) {
    SCOPED_TRACE(row);
    bool moves = false;
    for (int column = 1; column < mole_row_frames[row]; ++column)
      moves |= cell(row, column) != cell(row, 0);
    EXPECT_TRUE(moves);
  }
}

}  // namespace
}  // namespace marlpdf::ui
