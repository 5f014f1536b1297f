#pragma once

// Words of one recognised line. The recognition model often reads the
// letters of English words right but leaves out the space between them, so
// the word breaks come from the line crop itself: wherever two neighbouring
// characters of the reading are separated by a run of blank columns at least
// as wide as a word space of the line's letter size, the reading is split
// there, unless the run sits in evenly pitched letters narrower than a whole
// letter cell (a typewriter face, where narrow letters leave wide gaps).
// Spaces the model did read are kept. Each word also gets the columns and
// rows of the crop that its ink covers, so a line yields one box per word.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ocr_rec/recognition.h"
#include "ocr_rec/rgb_image.h"

namespace marl_core::worker {

struct CropWord {
  std::string text;  // never empty, no white space
  // Crop pixels, x0 < x1 and y0 < y1.
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const CropWord&, const CropWord&) = default;
};

// Where a crop has ink, as the word breaks need it: the rows of the line's
// letters and which columns of those rows hold ink.
struct InkProfile {
  // Rows of the letters, ascenders and descenders included; empty when the
  // crop shows no ink (y0 == y1).
  std::uint32_t y0 = 0, y1 = 0;
  // Height of the line's main band (its lower-case letters), in pixels.
  std::uint32_t core_height = 0;
  // One entry per crop column: whether it holds ink within the rows above.
  std::vector<bool> ink;
};

InkProfile ink_profile(ocr_rec::RgbView crop);

// Splits `reading` (of `crop`) into words; full-width forms of ASCII
// characters (U+FF01 to U+FF5E) read as their ASCII characters. A reading
// without character places (or of an empty crop) is split at its spaces only,
// each word then spanning the whole crop.
std::vector<CropWord> split_line_words(ocr_rec::RgbView crop,
                                       const ocr_rec::RecognizedText& reading);

}  // namespace marl_core::worker
