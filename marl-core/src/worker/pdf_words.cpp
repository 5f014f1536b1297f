#include "worker/pdf_words.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "text/line_end_hyphen.h"
#include "text/unicode.h"
#include "worker/accented_letters.h"

namespace marl_core::worker {
namespace {

float clamp01(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }

// A NUL (a glyph without any Unicode mapping) or another control character
// (C1 included) also ends a word: it would otherwise put a control byte into
// the word's text.
bool ends_word(char32_t c) {
  return text::is_control_char(c) || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE ||
         text::is_white_space(c);
}

}  // namespace

void push_page_box(WordAccumulator& acc, std::vector<records::OcrWordBox>& words,
                   const PdfPage& page, int device_w, int device_h) {
  if (!acc.pending) return;
  WordAccumulator word = std::move(acc);
  acc = WordAccumulator{};
  if (device_w <= 0 || device_h <= 0) return;
  const pdfium::Api& api = page.api();
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!api.FPDF_PageToDevice(page.handle(), 0, 0, device_w, device_h, 0, word.left, word.low_bottom,
                             &x0, &y0) ||
      !api.FPDF_PageToDevice(page.handle(), 0, 0, device_w, device_h, 0, word.right, word.high_top,
                             &x1, &y1)) {
    return;
  }
  const double w = device_w;
  const double h = device_h;
  records::NormRect r{clamp01(std::min(x0, x1) / w), clamp01(std::min(y0, y1) / h),
                      clamp01(std::max(x0, x1) / w), clamp01(std::max(y0, y1) / h)};
  words.push_back(records::OcrWordBox{std::move(word.text), r});
}

std::expected<std::vector<records::OcrWordBox>, std::string> extract_page_words(
    const PdfPage& page) {
  const double width = page.width();
  const double height = page.height();
  const double s = std::min(4096.0 / std::max({width, height, 1.0}), 1.0);
  const int dw = std::max(static_cast<int>(std::lround(width * s)), 1);
  const int dh = std::max(static_cast<int>(std::lround(height * s)), 1);

  auto text_page = PdfTextPage::load(page);
  if (!text_page) {
    return std::unexpected(fmt::format("Failed to read page text: {}",
                                       pdfium_error_text(page.api().FPDF_GetLastError())));
  }
  const pdfium::Api& api = page.api();
  pdfium::TextPage tp = text_page->handle();
  std::vector<records::OcrWordBox> words;
  WordAccumulator acc;
  // A word hyphenated at a line end: its first part holds the whole word,
  // without the hyphen, so that copying or searching a selection gets it
  // whole; the rest of the word on the next line is not a word of its own.
  bool after_hyphen = false;            // the pending word ended in the mark
  std::optional<std::size_t> head;      // the first part, waiting for the rest
  auto end_word = [&] {
    const std::size_t before = words.size();
    push_page_box(acc, words, page, dw, dh);
    if (words.size() == before) return;
    if (head) {
      std::string& first = words[*head].text;
      const bool joins = text::joined_at_line_end(first + '-', words.back().text).has_value();
      if (joins) {
        first += words.back().text;
        words.pop_back();
      } else {
        first += '-';  // two words: the first keeps its hyphen
      }
      head.reset();
      if (!joins && after_hyphen) head = words.size() - 1;
    } else if (after_hyphen) {
      head = words.size() - 1;
    }
    after_hyphen = false;
  };
  PageChars chars(*text_page);
  while (words.size() < kMaxPageWords) {
    const std::optional<PageChar> pc = chars.next();
    if (!pc) break;
    const int i = pc->index;
    const PdfTextPage::Char ch{pc->ch, pc->units};
    // A letter with accents drawn apart is one character of the word, boxed
    // with its accents; its advance and origin are the letter's own.
    const AccentedLetter* letter = pc->letter;
    const int at = pc->at;
    const char32_t c = pc->ch;
    if (c == kLineEndHyphen && acc.pending && !after_hyphen &&
        text::is_word_char(text::decode_chars(acc.text).back().ch)) {
      after_hyphen = true;
      continue;
    }
    if (ends_word(c)) {
      end_word();
      continue;
    }
    double left = 0, right = 0, bottom = 0, top = 0;
    // The line a character stands on: an accent under a letter does not
    // move it.
    double base_bottom = 0;
    if (letter) {
      left = letter->left;
      right = letter->right;
      bottom = letter->bottom;
      top = letter->top;
      base_bottom = letter->base_bottom;
    } else if (text_page->char_box(i, ch, left, right, bottom, top)) {
      base_bottom = bottom;
    } else {
      end_word();
      continue;
    }
    // The glyph's advance: the cell the font gives it, from its origin to
    // where the next glyph would start. Without one the tight box stands in.
    double advance_left = left, advance_right = right;
    (void)text_page->advance_cell(at, advance_left, advance_right);
    double origin_x = 0, origin_y = 0;
    const bool has_origin = api.FPDFText_GetCharOrigin(tp, at, &origin_x, &origin_y) != 0;
    // The line a glyph stands on is its origin's: an apostrophe or a
    // quotation mark is drawn high on the line, yet it stands on it, and
    // "l’option" is one word. A superscript's origin is raised with it.
    if (has_origin && std::isfinite(origin_y)) base_bottom = origin_y;
    if (acc.pending) {
      // The characters of one glyph (the letters of a ligature) share its
      // origin and box: they never split.
      const bool same_glyph =
          has_origin && acc.has_origin && origin_x == acc.origin_x && origin_y == acc.origin_y;
      const double char_h = std::max(top - bottom, 1.0);
      const double line_h = std::max(acc.high_top - acc.low_bottom, char_h);
      const double gap = advance_left - acc.advance_right;
      if (!same_glyph &&
          (std::abs(base_bottom - acc.ref_bottom) > 0.5 * line_h || gap > 0.3 * line_h ||
           gap < -0.5 * line_h || pc->size_break)) {
        end_word();
      }
    }
    if (!acc.pending) {
      acc.pending = true;
      acc.text.clear();
      acc.left = left;
      acc.right = right;
      acc.ref_bottom = base_bottom;
      acc.low_bottom = bottom;
      acc.high_top = top;
      acc.advance_right = advance_right;
    } else {
      after_hyphen = false;  // the word goes on in the same line
      acc.left = std::min(acc.left, left);
      acc.right = std::max(acc.right, right);
      acc.low_bottom = std::min(acc.low_bottom, bottom);
      acc.high_top = std::max(acc.high_top, top);
      acc.advance_right = std::max(acc.advance_right, advance_right);
    }
    acc.last_index = at;
    acc.has_origin = has_origin;
    acc.origin_x = origin_x;
    acc.origin_y = origin_y;
    if (letter) {
      for (char32_t k : letter->text) text::append_utf8(acc.text, k);
    } else {
      text::append_utf8(acc.text, c);
    }
  }
  if (words.size() < kMaxPageWords) end_word();
  if (words.size() > kMaxPageWords) words.resize(kMaxPageWords);
  return words;
}

}  // namespace marl_core::worker
