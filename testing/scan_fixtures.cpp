/*
 * Typesets known text with libharu, has pdftoppm render it to grey images, and wraps those images
 * in a second PDF that has no text layer. The makers share one path: they draw the pages while
 * noting each printed line, save the typeset PDF, and then hand the half-filled result to the scan
 * step, which adds the images. Line breaking measures with the real font, so the noted lines match
 * what is printed. The error rate at the end compares such text with recognised text. Failures of
 * the tools are reported to the running gtest test.
 */
#include "testing/scan_fixtures.h"

#include <gtest/gtest.h>
#include <hpdf.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace marl_testing {
namespace {

constexpr float kPageWidth = 595.276f;  // A4 in points
constexpr float kPageHeight = 841.89f;
constexpr float kMargin = 72.0f;
constexpr float kFontSize = 11.0f;
constexpr float kLeading = 16.0f;

// Taken in consecutive pairs, two paragraphs per prose page, so the order here decides which page
// shows what. The text is plain ASCII, which WinAnsiEncoding can print. Where the literals are
// split has no effect, since lines are broken afresh at white space.
const char* const kProse[] = {
    "The small harbour town woke slowly on the first morning of spring. Fishing boats rocked "
    "against the "
    "stone quay while the gulls argued over the remains of yesterday's catch. Along the front, "
    "shopkeepers "
    "rolled up their shutters and set out baskets of apples, bread and fresh flowers. A baker "
    "carried trays "
    "of warm loaves across the square, and the smell drifted all the way to the lighthouse at the "
    "end of the "
    "pier. Children walked to school in pairs, their voices carrying over the water.",
    "Most visitors arrive by the coastal road, which winds for twelve miles between the cliffs and "
    "the sea. "
    "In summer the road is busy with cyclists and caravans, but in March it is almost empty. The "
    "bus from "
    "the railway station runs four times a day and stops outside the post office. From there it is "
    "a short "
    "walk to the museum, which holds a collection of old maps, ship models and photographs of the "
    "great "
    "storm of 1953, when the sea wall broke and the lower streets were flooded for a week.",
    "The council has published a plan to repair the sea wall before the next winter. Engineers "
    "will replace "
    "the damaged sections with reinforced concrete and raise the height of the wall by half a "
    "metre. The "
    "work is expected to cost four million pounds and to take about eight months. During that time "
    "the "
    "footpath along the beach will be closed, and a temporary route will lead walkers through the "
    "park "
    "behind the church. Residents have been invited to a public meeting in the town hall next "
    "Tuesday.",
    "Local historians say that the town was founded by monks who built a small chapel on the "
    "headland "
    "nearly nine hundred years ago. The ruins can still be seen from the cliff path, although only "
    "one "
    "wall and part of the bell tower remain. Every August the town holds a festival in their "
    "memory, with "
    "music, a market and a procession of boats decorated with lanterns. Hotels are often fully "
    "booked, so "
    "visitors are advised to reserve their rooms well in advance.",
    "Walking remains the best way to explore the area. A marked trail leads north from the harbour "
    "through "
    "woodland and farmland to the next village, where a friendly inn serves lunch until three "
    "o'clock. The "
    "return journey can be made along the beach at low tide, but walkers should check the tide "
    "tables "
    "before they set out, because the sea comes in quickly and the cliffs offer no easy way up. "
    "Good boots, "
    "a waterproof jacket and a map are recommended in every season.",
    "The fishing industry has changed a great deal over the last fifty years. Where once more than "
    "forty "
    "boats worked from the harbour, today there are only nine, and most of them catch crabs and "
    "lobsters "
    "rather than herring. Much of the catch is sold directly to restaurants in the city, which "
    "send their "
    "vans to collect it early each morning. Younger people often leave the town to find work "
    "elsewhere, "
    "but many of them return later in life, drawn back by the quiet streets and the sound of the "
    "sea.",
};

struct TableRow {
  const char* cells[4];
};
// The first row is the heading and is drawn like the others. Each row must fill all four cells,
// because the drawing loop passes every one to libharu as a string.
const TableRow kTable[] = {
    {{"Month", "Visitors", "Rainfall", "Hours of sun"}},
    {{"January", "1200", "98 mm", "52"}},
    {{"February", "1450", "81 mm", "71"}},
    {{"March", "2300", "74 mm", "112"}},
    {{"April", "3900", "60 mm", "160"}},
    {{"May", "5200", "55 mm", "205"}},
    {{"June", "7800", "52 mm", "210"}},
    {{"July", "9600", "49 mm", "225"}},
    {{"August", "11200", "63 mm", "201"}},
    {{"September", "6100", "70 mm", "150"}},
    {{"October", "3300", "95 mm", "104"}},
    {{"November", "1800", "110 mm", "64"}},
    {{"December", "1500", "104 mm", "45"}},
};

// Records a non-fatal failure and returns, so the libharu call that failed still comes back to its
// caller and the code after it runs on. Both numbers print in hex, as std::hex stays in force for
// the detail.
void hpdf_error(HPDF_STATUS error, HPDF_STATUS detail, void*) {
  ADD_FAILURE() << "libharu error " << std::hex << error << " detail " << detail;
}

// Owns a libharu document. Its pages, fonts and images belong to it and their handles end with it,
// so nothing taken from `pdf` may be used after the Doc goes out of scope.
struct Doc {
  HPDF_Doc pdf = HPDF_New(hpdf_error, nullptr);
  ~Doc() { HPDF_Free(pdf); }
};

// Breaks a paragraph into lines no wider than `width` at `font`'s size.
std::vector<std::string> wrap(HPDF_Page page, const std::string& paragraph, float width) {
  // The width is measured with the page's current font and size, so the caller must set these on
  // the page first.
  std::vector<std::string> lines;
  std::istringstream words(paragraph);
  std::string word, line;
  while (words >> word) {
    const std::string candidate = line.empty() ? word : line + " " + word;
    // A word is added while the longer line still fits; otherwise the line is closed and the word
    // starts the next one. A single word wider than `width` is not split: with an empty line the
    // width is not tested, and the word gets a line of its own.
    if (!line.empty() && HPDF_Page_TextWidth(page, candidate.c_str()) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = candidate;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The DejaVu faces of one document, each loaded on first use, with every
// character they hold reachable from UTF-8 text.
class UnicodeFonts {
 public:
  // The UTF encodings must be enabled on the document before a font can be requested with "UTF-8",
  // which is why this happens before any get().
  explicit UnicodeFonts(HPDF_Doc pdf) : pdf_(pdf) { HPDF_UseUTFEncodings(pdf); }
  HPDF_Font get(ScanFace face) {
    // A reference into the cache, so the assignment below fills the slot. The enum values 0 to 2
    // index the three slots, and a new face needs a fourth slot and a file.
    HPDF_Font& font = fonts_[static_cast<int>(face)];
    if (!font) {
      const char* file =
          face == ScanFace::Serif  ? "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"
          : face == ScanFace::Sans ? "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
                                   : "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
      font = HPDF_GetFont(pdf_, HPDF_LoadTTFontFromFile(pdf_, file, HPDF_TRUE), "UTF-8");
    }
    return font;
  }

 private:
  HPDF_Doc pdf_;
  HPDF_Font fonts_[3] = {};
};

// The command goes through the shell, so callers put paths in single quotes to keep spaces
// together. A non-zero status fails the test but does not stop it.
int run(const std::string& command) {
  const int rc = std::system(command.c_str());
  EXPECT_EQ(rc, 0) << command;
  return rc;
}

// Decodes UTF-8 and evens out white space, so differing line breaks do not count as errors. A
// space is only noted when seen and written before the next visible character; leading and
// trailing white space thus vanishes. The bytes are not validated.
std::u32string code_points(std::string_view s) {
  std::u32string out;
  bool space = false;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    // The mask keeps the payload bits of the first byte, and each following byte adds six. For C3
    // A9, len is 2 and the mask 0x1F, giving 3; then (3 << 6) | 0x29 is 233, U+00E9. A sequence
    // cut off by the end of the text stops at the last byte.
    char32_t c = len == 1 ? b : (b & (0x7F >> len));
    for (std::size_t k = 1; k < len && i + k < s.size(); ++k) c = (c << 6) | (s[i + k] & 0x3F);
    i += len;
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      space = true;
      continue;
    }
    if (space && !out.empty()) out.push_back(U' ');
    space = false;
    out.push_back(c);
  }
  return out;
}

// Renders each page of `result.typeset_pdf` at `dpi` in grey into
// dir/page-N.png and wraps the images, one per A4 page, into
// `result.scanned_pdf`.
void scan_typeset_pdf(const std::filesystem::path& dir, int dpi, ScannedPdf& result) {
  run("pdftoppm -r " + std::to_string(dpi) + " -gray -png '" + result.typeset_pdf.string() + "' '" +
      (dir / "page").string() + "'");
  // Image N belongs to entry N - 1, so `pages` must already hold one entry per page of the typeset
  // PDF, in page order.
  for (std::size_t i = 0; i < result.pages.size(); ++i) {
    result.pages[i].image = dir / ("page-" + std::to_string(i + 1) + ".png");
    EXPECT_TRUE(std::filesystem::exists(result.pages[i].image)) << result.pages[i].image;
  }

  Doc doc;
  for (const auto& scan : result.pages) {
    HPDF_Image image = HPDF_LoadPngImageFromFile(doc.pdf, scan.image.c_str());
    HPDF_Page page = HPDF_AddPage(doc.pdf);
    HPDF_Page_SetWidth(page, kPageWidth);
    HPDF_Page_SetHeight(page, kPageHeight);
    // Stretched over the whole sheet whatever its pixel size, so a position in the scan matches
    // the same position in the typeset PDF at any dpi.
    HPDF_Page_DrawImage(page, image, 0, 0, kPageWidth, kPageHeight);
  }
  HPDF_SaveToFile(doc.pdf, result.scanned_pdf.c_str());
}

}  // namespace

void scan_pdf_page(const std::filesystem::path& pdf, int page, const std::filesystem::path& out_pdf,
                   int dpi) {
  // With -singlefile, pdftoppm adds just ".png" to the name it is given, without a page number:
  // out.pdf yields out.pdf.png. The image stays beside the output.
  const auto image = out_pdf.string() + ".png";
  run("pdftoppm -r " + std::to_string(dpi) + " -gray -png -singlefile -f " + std::to_string(page) +
      " -l " + std::to_string(page) + " '" + pdf.string() + "' '" + out_pdf.string() + "'");
  Doc doc;
  HPDF_Image png = HPDF_LoadPngImageFromFile(doc.pdf, image.c_str());
  // Leaves the function at once on failure, since the size calls below need a real image; no PDF
  // is written then.
  ASSERT_TRUE(png) << image;
  // Pixels back to points: at 150 dpi a pixel is 0.48 points, so an image 1240 pixels wide gives a
  // page 595.2 points wide.
  const float points_per_pixel = 72.0f / static_cast<float>(dpi);
  const float width = static_cast<float>(HPDF_Image_GetWidth(png)) * points_per_pixel;
  const float height = static_cast<float>(HPDF_Image_GetHeight(png)) * points_per_pixel;
  HPDF_Page sheet = HPDF_AddPage(doc.pdf);
  HPDF_Page_SetWidth(sheet, width);
  HPDF_Page_SetHeight(sheet, height);
  HPDF_Page_DrawImage(sheet, png, 0, 0, width, height);
  HPDF_SaveToFile(doc.pdf, out_pdf.c_str());
}

std::string ScanPage::text() const {
  std::string out;
  for (const auto& l : lines) {
    // Tests the text so far, not the line number, so empty lines at the start add no leading
    // space.
    if (!out.empty()) out += ' ';
    out += l;
  }
  return out;
}

ScannedPdf make_scanned_pdf(const std::filesystem::path& dir, int dpi) {
  ScannedPdf result;
  result.typeset_pdf = dir / "typeset.pdf";
  result.scanned_pdf = dir / "scanned.pdf";
  {
    Doc doc;
    const char* serif = HPDF_LoadTTFontFromFile(
        doc.pdf, "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", HPDF_TRUE);
    const char* sans = HPDF_LoadTTFontFromFile(
        doc.pdf, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", HPDF_TRUE);
    HPDF_Font body = HPDF_GetFont(doc.pdf, serif, "WinAnsiEncoding");
    HPDF_Font table_font = HPDF_GetFont(doc.pdf, sans, "WinAnsiEncoding");
    const float text_width = kPageWidth - 2 * kMargin;

    // Three prose pages of two paragraphs each.
    for (int p = 0; p < 3; ++p) {
      HPDF_Page page = HPDF_AddPage(doc.pdf);
      HPDF_Page_SetWidth(page, kPageWidth);
      HPDF_Page_SetHeight(page, kPageHeight);
      HPDF_Page_SetFontAndSize(page, body, kFontSize);
      ScanPage scan;
      // PDF coordinates start at the bottom left, so the first baseline is at 841.89 - 72 = 769.89
      // and y falls with each line.
      float y = kPageHeight - kMargin;
      for (int k = 0; k < 2; ++k) {
        for (const auto& line : wrap(page, kProse[p * 2 + k], text_width)) {
          HPDF_Page_BeginText(page);
          HPDF_Page_TextOut(page, kMargin, y, line.c_str());
          HPDF_Page_EndText(page);
          scan.lines.push_back(line);
          y -= kLeading;
        }
        // One more step leaves a blank line, putting 32 points between the baselines of two
        // paragraphs.
        y -= kLeading;
      }
      result.pages.push_back(std::move(scan));
    }

    // A table page: four columns with ruled rows.
    HPDF_Page page = HPDF_AddPage(doc.pdf);
    HPDF_Page_SetWidth(page, kPageWidth);
    HPDF_Page_SetHeight(page, kPageHeight);
    HPDF_Page_SetFontAndSize(page, table_font, kFontSize);
    const float columns[] = {kMargin, kMargin + 130, kMargin + 240, kMargin + 350};
    const float row_height = 24.0f;
    ScanPage scan;
    float y = kPageHeight - kMargin;
    for (const auto& row : kTable) {
      std::string line;
      for (int c = 0; c < 4; ++c) {
        HPDF_Page_BeginText(page);
        // The text sits 6 points right of its column's start and 16 below the rule above it, which
        // leaves 8 points to the next rule.
        HPDF_Page_TextOut(page, columns[c] + 6, y - 16, row.cells[c]);
        HPDF_Page_EndText(page);
        if (!line.empty()) line += ' ';
        line += row.cells[c];
      }
      // A row counts as one printed line with its cells joined by spaces, such as "January 1200 98
      // mm 52".
      scan.lines.push_back(line);
      HPDF_Page_SetLineWidth(page, 0.5f);
      HPDF_Page_MoveTo(page, kMargin, y);
      HPDF_Page_LineTo(page, kPageWidth - kMargin, y);
      HPDF_Page_Stroke(page);
      y -= row_height;
    }
    // The loop draws only the rule above each row; this one closes the table. After 13 rows of 24
    // points y is 457.89.
    HPDF_Page_MoveTo(page, kMargin, y);
    HPDF_Page_LineTo(page, kPageWidth - kMargin, y);
    HPDF_Page_Stroke(page);
    result.pages.push_back(std::move(scan));
    HPDF_SaveToFile(doc.pdf, result.typeset_pdf.c_str());
  }
  // Needs the typeset file on disk and every page entry in place, so it comes after the save.
  scan_typeset_pdf(dir, dpi, result);
  return result;
}

ScannedPdf make_scanned_pages(const std::filesystem::path& dir,
                              const std::vector<std::vector<ScanText>>& pages, int dpi) {
  ScannedPdf result;
  result.typeset_pdf = dir / "typeset.pdf";
  result.scanned_pdf = dir / "scanned.pdf";
  {
    Doc doc;
    // Shared by all pages, so a face used on several of them is loaded once. It uses the
    // document's handle and must not outlive it.
    UnicodeFonts fonts(doc.pdf);
    for (const auto& runs : pages) {
      HPDF_Page page = HPDF_AddPage(doc.pdf);
      HPDF_Page_SetWidth(page, kPageWidth);
      HPDF_Page_SetHeight(page, kPageHeight);
      ScanPage scan;
      for (const auto& run : runs) {
        HPDF_Page_SetFontAndSize(page, fonts.get(run.face), run.size);
        HPDF_Page_BeginText(page);
        // Flips the run's distance from the top into PDF's distance from the bottom: y = 72
        // becomes 769.89. Runs are printed as given, without wrapping.
        HPDF_Page_TextOut(page, run.x, kPageHeight - run.y, run.text.c_str());
        HPDF_Page_EndText(page);
        scan.lines.push_back(run.text);
      }
      result.pages.push_back(std::move(scan));
    }
    HPDF_SaveToFile(doc.pdf, result.typeset_pdf.c_str());
  }
  scan_typeset_pdf(dir, dpi, result);
  return result;
}

std::vector<std::string> wrap_text(const std::string& paragraph, ScanFace face, float size,
                                   float width) {
  // A scratch document that is never saved: measuring needs a page with a font set on it.
  Doc doc;
  UnicodeFonts fonts(doc.pdf);
  HPDF_Page page = HPDF_AddPage(doc.pdf);
  HPDF_Page_SetFontAndSize(page, fonts.get(face), size);
  return wrap(page, paragraph, width);
}

ScannedPdf make_two_column_scan(const std::filesystem::path& dir, const TwoColumns& at, int dpi) {
  static const char* const kColumns[] = {
      "The harbour master keeps a ledger of every vessel that enters the bay, with "
      "the hour of its arrival, its cargo and the name of its captain, so that the "
      "tolls of the season can be counted before the winter storms close the port.",
      "Beyond the dunes the old windmill still grinds the barley of the farms around "
      "it, turning slowly whenever the westerly wind is strong enough, while the "
      "miller sells the flour at the market on the square every Saturday morning.",
  };
  const float leading = at.size * 1.4f;
  std::vector<ScanText> runs;
  for (int c = 0; c < 2; ++c) {
    // With the defaults the columns start at 72 and 72 + 210 + 30 = 312, and the right one ends at
    // 522, inside the page.
    const float x = at.x + static_cast<float>(c) * (at.column_width + at.gutter);
    // Each column starts again at the top. Finishing the left column before the right gives the
    // runs, and so the page's lines, their reading order.
    float y = at.y;
    for (auto& line : wrap_text(kColumns[c], ScanFace::Sans, at.size, at.column_width)) {
      runs.push_back(ScanText{x, y, at.size, ScanFace::Sans, std::move(line)});
      y += leading;
    }
  }
  return make_scanned_pages(dir, {runs}, dpi);
}

double character_error_rate(std::string_view expected, std::string_view actual) {
  const std::u32string a = code_points(expected);
  const std::u32string b = code_points(actual);
  // Avoids dividing by zero: with nothing expected, any text found counts as a rate of 1.
  if (a.empty()) return b.empty() ? 0.0 : 1.0;
  // Two rows of the distance table are enough. prev[j] is the distance between the first i - 1
  // expected characters and the first j actual ones, and starts as j insertions.
  std::vector<std::size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The cheapest of dropping an expected character, inserting an actual one, and matching or
      // replacing the pair.
      cur[j] =
          std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    }
    std::swap(prev, cur);
  }
  // After the swap the finished row is in prev. "cat" against "cart" is one insertion over three
  // characters, 0.33; much surplus text can push the rate above 1.
  return static_cast<double>(prev[b.size()]) / static_cast<double>(a.size());
}

}  // namespace marl_testing
