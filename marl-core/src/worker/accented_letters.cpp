#include "worker/accented_letters.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <span>

#include "text/line_end_hyphen.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace marl_core::worker {
namespace {

// The combining mark a spacing accent stands for; a combining diacritic of
// the Latin, Greek and Cyrillic block stands for itself. 0 for any other
// character.
char32_t accent_mark_of(char32_t c) {
  // Most characters lie below the first accent, or between the grave and
  // the dieresis: told at once.
  if (c < 0x60 || (c > 0x60 && c < 0xA8)) return 0;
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


// The letters of a page by where they lie, for finding the letter an accent
// sits on in constant time whatever the order PDFium gives the characters
// in: each letter is filed under every cell of a coarse grid that the
// places of an accent over or under it can fall in.
class LetterGrid {
 public:
  void add(std::size_t letter, const Box& b) {
    const double h = std::max(b.top - b.bottom, 0.1);
    const double slack = 0.15 * std::max(b.right - b.left, 0.0);
    const long x0 = cell(b.left - slack), x1 = cell(b.right + slack);
    const long y0 = cell(b.bottom - 2 * h), y1 = cell(b.top + 2 * h);
    // A letter far larger than the cells (a drop capital) is filed under a
    // bounded number of them; what it misses is an accent of its own size.
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxCells) return;
    spans_.push_back(Span{letter, x0, x1, y0, y1});
  }
  // The letters filed under the cell of the accent's middle, in page order.
  std::span<const std::size_t> near(const Box& accent) {
    const long x = cell((accent.left + accent.right) / 2);
    const long y = cell((accent.bottom + accent.top) / 2);
    if (++asked_ <= kAskedBeforeIndex) {
      // A page asks for few accents: each looks through the letters' cells.
      found_.clear();
      for (const Span& sp : spans_)
        if (x >= sp.x0 && x <= sp.x1 && y >= sp.y0 && y <= sp.y1) found_.push_back(sp.letter);
      return found_;
    }
    if (!indexed_) index();
    const std::uint64_t k = key(x, y);
    const auto [from, to] = std::equal_range(
        filed_.begin(), filed_.end(), Filed{k, 0},
        [](const Filed& a, const Filed& b) { return a.key < b.key; });
    return std::span<const std::size_t>(letters_).subspan(
        static_cast<std::size_t>(from - filed_.begin()), static_cast<std::size_t>(to - from));
  }

 private:
  static constexpr double kCell = 6.0;  // points
  static constexpr long kMaxCells = 400;
  // Accents looked up one by one before the cells are indexed.
  static constexpr std::size_t kAskedBeforeIndex = 16;
  static long cell(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<long>(std::floor(std::clamp(v, -1e6, 1e6) / kCell));
  }
  static std::uint64_t key(long x, long y) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) |
           static_cast<std::uint32_t>(y);
  }
  // Every cell of every letter, sorted by cell and within a cell in the
  // order the letters were filed: a flat list where a map of lists would
  // allocate for every cell.
  void index() {
    for (const Span& sp : spans_)
      for (long x = sp.x0; x <= sp.x1; ++x)
        for (long y = sp.y0; y <= sp.y1; ++y) filed_.push_back(Filed{key(x, y), sp.letter});
    std::stable_sort(filed_.begin(), filed_.end(),
                     [](const Filed& a, const Filed& b) { return a.key < b.key; });
    letters_.resize(filed_.size());
    for (std::size_t k = 0; k < filed_.size(); ++k) letters_[k] = filed_[k].letter;
    indexed_ = true;
  }
  struct Span {  // the cells a letter is filed under
    std::size_t letter = 0;
    long x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  };
  struct Filed {
    std::uint64_t key = 0;
    std::size_t letter = 0;
  };
  std::vector<Span> spans_;  // in the order the letters were filed
  std::size_t asked_ = 0;
  std::vector<std::size_t> found_;
  std::vector<Filed> filed_;
  std::vector<std::size_t> letters_;  // filed_'s letters, in its order
  bool indexed_ = false;
};

}  // namespace

AccentedLetters AccentedLetters::find(const PdfTextPage& page) {
  AccentedLetters found;
  const int n = page.char_count();
  // Most pages hold no accent glyph at all: one look at each character
  // tells, before anything else is read.
  bool any_accent = false;
  for (int i = 0; i < n && !any_accent; ++i)
    any_accent = accent_mark_of(page.unit(i)) != 0;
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
    e.generated = page.is_generated(i);
    if (!e.generated) e.mark = accent_mark_of(c.ch);
    entries.push_back(e);
  }
  const std::size_t count = entries.size();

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
  auto is_letter = [](const Entry& e) {
    return !e.generated && e.mark == 0 && text::is_letter(e.ch);
  };
  // Spaces and line breaks PDFium adds between an accent and its letter, and
  // the other accents of the same letter, lie between the two.
  auto spacing = [](const Entry& e) {
    return e.generated && (text::is_white_space(e.ch) || text::is_control_char(e.ch));
  };
  auto passes = [&](const Entry& e) { return e.mark != 0 || spacing(e); };
  // For each character, the nearest one on either side that does not pass:
  // one sweep each way, so that a long run of accents costs its length.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> stop_before(count, kNone), stop_after(count, kNone);
  for (std::size_t k = 1; k < count; ++k)
    stop_before[k] = passes(entries[k - 1]) ? stop_before[k - 1] : k - 1;
  for (std::size_t k = count - 1; k-- > 0;)
    stop_after[k] = passes(entries[k + 1]) ? stop_after[k + 1] : k + 1;

  // PDFium orders the characters of a line by their text objects: an accent
  // drawn as an object of its own can come some way from its letter, after
  // the word or at the end of the line. It is joined to the letter it sits
  // on wherever it comes, found by where it lies on the page.
  std::optional<LetterGrid> grid;
  std::map<std::size_t, std::vector<std::size_t>> accents_of;  // letter -> its accents
  std::map<std::size_t, std::vector<std::size_t>> far_accents_of;
  std::vector<std::optional<std::size_t>> letter_of(count);
  for (std::size_t k = 0; k < count; ++k) {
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
    for (const std::size_t j : {stop_after[k], stop_before[k]}) {
      if (j != kNone && is_letter(entries[j])) consider(j);
    }
    bool far = false;
    if (!best) {
      if (!grid) {
        grid.emplace();
        for (std::size_t j = 0; j < count; ++j) {
          if (!is_letter(entries[j])) continue;
          if (const std::optional<Box> b = box_of(entries[j])) grid->add(j, *b);
        }
      }
      for (const std::size_t j : grid->near(*accent)) consider(j);
      far = best.has_value();
    }
    if (!best) continue;
    (far ? far_accents_of : accents_of)[*best].push_back(k);
    letter_of[k] = best;
  }
  for (const auto& entry : far_accents_of) accents_of[entry.first];  // far accents alone

  // Whether the drawn characters `a` and `b`, in this order, touch on one
  // line: their advance cells meet, give or take a kern.
  auto touch = [&](Entry& a, Entry& b) {
    const std::optional<Box> ba = box_of(a);
    const std::optional<Box> bb = box_of(b);
    if (!ba || !bb) return false;
    const double h = std::max({ba->top - ba->bottom, bb->top - bb->bottom, 0.1});
    const auto cell_right = [&](const Entry& e, double tight) {
      double left = 0, right = 0;
      return page.advance_cell(e.index, left, right) ? right : tight;
    };
    const auto cell_left = [&](const Entry& e, double tight) {
      double left = 0, right = 0;
      return page.advance_cell(e.index, left, right) ? left : tight;
    };
    const double gap = cell_left(b, bb->left) - cell_right(a, ba->right);
    return std::abs(bb->bottom - ba->bottom) <= 0.5 * h && gap <= 0.15 * h && gap >= -0.5 * h;
  };
  // PDFium adds a space where the text objects of a line jump back and
  // forth: between a letter and an accent drawn before it but placed right
  // of where it starts ("Usun ąć"), and on either side of an accent given
  // away from its letter ("überpr üfen"). Such a generated space goes when
  // the characters on its two sides touch on one line.
  auto drop_spaces = [&](std::size_t before, std::size_t from, std::size_t to, std::size_t after) {
    if (before == kNone || after == kNone) return;
    Entry& a = entries[before];
    Entry& b = entries[after];
    if (a.generated || b.generated || a.mark != 0 || b.mark != 0 || !touch(a, b)) return;
    for (std::size_t j = from; j <= to; ++j) {
      if (spacing(entries[j])) found.absorbed_.push_back(entries[j].index);
    }
  };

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
      whole = spacing(e);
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
    // The spacing PDFium put between the letter's span and its neighbours.
    std::size_t gap_from = from, gap_to = to;
    while (gap_from > 0 && spacing(entries[gap_from - 1])) --gap_from;
    while (gap_to + 1 < count && spacing(entries[gap_to + 1])) ++gap_to;
    if (gap_from < from) drop_spaces(gap_from > 0 ? gap_from - 1 : kNone, gap_from, from - 1, l);
    if (gap_to > to) drop_spaces(l, to + 1, gap_to, gap_to + 1 < count ? gap_to + 1 : kNone);
  }
  for (std::size_t k : far_emitted) {
    std::size_t from = k, to = k;
    while (from > 0 && passes(entries[from - 1])) --from;
    while (to + 1 < count && passes(entries[to + 1])) ++to;
    if (from == 0 || to + 1 == count) continue;
    drop_spaces(from - 1, from, to, to + 1);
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

PageChars::PageChars(const PdfTextPage& page)
    : page_(page), accented_(AccentedLetters::find(page)), count_(page.char_count()) {}

std::string composed_page_text(const PdfTextPage& page) {
  std::string out;
  PageChars chars(page);
  // A hyphen that ends a line inside a word is dropped with any line break
  // after it, so that the word reads whole, where its parts join
  // (text::joins_at_line_end); any other stays a hyphen.
  bool after_word = false;
  char32_t before = 0;  // the last character written
  bool hyphen_held = false;
  std::string held_break;
  const auto let_hyphen_stand = [&] {
    if (hyphen_held) out += '-' + held_break;
    hyphen_held = false;
    held_break.clear();
  };
  while (const std::optional<PageChar> c = chars.next()) {
    if (!c->letter && c->ch == kLineEndHyphen) {
      let_hyphen_stand();
      if (after_word) {
        hyphen_held = true;
      } else {
        out.push_back('-');
      }
      after_word = false;
      continue;
    }
    if (!c->letter && (c->ch == '\r' || c->ch == '\n') && hyphen_held) {
      held_break.push_back(static_cast<char>(c->ch));
      continue;
    }
    after_word = c->letter || text::is_word_char(c->ch);
    if (hyphen_held && text::joins_at_line_end(before, c->ch)) {
      hyphen_held = false;  // the word goes on: joined
      held_break.clear();
    }
    let_hyphen_stand();
    before = c->ch;
    if (c->size_break) out.push_back(' ');
    if (c->letter) {
      for (char32_t k : c->letter->text) text::append_utf8(out, k);
    } else if (c->ch >= 0xD800 && c->ch <= 0xDFFF) {
      text::append_utf8(out, 0xFFFD);  // a half without its partner
    } else if (c->ch != 0 && c->ch <= 0x10FFFF) {
      text::append_utf8(out, c->ch);
    }
  }
  let_hyphen_stand();
  return out;
}

}  // namespace marl_core::worker
