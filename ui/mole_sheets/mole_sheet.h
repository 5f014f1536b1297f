// Marl the mole's sprite sheets: 72 × 16 cells of 34 × 25 px, one row per
// pose, drawn from the vector description in mole_sheet.cpp (shapes of the
// mole in cell coordinates, moved and varied per frame).
//
// Each row holds `mole_row_frames[row]` frames from column 0; the cells past
// them are fully transparent. Every pixel is fully opaque or fully
// transparent (no antialiasing), so a cell shown at twice its size keeps hard
// edges. Rows that loop end on a frame that leads into their first.
// The dark sheet is drawn for the dark dock (#121c1f), the light one for the
// light dock (#f4f7f6). Pure functions of their argument; any thread.
#pragma once

#include <QImage>
#include <array>

namespace marlpdf::ui {

inline constexpr int mole_cell_width = 34;
inline constexpr int mole_cell_height = 25;
inline constexpr int mole_sheet_columns = 72;
inline constexpr int mole_sheet_rows = 16;

// Frames per row: idle, typing, dig, found, not found, walk (right, left),
// text stage, OCR stage, long idle, hover, tip, click, hide, emerge,
// watching the page.
inline constexpr std::array<int, mole_sheet_rows> mole_row_frames = {
    48, 8, 8, 20, 20, 2, 2, 14, 30, 72, 12, 5, 14, 16, 20, 16};

// The whole sheet, 2448 × 400, ARGB32 premultiplied.
QImage draw_mole_sheet(bool dark);

}  // namespace marlpdf::ui
