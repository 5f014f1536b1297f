#include "worker/pdf_text_extractor.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_set>

#include "layout/table.h"
#include "text/line_end_hyphen.h"
#include "text/page_text.h"
#include "text/unicode.h"
#include "worker/accented_letters.h"
#include "worker/pdf_document.h"

namespace marl_core::worker {
namespace {

// A line's characters are split into table cells at horizontal gaps wider
// than this many font sizes; ordinary word spaces are about a third of one.
constexpr double kCellGapEm = 1.2;
// At least this many consecutive lines of two or more cells make a table.
constexpr std::size_t kMinTableRows = 3;
// A line this much larger than the body text is a heading.
constexpr double kHeadingRatio = 1.15;
constexpr std::size_t kMaxHeadingChars = 150;
// Share of a page's drawn characters that decides the labels.
constexpr double kInvisibleShare = 0.5;
// Pages with fewer letters and digits than this count as having no text.
constexpr std::size_t kSparseLimit = 21;
constexpr int kVectorTextPaths = 100;
// Pages with at most this many letters and digits may be looked at again
// after the reading (a page under 21 has no text; one under 41 is checked
// for a large picture).
constexpr std::size_t kRereadWordChars = 80;

// Its fields are laid out without padding between them: a page's lines
// hold one for every character.
struct Glyph {
  // A letter drawn with separate accents: `ch` is the first character of
  // its text, and the marks that follow it (when the letter has no composed
  // form of its own) are the rest. It lives as long as the page's reading.
  const AccentedLetter* letter = nullptr;
  // The box in the frame of the text's own direction (see `upright`).
  double left = 0, right = 0, bottom = 0, top = 0;
  double size = 0;
  char32_t ch = 0;
  int turns = 0;  // quarter turns the glyph is drawn turned by
  bool generated = false;
  bool has_box = false;
  // Whether `ch` is white space, told once: every step of the reading asks.
  bool blank = false;
};

// A page point (x, y) in the frame of text drawn turned by `turns` quarter
// turns: the text runs towards larger x and its lines go down towards
// smaller y, as upright text does on the page. A table set sideways then
// reads as upright text does, its kerns no breaks between lines.
void upright(int turns, double& x, double& y) {
  const double px = x, py = y;
  switch (turns) {
    case 1: x = py; y = -px; break;
    case 2: x = -px; y = -py; break;
    case 3: x = -py; y = px; break;
    default: break;
  }
}

// A page box (left, right, bottom, top) in that frame.
void upright_box(int turns, double& left, double& right, double& bottom, double& top) {
  if (turns == 0) return;
  double x0 = left, y0 = bottom, x1 = right, y1 = top;
  upright(turns, x0, y0);
  upright(turns, x1, y1);
  left = std::min(x0, x1);
  right = std::max(x0, x1);
  bottom = std::min(y0, y1);
  top = std::max(y0, y1);
}

// A stretch of a line's written glyphs, by byte offsets.
struct TextSpan {
  std::size_t from = 0;
  std::size_t size = 0;
};

struct Line {
  std::vector<Glyph> glyphs;
  double size = 0;  // largest font size of its drawn characters
  int turns = 0;    // the quarter turns of its drawn characters
  double top = 0;
  double bottom = 0;
  bool has_box = false;
  // Every glyph written out, and in it the line's text and its cells, each
  // trimmed (split_line).
  std::string written;
  TextSpan text_span;
  std::vector<TextSpan> cell_spans;
  std::string_view text() const { return std::string_view(written).substr(text_span.from, text_span.size); }
  std::string_view cell(std::size_t k) const {
    return std::string_view(written).substr(cell_spans[k].from, cell_spans[k].size);
  }
  std::size_t cell_count() const { return cell_spans.size(); }
};

bool is_letter_or_digit_char(char32_t c) { return text::is_word_char(c); }

// The most bytes write_glyph writes for `g`.
std::size_t glyph_room(const Glyph& g) {
  return g.letter ? 4 * std::max<std::size_t>(g.letter->text.size(), 1) : 4;
}

// Writes the glyph's text at `out`: the letter with its marks, or the one
// character. Returns the end of what it wrote.
char* write_glyph(char* out, const Glyph& g) {
  char32_t c = g.ch;
  if (c >= 0x20 && c < 0x7F) {
    *out++ = static_cast<char>(c);
  } else {
    if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    // Glyphs mapped to control characters (tab included, C1 too) separate
    // words; they never reach the stored text.
    if (text::is_control_char(c)) c = ' ';
    out = text::write_utf8(out, c);
  }
  if (g.letter) {
    for (std::size_t k = 1; k < g.letter->text.size(); ++k) out = text::write_utf8(out, g.letter->text[k]);
  }
  return out;
}

bool is_blank(const Glyph& g) { return g.blank; }

// A space the reading puts between two words where PDFium put none.
Glyph word_space() {
  Glyph space;
  space.ch = ' ';
  space.blank = true;
  space.generated = true;
  return space;
}

// Whether the glyph at `i` is a hyphen mark inside a word that joins its
// parts (text::joins_at_line_end): the mark after the first part's last
// letter and before the rest, the rest possibly starting `next`.
bool is_word_hyphen(const std::vector<Glyph>& glyphs, std::size_t i, const Line* next) {
  if (glyphs[i].ch != kLineEndHyphen || i == 0) return false;
  const char32_t before = glyphs[i - 1].ch;
  std::size_t j = i + 1;
  while (j < glyphs.size() && is_blank(glyphs[j])) ++j;
  if (j < glyphs.size()) return j == i + 1 && text::joins_at_line_end(before, glyphs[j].ch);
  if (!next) return false;
  for (const Glyph& g : next->glyphs) {
    if (!is_blank(g)) return text::joins_at_line_end(before, g.ch);
  }
  return false;
}

// A word hyphenated at a line end is joined without its hyphen, on the line
// where it starts: the rest of the word moves up from the next line. Search
// then finds the word whole, and every text built from the lines (body,
// headings, chrome, captions) holds it whole.
void join_hyphenated_words(std::vector<Line>& lines) {
  for (std::size_t li = 0; li < lines.size(); ++li) {
    std::vector<Glyph>& glyphs = lines[li].glyphs;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      if (glyphs[i].ch != kLineEndHyphen) continue;
      Line* next = li + 1 < lines.size() ? &lines[li + 1] : nullptr;
      if (!is_word_hyphen(glyphs, i, next)) {
        glyphs[i].ch = U'-';  // the parts stay two words: the hyphen stands
        continue;
      }
      std::size_t end = i + 1;
      while (end < glyphs.size() && is_blank(glyphs[end])) ++end;
      if (end < glyphs.size()) {  // the word goes on in the same line
        glyphs.erase(glyphs.begin() + static_cast<std::ptrdiff_t>(i));
        --i;
        continue;
      }
      glyphs.erase(glyphs.begin() + static_cast<std::ptrdiff_t>(i), glyphs.end());
      std::vector<Glyph>& rest = next->glyphs;
      auto from = std::find_if(rest.begin(), rest.end(), [](const Glyph& g) { return !is_blank(g); });
      auto to = std::find_if(from, rest.end(), is_blank);
      glyphs.insert(glyphs.end(), from, to);  // may end in a mark again: seen next
      rest.erase(rest.begin(), to);
      if (std::all_of(rest.begin(), rest.end(), is_blank)) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(li) + 1);
      }
      --i;
    }
  }
}

// The bytes from..to of `written`, trimmed.
TextSpan trimmed_span(std::string_view written, std::size_t from, std::size_t to) {
  const std::string_view part = written.substr(from, to - from);
  const std::string_view t = text::trim(part);
  return TextSpan{from + static_cast<std::size_t>(t.data() - part.data()), t.size()};
}

// The line's text and its cells: the text split where the gap between two
// drawn characters is wider than kCellGapEm font sizes.
void split_line(Line& line) {
  // Written into room for the longest form of every glyph, then cut to
  // what was written.
  std::string& written = line.written;
  std::size_t room = 0;
  for (const Glyph& g : line.glyphs) room += glyph_room(g);
  written.assign(room, '\0');
  char* const begin = written.data();
  char* out = begin;
  std::size_t cell_from = 0;
  const auto end_cell = [&] {
    const std::size_t size = static_cast<std::size_t>(out - begin);
    const TextSpan t = trimmed_span(std::string_view(begin, size), cell_from, size);
    if (t.size > 0) line.cell_spans.push_back(t);
    cell_from = size;
  };
  const Glyph* prev = nullptr;
  for (const Glyph& g : line.glyphs) {
    if (g.has_box && !g.blank) {
      if (prev) {
        const double em = std::max({prev->size, g.size, 1.0});
        const double gap = g.left - prev->right;
        if (gap > kCellGapEm * em) end_cell();
      }
      prev = &g;
    }
    out = write_glyph(out, g);
  }
  end_cell();
  written.resize(static_cast<std::size_t>(out - begin));
  line.text_span = trimmed_span(written, 0, written.size());
}

double body_size(const std::vector<Line>& lines) {
  // A page sets its text in a few sizes: a short list, the last size met
  // looked at first.
  std::vector<std::pair<long, std::size_t>> counts;
  std::size_t last = 0;
  // Glyphs of a size come in runs: the size rounded once per run.
  double last_size = std::numeric_limits<double>::quiet_NaN();
  long rounded = 0;
  for (const Line& l : lines) {
    for (const Glyph& g : l.glyphs) {
      if (g.generated || !(g.size > 0) || g.blank) continue;
      if (g.size != last_size) {
        last_size = g.size;
        rounded = std::lround(g.size * 2);
      }
      const long k = rounded;
      if (last >= counts.size() || counts[last].first != k) {
        last = 0;
        while (last < counts.size() && counts[last].first != k) ++last;
        if (last == counts.size()) counts.emplace_back(k, 0);
      }
      ++counts[last].second;
    }
  }
  long best = 0;
  std::size_t best_n = 0;
  for (auto [k, n] : counts) {
    if (n > best_n || (n == best_n && k < best)) {
      best = k;
      best_n = n;
    }
  }
  return best / 2.0;
}

std::string heading_prefix(double ratio) {
  if (ratio >= 2.0) return "# ";
  if (ratio >= 1.6) return "## ";
  if (ratio >= 1.3) return "### ";
  return "#### ";
}

// Whether a run of lines split into cells reads as a table: the test a
// table rebuilt from an area's word boxes is held to, each line a row of
// its cells.
bool looks_like_table(const std::vector<Line>& lines, std::size_t from, std::size_t to) {
  std::size_t columns = 0;
  for (std::size_t k = from; k < to; ++k) columns = std::max(columns, lines[k].cell_count());
  layout::Table rows;
  rows.reserve(to - from);
  for (std::size_t k = from; k < to; ++k) {
    std::vector<std::string>& row = rows.emplace_back(columns);
    for (std::size_t c = 0; c < lines[k].cell_count(); ++c) row[c] = lines[k].cell(c);
  }
  return layout::cells_read_as_table(rows);
}

std::string lay_out(std::vector<Line>& lines) {
  join_hyphenated_words(lines);
  for (Line& l : lines) split_line(l);
  const double body = body_size(lines);

  std::vector<bool> table(lines.size(), false);
  for (std::size_t i = 0; i < lines.size();) {
    std::size_t j = i;
    while (j < lines.size() && lines[j].cell_count() >= 2) ++j;
    if (j - i >= kMinTableRows && looks_like_table(lines, i, j)) {
      for (std::size_t k = i; k < j; ++k) table[k] = true;
    }
    i = j == i ? i + 1 : j;
  }

  std::string out;
  const Line* prev = nullptr;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Line& l = lines[i];
    const std::string_view line_text = l.text();
    if (line_text.empty()) continue;
    if (!out.empty()) {
      out.push_back('\n');
      if (prev && prev->has_box && l.has_box) {
        const double h = std::max({prev->top - prev->bottom, l.top - l.bottom, 1.0});
        const double gap = prev->bottom - l.top;
        if (gap > 0.8 * h && !(table[i] && i > 0 && table[i - 1])) out.push_back('\n');
      }
    }
    if (table[i]) {
      out.append("|");
      for (std::size_t c = 0; c < l.cell_count(); ++c) {
        out.append(" ");
        out.append(l.cell(c));
        out.append(" |");
      }
    } else {
      const bool has_letter = std::any_of(l.glyphs.begin(), l.glyphs.end(),
                                          [](const Glyph& g) { return text::is_letter(g.ch); });
      const double ratio = body > 0 ? l.size / body : 0;
      if (has_letter && ratio >= kHeadingRatio && text::char_count(line_text) <= kMaxHeadingChars &&
          !line_text.starts_with("#")) {
        out.append(heading_prefix(ratio));
      }
      out.append(line_text);
    }
    prev = &l;
  }
  return out;
}

struct ObjectStats {
  double image_area = 0;  // summed boxes of image objects, points squared
  int paths = 0;
};

ObjectStats object_stats(const PdfPage& page) {
  ObjectStats s;
  const pdfium::Api& api = page.api();
  const int n = api.FPDFPage_CountObjects(page.handle());
  for (int i = 0; i < n; ++i) {
    pdfium::PageObject obj = api.FPDFPage_GetObject(page.handle(), i);
    if (!obj) continue;
    const int type = api.FPDFPageObj_GetType(obj);
    if (type == pdfium::kObjectPath) {
      ++s.paths;
    } else if (type == pdfium::kObjectImage) {
      float l = 0, b = 0, r = 0, t = 0;
      if (api.FPDFPageObj_GetBounds(obj, &l, &b, &r, &t)) {
        s.image_area += std::max(0.0f, r - l) * std::max(0.0f, t - b);
      }
    }
  }
  return s;
}

// The lines of the pages read before, kept with the room their glyphs,
// texts and cells took: the next page of a document lays its lines into
// that room instead of allocating it again. What is kept stays bounded: at
// most kSpareLines lines, with room for kSpareGlyphs glyphs in all.
class ReadingRoom {
 public:
  // The page's lines; empty, with the room of the page before.
  std::vector<Line>& lines() { return lines_; }
  // A new line, empty, in room a line before had where there is one.
  Line& start_line() {
    if (spare_.empty()) return lines_.emplace_back();
    Line& line = lines_.emplace_back();
    Line& old = spare_.back();
    spare_glyphs_ -= old.glyphs.capacity();
    line.glyphs = std::move(old.glyphs);
    line.written = std::move(old.written);
    line.cell_spans = std::move(old.cell_spans);
    spare_.pop_back();
    line.glyphs.clear();
    line.written.clear();
    line.cell_spans.clear();
    return line;
  }
  // Takes the page's lines back once they are laid out.
  void page_done() {
    for (Line& line : lines_) {
      if (spare_.size() >= kSpareLines) break;
      if (spare_glyphs_ + line.glyphs.capacity() > kSpareGlyphs) continue;
      spare_glyphs_ += line.glyphs.capacity();
      spare_.push_back(std::move(line));
    }
    lines_.clear();
    // A page of more lines than are kept gives its list's room back too.
    if (lines_.capacity() > kSpareLines) lines_.shrink_to_fit();
  }

 private:
  static constexpr std::size_t kSpareLines = 1024;
  static constexpr std::size_t kSpareGlyphs = 64 * 1024;
  std::vector<Line> lines_;
  std::vector<Line> spare_;
  std::size_t spare_glyphs_ = 0;  // the glyph room of spare_
};

PageReading read_page(const PdfPage& page, ReadingRoom& room) {
  PageReading reading;
  auto text_page = PdfTextPage::load(page);
  const pdfium::Api& api = page.api();
  std::vector<Line>& lines = room.lines();
  std::size_t drawn = 0, invisible = 0, garbled = 0, letters = 0;
  // Owns the accented letters the glyphs point to, until the lines are laid out.
  std::optional<PageChars> page_chars;
  if (text_page) {
    pdfium::TextPage tp = text_page->handle();
    PageChars& chars = page_chars.emplace(*text_page);
    // A new line makes room for as many glyphs as the line before held:
    // the lines of a page run alike.
    const auto start_line = [&lines, &room] {
      const std::size_t glyphs = lines.empty() ? 0 : lines.back().glyphs.size();
      room.start_line().glyphs.reserve(std::max<std::size_t>(glyphs, 16));
    };
    start_line();
    pdfium::PageObject last_obj = nullptr;
    bool last_invisible = false;
    // PDFium breaks lines by its own rules, and sometimes inside a table row
    // when a cell lies far to the right. A break is kept only when the next
    // drawn character really starts another line: another baseline, or back
    // to the left.
    bool pending_break = false;
    int last_drawn = -1;  // index of the line's last drawn character
    double last_left = 0;  // and its left edge
    while (const std::optional<PageChar> pc = chars.next()) {
      Glyph g;
      const int i = pc->index;
      const PdfTextPage::Char c{pc->ch, pc->units};
      g.ch = pc->ch;
      g.blank = text::is_white_space(g.ch);
      // A letter with accents drawn apart is read as the one letter, at the
      // letter's own index.
      const AccentedLetter* letter = pc->letter;
      const int at = pc->at;
      g.letter = letter;
      g.generated = text_page->is_generated(at);
      if (g.ch == '\r' || g.ch == '\n') {
        pending_break = true;
        continue;
      }
      if (!g.generated) {
        pdfium::PageObject obj = text_page->text_object(at);
        if (obj != last_obj) {
          last_obj = obj;
          const int mode = obj ? api.FPDFTextObj_GetTextRenderMode(obj) : 0;
          last_invisible = mode == pdfium::kTextRenderInvisible || mode == 7;
        }
        if (!g.blank) {
          ++drawn;
          if (last_invisible) {
            ++invisible;
            continue;
          }
          if (text::is_garbled_char(g.ch) || api.FPDFText_HasUnicodeMapError(tp, at) == 1)
            ++garbled;
          if (is_letter_or_digit_char(g.ch)) ++letters;
        } else if (last_invisible) {
          continue;
        }
        if (letter) {
          g.has_box = true;
          g.left = letter->left;
          g.right = letter->right;
          g.bottom = letter->bottom;
          g.top = letter->top;
        } else {
          g.has_box = text_page->char_box(i, c, g.left, g.right, g.bottom, g.top);
        }
        const PdfTextPage::Drawn& drawn_as = text_page->drawn(at);
        g.size = drawn_as.size;
        g.turns = drawn_as.turns;
        const Line& cur = lines.back();
        if (g.has_box && cur.has_box && g.turns != cur.turns && !pending_break &&
            !g.blank) {
          // Turned another way than its line: a glyph that stands on the
          // line (a logo's letter turned over) is one of it; other text is
          // a line of its own, read in its own direction.
          double left = g.left, right = g.right, bottom = g.bottom, top = g.top;
          upright_box(cur.turns, left, right, bottom, top);
          if (bottom < cur.top && top > cur.bottom)
            g.turns = cur.turns;
          else
            start_line();
        }
        if (g.has_box) upright_box(g.turns, g.left, g.right, g.bottom, g.top);
      }
      if (pending_break) {
        if (g.generated || g.blank) continue;  // spaces at a break
        pending_break = false;
        bool same_line = false;
        if (last_drawn >= 0 && g.has_box) {
          double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
          const Glyph& prev = lines.back().glyphs.back();
          if (api.FPDFText_GetCharOrigin(tp, last_drawn, &x0, &y0) &&
              api.FPDFText_GetCharOrigin(tp, at, &x1, &y1)) {
            upright(lines.back().turns, x0, y0);
            upright(g.turns, x1, y1);
            const double em = std::max({prev.size, g.size, 1.0});
            same_line = g.turns == lines.back().turns && std::abs(y1 - y0) <= 0.2 * em &&
                        g.left >= prev.right;
          }
        }
        if (same_line) {
          lines.back().glyphs.push_back(word_space());
        } else if (!lines.back().glyphs.empty()) {
          start_line();
        }
      }
      if (!pending_break && g.has_box && !g.blank && lines.back().has_box &&
          last_drawn >= 0) {
        // No break from PDFium, but the character sits wholly above or below
        // the line and back to its left: the text wrapped to a new line.
        const Line& cur = lines.back();
        if ((g.top < cur.bottom || g.bottom > cur.top) && g.left < last_left) {
          start_line();
        }
      }
      Line& line = lines.back();
      if (g.has_box && !g.blank && !line.glyphs.empty() &&
          line.glyphs.back().has_box && !is_blank(line.glyphs.back()) && last_drawn >= 0 &&
          pc->size_break) {
        // Two words, as the page's words have them, where PDFium saw none.
        line.glyphs.push_back(word_space());
      }
      if (g.has_box && !g.blank) {
        if (!line.has_box) {
          line.top = g.top;
          line.bottom = g.bottom;
          line.turns = g.turns;
          line.has_box = true;
        } else {
          line.top = std::max(line.top, g.top);
          line.bottom = std::min(line.bottom, g.bottom);
        }
        line.size = std::max(line.size, g.size);
        last_drawn = at;
        last_left = g.left;
      }
      line.glyphs.push_back(g);
    }
    if (!lines.empty() && lines.back().glyphs.empty()) lines.pop_back();
  }
  reading.text = lay_out(lines);
  room.page_done();

  const bool sparse = letters < kSparseLimit;
  if (invisible > 0 && static_cast<double>(invisible) >= kInvisibleShare * static_cast<double>(drawn)) {
    reading.labels.emplace_back("invisible_text_layer");
  }
  const std::size_t visible = drawn - invisible;
  if (visible >= text::kMinGarbledChars &&
      static_cast<double>(garbled) >= text::kGarbledShare * static_cast<double>(visible)) {
    reading.labels.emplace_back("suspected_garbled_text");
  }
  if (sparse) {
    const ObjectStats stats = object_stats(page);
    const double area = static_cast<double>(page.width()) * page.height();
    if (area > 0 && stats.image_area >= 0.5 * area) {
      reading.labels.emplace_back("scanned");
    } else if (stats.paths >= kVectorTextPaths) {
      reading.labels.emplace_back("vector_text");
    }
  }
  reading.needs_ocr = !reading.labels.empty();
  reading.images = page_image_candidates(page);
  // Pages this short are looked at again once the document is read (the
  // second look at a page without sound text, the picture test of a page of
  // few words); what those looks read is taken now, while the page is
  // loaded. Normalisation after the reading can only add word characters,
  // and the bound leaves room for that.
  if (reading.needs_ocr || text::word_chars_at_most(reading.text, kRereadWordChars)) {
    if (text_page) reading.whole_text = composed_page_text(*text_page);
    reading.large_picture = page_object_stats(page);
  }
  return reading;
}

}  // namespace

PageReading read_page_text(const PdfPage& page) {
  ReadingRoom room;
  return read_page(page, room);
}

std::vector<std::uint32_t> distinct_pages(const PdfDocument& doc,
                                          std::vector<std::uint32_t> first_uses) {
  const int count = doc.page_count();
  if (first_uses.size() != static_cast<std::size_t>(count)) return {};
  bool any_repeat = false;
  for (std::size_t i = 0; i < first_uses.size(); ++i) {
    const std::uint32_t first = first_uses[i];
    if (first == i) continue;
    if (first > i) return {};
    pdfium::SizeF a{}, b{};
    if (!doc.api().FPDF_GetPageSizeByIndexF(doc.handle(), static_cast<int>(i), &a) ||
        !doc.api().FPDF_GetPageSizeByIndexF(doc.handle(), static_cast<int>(first), &b) ||
        a.width != b.width || a.height != b.height)
      return {};
    any_repeat = true;
  }
  if (!any_repeat) return {};
  return first_uses;
}

namespace {

// What a page object listed again shares with its first use, whatever the
// page tree says: its size and its reading.
std::uint64_t page_likeness(const PdfDocument& doc, int index, const ExtractorPage& page) {
  pdfium::SizeF size{};
  if (!doc.api().FPDF_GetPageSizeByIndexF(doc.handle(), index, &size)) size = {};
  std::uint64_t h = std::hash<std::string_view>{}(page.text);
  const auto mix = [&h](std::uint64_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(std::hash<float>{}(size.width));
  mix(std::hash<float>{}(size.height));
  mix(page.needs_ocr ? 1 : 0);
  return h;
}

}  // namespace

ExtractorResult extract_pdf_text(const PdfDocument& doc, const PageTreeFirstUses& page_tree) {
  ExtractorResult result;
  const int count = doc.page_count();
  result.pages.reserve(static_cast<std::size_t>(count));
  std::vector<std::uint32_t> first_uses;
  // Until the page tree is asked: how the pages read so far look.
  bool tree_asked = !page_tree;
  std::unordered_set<std::uint64_t> seen;
  ReadingRoom room;
  for (int i = 0; i < count; ++i) {
    if (!page_is_first_use(first_uses, static_cast<std::size_t>(i))) continue;
    ExtractorPage page;
    page.index = static_cast<std::uint32_t>(i);
    auto p = PdfPage::load(doc, i);
    PageReading r;
    if (!p) {
      page.needs_ocr = true;
    } else {
      r = read_page(*p, room);
      page.text = std::move(r.text);
      page.needs_ocr = r.needs_ocr;
      page.whole_text = std::move(r.whole_text);
      page.large_picture = r.large_picture;
    }
    if (!tree_asked && !seen.insert(page_likeness(doc, i, page)).second) {
      // A page read like one before: it may be that page again. No page
      // before it can be one (it would have read like its first use).
      tree_asked = true;
      first_uses = distinct_pages(doc, page_tree());
      if (!page_is_first_use(first_uses, static_cast<std::size_t>(i))) continue;
    }
    if (p) {
      if (!r.labels.empty()) result.labels[page.index + 1] = std::move(r.labels);
      result.image_candidates[page.index + 1] = std::move(r.images);
    }
    result.pages.push_back(std::move(page));
  }
  return result;
}

ExtractorError extractor_open_error(const PdfOpenError& error) {
  if (error.kind != PdfOpenError::Kind::Load)
    return ExtractorError{fmt::format("IO error: {}", error.message)};
  if (error.code == pdfium::kErrPassword || error.code == pdfium::kErrSecurity) {
    return ExtractorError{"PDF is encrypted"};
  }
  return ExtractorError{"Invalid PDF structure"};
}

std::expected<ExtractorResult, ExtractorError> extract_pdf_text(
    const PdfiumBinding& binding, std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
  if (!bytes) return std::unexpected(ExtractorError{"IO error: no data"});
  auto doc = PdfOpen::from_memory(binding, std::move(bytes));
  if (!doc) return std::unexpected(extractor_open_error(doc.error()));
  return extract_pdf_text(*doc);
}

}  // namespace marl_core::worker
