#include "worker/pdf_words.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "text/unicode.h"

namespace marl_core::worker {
namespace {

float clamp01(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }

// A NUL (a glyph without any Unicode mapping) also ends a word: it would
// otherwise put a NUL byte into the word's text.
bool ends_word(char32_t c) {
  return c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c == 2 || c == 0xFFFE ||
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
  const int n = text_page->char_count();
  for (int i = 0; i < n && words.size() < kMaxPageWords; ++i) {
    char32_t c = api.FPDFText_GetUnicode(tp, i);
    if (ends_word(c)) {
      push_page_box(acc, words, page, dw, dh);
      continue;
    }
    double left = 0, right = 0, bottom = 0, top = 0;
    if (!api.FPDFText_GetCharBox(tp, i, &left, &right, &bottom, &top)) {
      push_page_box(acc, words, page, dw, dh);
      continue;
    }
    if (acc.pending) {
      const double char_h = std::max(top - bottom, 1.0);
      const double line_h = std::max(acc.high_top - acc.low_bottom, char_h);
      const double gap = left - acc.right;
      if (std::abs(bottom - acc.ref_bottom) > 0.5 * line_h || gap > 0.3 * line_h ||
          gap < -0.5 * line_h) {
        push_page_box(acc, words, page, dw, dh);
      }
    }
    if (!acc.pending) {
      acc.pending = true;
      acc.text.clear();
      acc.left = left;
      acc.right = right;
      acc.ref_bottom = bottom;
      acc.low_bottom = bottom;
      acc.high_top = top;
    } else {
      acc.left = std::min(acc.left, left);
      acc.right = std::max(acc.right, right);
      acc.low_bottom = std::min(acc.low_bottom, bottom);
      acc.high_top = std::max(acc.high_top, top);
    }
    text::append_utf8(acc.text, c);
  }
  if (words.size() < kMaxPageWords) push_page_box(acc, words, page, dw, dh);
  if (words.size() > kMaxPageWords) words.resize(kMaxPageWords);
  return words;
}

}  // namespace marl_core::worker
