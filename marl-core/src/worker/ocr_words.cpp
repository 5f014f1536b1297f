#include "worker/ocr_words.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "text/unicode.h"
#include "worker/page_ocr.h"

namespace marl_core::worker {
namespace {

// A crop whose darkest pixel differs from its background by less than this
// shows no ink.
constexpr int kMinContrast = 48;
// A pixel is ink when it differs from the background by this share of the
// crop's strongest contrast (low enough for the light edges of thin strokes).
constexpr float kInkShare = 0.4f;
// Rows inked across more than this share of the crop are ruling lines, not
// letters.
constexpr float kRuleShare = 0.6f;
// Rows of the main band cross at least this share of the letters that the
// most crossed row does.
constexpr float kCoreShare = 0.6f;
// Ascenders and descenders reach this far beyond the main band, in band
// heights.
constexpr float kAscender = 0.75f;
constexpr float kDescender = 0.55f;
// The narrowest blank run that separates two words, in main-band heights. A
// word space of a text face is about two thirds of its x-height or more, the
// gap between two letters of a word a fifth at most. (0.5 splits too many
// words, 0.7 and more joins too many on the pages of bench/ocr_real_scan.sh.)
constexpr float kWordGap = 0.6f;
// Blank runs this wide always separate words, in main-band heights: the
// whole empty letter cell that a typewriter face leaves for a space.
constexpr float kCellGap = 1.1f;
// Letter centres count as evenly pitched within this share of the pitch.
constexpr float kPitchTolerance = 0.2f;

struct Run {
  std::uint32_t start = 0, length = 0;
};

// The longest run of blank columns that overlaps [from, to), whole.
Run longest_blank_run(const std::vector<bool>& ink, std::uint32_t from, std::uint32_t to) {
  Run best, current;
  to = std::min<std::uint32_t>(to, static_cast<std::uint32_t>(ink.size()));
  for (std::uint32_t x = from; x < to; ++x) {
    if (ink[x]) {
      current.length = 0;
      continue;
    }
    if (current.length == 0) current.start = x;
    ++current.length;
    if (current.length > best.length) best = current;
  }
  // The whole blank run, also where it reaches beyond the range.
  if (best.length > 0) {
    while (best.start > 0 && !ink[best.start - 1]) --best.start, ++best.length;
    while (best.start + best.length < ink.size() && !ink[best.start + best.length]) ++best.length;
  }
  return best;
}

// Runs of ink columns ("blobs": a letter, or letters that touch).
std::vector<Run> ink_runs(const std::vector<bool>& ink) {
  std::vector<Run> runs;
  const auto n = static_cast<std::uint32_t>(ink.size());
  for (std::uint32_t x = 0; x < n;) {
    while (x < n && !ink[x]) ++x;
    const std::uint32_t start = x;
    while (x < n && ink[x]) ++x;
    if (x > start) runs.push_back({start, x - start});
  }
  return runs;
}

float centre(const Run& r) {
  return static_cast<float>(r.start) + static_cast<float>(r.length) / 2.0f;
}

// Whether the blank run `gap` sits in evenly pitched letters, the way a
// typewriter face spaces them: the distance between the centres of the
// letters on its two sides matches the distances to the letters beyond.
// Narrow letters of such a face leave gaps as wide as a word space of a text
// face, while its word space is a whole empty letter cell.
bool in_even_pitch(const std::vector<Run>& runs, const Run& gap) {
  const auto right = std::lower_bound(runs.begin(), runs.end(), gap.start + gap.length,
                                      [](const Run& r, std::uint32_t x) { return r.start < x; });
  if (right == runs.end() || right == runs.begin()) return false;
  if (right->start != gap.start + gap.length) return false;
  const auto left = right - 1;
  if (left->start + left->length != gap.start) return false;
  // Up to two letter distances on either side of the gap.
  std::vector<float> around;
  for (auto it = left; it != runs.begin() && left - it < 2; --it)
    around.push_back(centre(*it) - centre(*(it - 1)));
  for (auto it = right; it + 1 != runs.end() && it - right < 2; ++it)
    around.push_back(centre(*(it + 1)) - centre(*it));
  if (around.size() < 2) return false;
  std::vector<float> sorted = around;
  std::sort(sorted.begin(), sorted.end());
  const float pitch = sorted.size() % 2
                          ? sorted[sorted.size() / 2]
                          : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2.0f;
  std::size_t even = 0;
  for (float v : around) even += std::fabs(v - pitch) <= kPitchTolerance * pitch;
  if (even < 2 || even * 3 < around.size() * 2) return false;
  return std::fabs(centre(*right) - centre(*left) - pitch) <= kPitchTolerance * pitch;
}

std::uint32_t column(float x, std::uint32_t width) {
  if (!(x > 0.0f)) return 0;
  return std::min(width, static_cast<std::uint32_t>(x));
}

bool is_space(std::string_view ch) { return text::trim(ch).empty(); }

// The recognition model reads many Latin letters, digits and signs as their
// full-width forms (U+FF01 to U+FF5E), which its Chinese training text uses;
// those become the plain ASCII characters, so that "（int" reads "(int" and
// full-width letters match searches typed in ASCII.
std::string_view fold_full_width(std::string_view ch, char& ascii) {
  if (ch.size() != 3 || static_cast<unsigned char>(ch[0]) != 0xEF) return ch;
  const auto b1 = static_cast<unsigned char>(ch[1]), b2 = static_cast<unsigned char>(ch[2]);
  const unsigned cp = 0xF000u | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
  if (cp < 0xFF01 || cp > 0xFF5E) return ch;
  ascii = static_cast<char>(cp - 0xFF01 + 0x21);
  return {&ascii, 1};
}

}  // namespace

InkProfile ink_profile(ocr_rec::RgbView crop) {
  InkProfile out;
  const std::uint32_t w = crop.width, h = crop.height;
  out.ink.assign(w, false);
  if (w == 0 || h == 0) return out;

  std::vector<std::uint8_t> grey(static_cast<std::size_t>(w) * h);
  std::array<std::uint32_t, 256> histogram{};
  for (std::size_t i = 0; i < grey.size(); ++i) {
    const std::uint8_t* p = crop.pixels + 3 * i;
    grey[i] = static_cast<std::uint8_t>((77u * p[0] + 150u * p[1] + 29u * p[2]) >> 8);
    ++histogram[grey[i]];
  }
  // Most of a line crop is background, so its median grey is the paper's.
  int background = 0;
  for (std::size_t seen = 0; background < 256; ++background) {
    seen += histogram[static_cast<std::size_t>(background)];
    if (seen * 2 >= grey.size()) break;
  }
  int contrast = 0;
  for (int v = 0; v < 256; ++v)
    if (histogram[static_cast<std::size_t>(v)] > 0)
      contrast = std::max(contrast, std::abs(v - background));
  if (contrast < kMinContrast) return out;
  const int threshold = static_cast<int>(std::ceil(kInkShare * static_cast<float>(contrast)));

  std::vector<std::uint8_t> ink(grey.size());
  std::vector<std::uint32_t> row_ink(h, 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      ink[i] = std::abs(static_cast<int>(grey[i]) - background) >= threshold;
      row_ink[y] += ink[i];
    }
  }
  std::vector<bool> rule(h, false);
  for (std::uint32_t y = 0; y < h; ++y)
    rule[y] = static_cast<float>(row_ink[y]) > kRuleShare * static_cast<float>(w);

  // The letters, roughly: runs of columns with ink in any row but the rules.
  std::vector<bool> any_ink(w, false);
  for (std::uint32_t y = 0; y < h; ++y) {
    if (rule[y]) continue;
    const std::uint8_t* row = ink.data() + static_cast<std::size_t>(y) * w;
    for (std::uint32_t x = 0; x < w; ++x)
      if (row[x]) any_ink[x] = true;
  }
  const std::vector<Run> letters = ink_runs(any_ink);
  if (letters.empty()) return out;
  // How many letters each row crosses. Every letter crosses the main band
  // (the x-height of lower-case text, the whole height of digits and
  // capitals); only some reach above or below it.
  std::vector<std::uint32_t> crossing(h, 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    if (rule[y]) continue;
    const std::uint8_t* row = ink.data() + static_cast<std::size_t>(y) * w;
    for (const Run& letter : letters)
      if (std::find(row + letter.start, row + letter.start + letter.length, 1) !=
          row + letter.start + letter.length)
        ++crossing[y];
  }
  const std::uint32_t most = *std::max_element(crossing.begin(), crossing.end());
  const float core_min = kCoreShare * static_cast<float>(most);
  std::uint32_t core_top = 0, core_len = 0;
  for (std::uint32_t y = 0, run = 0; y < h; ++y) {
    run = static_cast<float>(crossing[y]) >= core_min ? run + 1 : 0;
    if (run > core_len) {
      core_len = run;
      core_top = y + 1 - run;
    }
  }
  const float core = static_cast<float>(core_len);
  const auto top =
      static_cast<std::int64_t>(std::floor(static_cast<float>(core_top) - kAscender * core));
  const auto bottom = static_cast<std::int64_t>(
      std::ceil(static_cast<float>(core_top + core_len) + kDescender * core));
  out.y0 = static_cast<std::uint32_t>(std::clamp<std::int64_t>(top, 0, h));
  out.y1 = static_cast<std::uint32_t>(std::clamp<std::int64_t>(bottom, out.y0, h));
  out.core_height = core_len;
  for (std::uint32_t y = out.y0; y < out.y1; ++y) {
    if (rule[y]) continue;
    const std::uint8_t* row = ink.data() + static_cast<std::size_t>(y) * w;
    for (std::uint32_t x = 0; x < w; ++x)
      if (row[x]) out.ink[x] = true;
  }
  return out;
}

std::vector<CropWord> split_line_words(ocr_rec::RgbView crop,
                                       const ocr_rec::RecognizedText& reading) {
  std::vector<CropWord> words;
  const float w = static_cast<float>(crop.width), h = static_cast<float>(crop.height);
  if (reading.places.empty() || crop.width == 0 || crop.height == 0) {
    // Only the model's own spaces; each word covers the crop.
    std::string_view rest = reading.text;
    while (!rest.empty()) {
      const std::size_t space = rest.find(' ');
      const auto word = text::trim(rest.substr(0, space));
      if (!word.empty()) words.push_back({std::string(word), 0.0f, 0.0f, w, h});
      if (space == std::string_view::npos) break;
      rest.remove_prefix(space + 1);
    }
    return words;
  }

  const InkProfile profile = ink_profile(crop);
  const bool has_ink = profile.y1 > profile.y0;
  const float y0 = has_ink ? static_cast<float>(profile.y0) : 0.0f;
  const float y1 = has_ink ? static_cast<float>(profile.y1) : h;
  const float min_gap = std::max(2.0f, kWordGap * static_cast<float>(profile.core_height));
  const float cell_gap = kCellGap * static_cast<float>(profile.core_height);
  const std::vector<Run> runs = ink_runs(profile.ink);
  auto mid = [](const ocr_rec::CharPlace& p) { return (p.x0 + p.x1) / 2.0f; };

  // Ink-trimmed columns of [from, to), or the given span when it has no ink.
  auto trimmed = [&](float from, float to) -> std::pair<float, float> {
    const std::uint32_t a = column(from, crop.width), b = column(std::ceil(to), crop.width);
    std::uint32_t first = b, last = a;
    for (std::uint32_t x = a; x < b; ++x) {
      if (!profile.ink[x]) continue;
      first = std::min(first, x);
      last = x + 1;
    }
    if (first >= last) return {std::clamp(from, 0.0f, w), std::clamp(to, 0.0f, w)};
    return {static_cast<float>(first), static_cast<float>(last)};
  };

  std::string text;
  float start = 0.0f;
  const ocr_rec::CharPlace* previous = nullptr;
  bool spaced = false;
  auto close = [&](float end) {
    if (text.empty()) return;
    auto [a, b] = trimmed(start, end);
    if (!(a < b)) {
      // A word read beside its ink (at the crop's edge) still gets a column.
      a = std::clamp(a, 0.0f, w - 1.0f);
      b = a + 1.0f;
    }
    words.push_back({std::move(text), a, y0, b, y1});
    text.clear();
  };
  for (const auto& place : reading.places) {
    if (place.offset + place.length > reading.text.size()) break;
    const std::string_view ch = std::string_view(reading.text).substr(place.offset, place.length);
    if (is_space(ch)) {
      spaced = true;
      continue;
    }
    if (!previous) {
      start = std::max(0.0f, place.x0 - static_cast<float>(profile.core_height));
    } else {
      const Run gap = has_ink ? longest_blank_run(profile.ink, column(mid(*previous), crop.width),
                                                  column(std::ceil(mid(place)), crop.width))
                              : Run{};
      const bool wide = static_cast<float>(gap.length) >= min_gap &&
                        (static_cast<float>(gap.length) >= cell_gap || !in_even_pitch(runs, gap));
      if (spaced || wide) {
        const float cut =
            gap.length > 0 ? static_cast<float>(gap.start) : (previous->x1 + place.x0) / 2.0f;
        close(cut);
        start = gap.length > 0 ? static_cast<float>(gap.start + gap.length) : cut;
      }
    }
    char ascii = 0;
    text += fold_full_width(ch, ascii);
    previous = &place;
    spaced = false;
  }
  if (previous) close(std::min(w, previous->x1 + static_cast<float>(profile.core_height)));
  return words;
}

}  // namespace marl_core::worker
