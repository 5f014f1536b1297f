#pragma once

// Scanned-page fixtures: pages of known English prose and a table, typeset
// into a PDF, rendered to images (150 dpi by default) and wrapped again as an
// image-only PDF, the way a scanner would deliver them. The text each page
// shows is kept, so OCR output can be scored against it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace marl_testing {

struct ScanPage {
  std::filesystem::path image;     // PNG of the page
  std::vector<std::string> lines;  // the printed lines, top to bottom
  std::string text() const;        // the lines joined with single spaces
};

struct ScannedPdf {
  std::filesystem::path typeset_pdf;  // the PDF with a text layer
  std::filesystem::path scanned_pdf;  // image-only PDF of the rendered pages
  std::vector<ScanPage> pages;
};

// Writes the fixture into `dir`: three pages of prose, then a page with a
// table. Fails the calling test when a tool is missing.
ScannedPdf make_scanned_pdf(const std::filesystem::path& dir, int dpi = 150);

enum class ScanFace { Serif, Sans, Mono };

// One run of text on a page: its start on the baseline in points from the
// page's top-left corner, its size in points, its face (DejaVu) and its UTF-8
// text, which may hold any character the face has (ligatures included).
struct ScanText {
  float x = 72, y = 72;
  float size = 11;
  ScanFace face = ScanFace::Serif;
  std::string text;
};

// Writes an A4 page of the given runs per entry of `pages` into `dir` as a
// scan, like make_scanned_pdf; each page's lines are the texts of its runs in
// the order given.
ScannedPdf make_scanned_pages(const std::filesystem::path& dir,
                              const std::vector<std::vector<ScanText>>& pages, int dpi = 150);

// Where make_two_column_scan sets its two columns, in points from the page's
// top-left corner: the left column starts at `x`, its first baseline at `y`.
struct TwoColumns {
  float x = 72, y = 90;
  float column_width = 210, gutter = 30;
  float size = 11;
};

// One A4 page of two columns of prose, each paragraph wrapped to its column
// (DejaVu Sans), scanned like make_scanned_pages. The page's lines are the
// left column's, then the right column's: the order the page reads in.
ScannedPdf make_two_column_scan(const std::filesystem::path& dir, const TwoColumns& at = {},
                                int dpi = 150);

// Scans one page of an existing PDF the way a scanner delivers it: rendered
// at `dpi` in grey (pdftoppm) and wrapped, at the page's own size, as the one
// page of an image-only PDF `out_pdf`. Fails the calling test when a tool is
// missing.
void scan_pdf_page(const std::filesystem::path& pdf, int page, const std::filesystem::path& out_pdf,
                   int dpi = 150);

// Splits text written at `size` points in `face` into lines no wider than
// `width` points.
std::vector<std::string> wrap_text(const std::string& paragraph, ScanFace face, float size,
                                   float width);

// Levenshtein distance over code points between the two texts after
// collapsing white space runs to one space, divided by the expected length.
double character_error_rate(std::string_view expected, std::string_view actual);

}  // namespace marl_testing
