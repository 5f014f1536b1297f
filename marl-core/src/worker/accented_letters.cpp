#include "worker/accented_letters.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <optional>

#include "text/unicode.h"
#include "text/utf8.h"

namespace marl_core::worker {
namespace {

// The combining mark a spacing accent stands for; a combining diacritic of
// the Latin, Greek and Cyrillic block stands for itself. 0 for any other
// character.
char32_t accent_mark_of(char32_t c) {
  switch (c) {
    case 0x0060:
      return 0x0300;  // grave
    case 0x02CB:
      return 0x0300;
    case 0x00B4:
      return 0x0301;  // acute
    case 0x02CA:
      return 0x0301;
    case 0x02C6:
      return 0x0302;  // circumflex
    case 0x02DC:
      return 0x0303;  // tilde
    case 0x00AF:
      return 0x0304;  // macron
    case 0x02C9:
      return 0x0304;
    case 0x02D8:
      return 0x0306;  // breve
    case 0x02D9:
      return 0x0307;  // dot above
    case 0x00A8:
      return 0x0308;  // dieresis
    case 0x02DA:
      return 0x030A;  // ring above
    case 0x02DD:
      return 0x030B;  // double acute
    case 0x02C7:
      return 0x030C;  // caron
    case 0x00B8:
      return 0x0327;  // cedilla
    case 0x02DB:
      return 0x0328;  // ogonek
    default:
      break;
  }
  if (c >= 0x0300 && c <= 0x036F) {
    const auto ccc = u_getCombiningClass(static_cast<UChar32>(c));
    if (ccc == 230 || ccc == 220 || ccc == 202) return c;
  }
  return 0;
}

// A cedilla or an ogonek hangs under its letter; every other mark sits over it.
bool sits_below(char32_t mark) {
  const auto ccc = u_getCombiningClass(static_cast<UChar32>(mark));
  return ccc == 220 || ccc == 202;
}

struct Box {
  double left = 0, right = 0, bottom = 0, top = 0;
};

struct Entry {
  int index = 0;
  int units = 1;
  char32_t ch = 0;
  char32_t mark = 0;  // accent_mark_of(ch) for a drawn character
  bool generated = false;
  std::optional<Box> box;  // read when needed
  bool box_read = false;
};

// How well an accent's box sits over (or under) a letter's box: the width
// they share, or nothing when the accent is beside the letter, on its wrong
// side or too far from it. The accent's middle must lie over the letter (a
// little slack for the slant of an italic letter).
std::optional<double> fit(const Box& accent, const Box& letter, bool below) {
  const double lw = letter.right - letter.left;
  const double lh = std::max(letter.top - letter.bottom, 0.1);
  if (lw <= 0) return std::nullopt;
  const double ax = (accent.left + accent.right) / 2;
  const double slack = 0.15 * lw;
  if (ax < letter.left - slack || ax > letter.right + slack) return std::nullopt;
  const double ay = (accent.bottom + accent.top) / 2;
  const double ly = (letter.bottom + letter.top) / 2;
  if (below) {
    if (ay >= ly || letter.bottom - accent.top > lh) return std::nullopt;
  } else {
    if (ay <= ly || accent.bottom - letter.top > lh) return std::nullopt;
  }
  return std::min(accent.right, letter.right) - std::max(accent.left, letter.left);
}

// The letter with its marks in Unicode's composed form. A dotless i or j
// under an accent over it is the plain letter: the accent takes the dot's
// place, as TeX's \"\i draws "ï".
std::u32string compose(char32_t letter, const std::vector<char32_t>& marks) {
  const bool above =
      std::any_of(marks.begin(), marks.end(), [](char32_t m) { return !sits_below(m); });
  if (above && letter == 0x0131) letter = U'i';
  if (above && letter == 0x0237) letter = U'j';
  icu::UnicodeString s(static_cast<UChar32>(letter));
  for (char32_t m : marks) s.append(static_cast<UChar32>(m));
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_SUCCESS(status)) {
    icu::UnicodeString composed = nfc->normalize(s, status);
    if (U_SUCCESS(status)) s = std::move(composed);
  }
  std::u32string out;
  for (int32_t k = 0; k < s.length(); k = s.moveIndex32(k, 1))
    out.push_back(static_cast<char32_t>(s.char32At(k)));
  return out;
}

}  // namespace

AccentedLetters AccentedLetters::find(const PdfTextPage& page) {
  AccentedLetters found;
  const pdfium::Api& api = page.api();
  pdfium::TextPage tp = page.handle();
  const int n = page.char_count();
  // Most pages hold no accent glyph at all: one look at each character
  // tells, before anything else is read.
  bool any_accent = false;
  for (int i = 0; i < n && !any_accent; ++i)
    any_accent = accent_mark_of(api.FPDFText_GetUnicode(tp, i)) != 0;
  if (!any_accent) return found;
  std::vector<Entry> entries;
  entries.reserve(static_cast<std::size_t>(n));
  for (int i = 0, units = 1; i < n; i += units) {
    const PdfTextPage::Char c = page.char_at(i);
    units = c.units;
    Entry e;
    e.index = i;
    e.units = c.units;
    e.ch = c.ch;
    e.generated = api.FPDFText_IsGenerated(tp, i) == 1;
    if (!e.generated) e.mark = accent_mark_of(c.ch);
    entries.push_back(e);
  }

  auto box_of = [&](Entry& e) -> const std::optional<Box>& {
    if (!e.box_read) {
      e.box_read = true;
      Box b;
      if (page.char_box(e.index, PdfTextPage::Char{e.ch, e.units}, b.left, b.right, b.bottom,
                        b.top))
        e.box = b;
    }
    return e.box;
  };
  // Spaces and line breaks PDFium adds between an accent and its letter, and
  // the other accents of the same letter, lie between the two.
  auto passes = [&](const Entry& e) {
    return e.mark != 0 ||
           (e.generated && (text::is_white_space(e.ch) || text::is_control_char(e.ch)));
  };
  auto letter_near = [&](std::size_t k, int step) -> std::optional<std::size_t> {
    for (std::ptrdiff_t j = static_cast<std::ptrdiff_t>(k) + step;
         j >= 0 && j < static_cast<std::ptrdiff_t>(entries.size()); j += step) {
      const Entry& e = entries[static_cast<std::size_t>(j)];
      if (passes(e)) continue;
      if (e.generated || !text::is_letter(e.ch)) return std::nullopt;
      return static_cast<std::size_t>(j);
    }
    return std::nullopt;
  };

  // PDFium orders the characters of a line by their text objects: an accent
  // drawn as an object of its own can come some way from its letter, after
  // the word or after the line's text.
  constexpr std::ptrdiff_t kFarWindow = 80;
  std::map<std::size_t, std::vector<std::size_t>> accents_of;  // letter -> its accents
  std::map<std::size_t, std::vector<std::size_t>> far_accents_of;
  std::vector<std::optional<std::size_t>> letter_of(entries.size());
  for (std::size_t k = 0; k < entries.size(); ++k) {
    if (entries[k].mark == 0) continue;
    const std::optional<Box> accent = box_of(entries[k]);
    if (!accent) continue;
    const bool below = sits_below(entries[k].mark);
    std::optional<std::size_t> best;
    double best_fit = 0;
    auto consider = [&](std::size_t j) {
      const std::optional<Box> letter = box_of(entries[j]);
      if (!letter) return;
      const auto f = fit(*accent, *letter, below);
      if (f && (!best || *f > best_fit)) {
        best = j;
        best_fit = *f;
      }
    };
    for (const int step : {1, -1}) {
      if (const auto j = letter_near(k, step)) consider(*j);
    }
    bool far = false;
    if (!best) {
      const auto at = static_cast<std::ptrdiff_t>(k);
      const auto end = static_cast<std::ptrdiff_t>(entries.size());
      for (std::ptrdiff_t j = std::max<std::ptrdiff_t>(at - kFarWindow, 0);
           j < std::min(at + kFarWindow + 1, end); ++j) {
        const Entry& e = entries[static_cast<std::size_t>(j)];
        if (j != at && !e.generated && e.mark == 0 && text::is_letter(e.ch))
          consider(static_cast<std::size_t>(j));
      }
      far = best.has_value();
    }
    if (!best) continue;
    (far ? far_accents_of : accents_of)[*best].push_back(k);
    letter_of[k] = best;
  }
  for (const auto& entry : far_accents_of) accents_of[entry.first];  // far accents alone

  std::vector<std::size_t> far_emitted;
  for (const auto& [l, near] : accents_of) {
    const std::vector<std::size_t>& far = far_accents_of[l];
    const std::size_t from = near.empty() ? l : std::min(l, near.front());
    const std::size_t to = near.empty() ? l : std::max(l, near.back());
    // Only a letter whose span holds nothing else is joined: what lies
    // between must be its own accents or generated spacing.
    bool whole = true;
    for (std::size_t k = from; k <= to && whole; ++k) {
      const Entry& e = entries[k];
      if (k == l || (letter_of[k] == l && std::find(far.begin(), far.end(), k) == far.end()))
        continue;
      whole = e.generated && (text::is_white_space(e.ch) || text::is_control_char(e.ch));
    }
    if (!whole) continue;
    const Box base = *entries[l].box;
    AccentedLetter a;
    a.first = entries[from].index;
    a.last = entries[to].index + entries[to].units - 1;
    a.base = entries[l].index;
    a.base_left = a.left = base.left;
    a.base_right = a.right = base.right;
    a.base_bottom = a.bottom = base.bottom;
    a.base_top = a.top = base.top;
    std::vector<std::size_t> accents = near;
    accents.insert(accents.end(), far.begin(), far.end());
    std::sort(accents.begin(), accents.end());
    for (std::size_t k : far) {
      found.absorbed_.push_back(entries[k].index);
      far_emitted.push_back(k);
    }
    std::vector<char32_t> marks;
    for (std::size_t k : accents) {
      const Box& b = *entries[k].box;
      a.left = std::min(a.left, b.left);
      a.right = std::max(a.right, b.right);
      a.bottom = std::min(a.bottom, b.bottom);
      a.top = std::max(a.top, b.top);
      marks.push_back(entries[k].mark);
    }
    a.text = compose(entries[l].ch, marks);
    found.letters_.push_back(std::move(a));
  }
  // PDFium adds a space where the text objects of a line jump back and
  // forth, so on either side of an accent given away from its letter a
  // space may fall inside a word ("überpr üfen"). Such a generated space
  // goes too when the characters on its two sides touch on one line.
  auto filler = [&](const Entry& e) {
    return e.mark != 0 ||
           (e.generated && (text::is_white_space(e.ch) || text::is_control_char(e.ch)));
  };
  for (std::size_t k : far_emitted) {
    std::size_t from = k, to = k;
    while (from > 0 && filler(entries[from - 1])) --from;
    while (to + 1 < entries.size() && filler(entries[to + 1])) ++to;
    if (from == 0 || to + 1 == entries.size()) continue;
    Entry& before = entries[from - 1];
    Entry& after = entries[to + 1];
    if (before.generated || after.generated) continue;
    const std::optional<Box> b = box_of(before);
    const std::optional<Box> a = box_of(after);
    if (!b || !a) continue;
    const double h = std::max({b->top - b->bottom, a->top - a->bottom, 0.1});
    const double gap = a->left - b->right;
    if (std::abs(a->bottom - b->bottom) > 0.5 * h || gap > 0.15 * h || gap < -0.5 * h) continue;
    for (std::size_t j = from; j <= to; ++j) {
      if (entries[j].mark == 0) found.absorbed_.push_back(entries[j].index);
    }
  }
  std::sort(found.absorbed_.begin(), found.absorbed_.end());
  found.absorbed_.erase(std::unique(found.absorbed_.begin(), found.absorbed_.end()),
                        found.absorbed_.end());
  return found;
}

bool AccentedLetters::absorbed(int index) const {
  return std::binary_search(absorbed_.begin(), absorbed_.end(), index);
}

const AccentedLetter* AccentedLetters::starting_at(int index) const {
  auto it = std::lower_bound(letters_.begin(), letters_.end(), index,
                             [](const AccentedLetter& a, int i) { return a.first < i; });
  return it != letters_.end() && it->first == index ? &*it : nullptr;
}

std::string composed_page_text(const PdfTextPage& page) {
  const AccentedLetters letters = AccentedLetters::find(page);
  if (letters.empty()) return page.all_text();
  const int n = page.char_count();
  std::vector<unsigned short> buf(static_cast<std::size_t>(n) + 1, 0);
  const int written = page.api().FPDFText_GetText(page.handle(), 0, n, buf.data());
  // One UTF-16 unit per character index and the terminator: anything else
  // cannot be matched with the indices, and the text stays as PDFium gave it.
  if (written != n + 1) return page.all_text();
  std::string out;
  std::size_t from = 0;  // the units not yet copied
  for (int i = 0; i < n; ++i) {
    if (letters.absorbed(i)) {
      out += utf16_to_utf8(buf.data() + from, static_cast<std::size_t>(i) - from);
      from = static_cast<std::size_t>(i) + 1;
      continue;
    }
    const AccentedLetter* a = letters.starting_at(i);
    if (!a) continue;
    out += utf16_to_utf8(buf.data() + from, static_cast<std::size_t>(i) - from);
    for (char32_t c : a->text) text::append_utf8(out, c);
    i = a->last;
    from = static_cast<std::size_t>(a->last) + 1;
  }
  out += utf16_to_utf8(buf.data() + from, static_cast<std::size_t>(n) - from);
  return out;
}

}  // namespace marl_core::worker
