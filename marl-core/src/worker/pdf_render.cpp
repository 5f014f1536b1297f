#include "worker/pdf_render.h"

#include <fmt/format.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_set>

#include "text/line_end_hyphen.h"
#include "text/unicode.h"
#include "worker/accented_letters.h"
#include "worker/protocol.h"

namespace marl_core::worker {
namespace {

int round_side(double v) {
  double r = std::round(v);  // halves away from zero
  if (!(r >= 1.0)) return 1;  // also catches NaN
  if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(r);
}

struct PixelRectHash {
  std::size_t operator()(const PixelRect& r) const {
    std::size_t h = static_cast<std::uint32_t>(r.x0);
    h = h * 1000003u ^ static_cast<std::uint32_t>(r.y0);
    h = h * 1000003u ^ static_cast<std::uint32_t>(r.x1);
    h = h * 1000003u ^ static_cast<std::uint32_t>(r.y1);
    return h;
  }
};

char32_t fold(char32_t c) { return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)); }

// A character in its compatibility form, as the stored page text holds it
// (a mathematical letter as the plain letter, a ligature as its letters),
// each folded unless the search matches case.
void append_search_chars(std::vector<char32_t>& out, char32_t c, bool match_case) {
  if (c >= 0x80) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    const icu::UnicodeString one(static_cast<UChar32>(c));
    if (U_SUCCESS(status) && !nfkc->isNormalized(one, status) && U_SUCCESS(status)) {
      const icu::UnicodeString normal = nfkc->normalize(one, status);
      if (U_SUCCESS(status) && !normal.isEmpty()) {
        for (int32_t k = 0; k < normal.length(); k = normal.moveIndex32(k, 1)) {
          const auto n = static_cast<char32_t>(normal.char32At(k));
          out.push_back(match_case ? n : fold(n));
        }
        return;
      }
    }
  }
  out.push_back(match_case ? c : fold(c));
}

float clamp01(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }

// The Form-fill environment of a render; it must stay valid until closed.
struct FormEnv {
  const pdfium::Api& api;
  pdfium::FormFillInfo info{};
  pdfium::FormHandle handle = nullptr;
  explicit FormEnv(const PdfDocument& doc) : api(doc.api()) {
    info.version = 1;
    handle = api.FPDFDOC_InitFormFillEnvironment(doc.handle(), &info);
  }
  ~FormEnv() {
    if (handle) api.FPDFDOC_ExitFormFillEnvironment(handle);
  }
  FormEnv(const FormEnv&) = delete;
  FormEnv& operator=(const FormEnv&) = delete;
};

// PDFium gives a rectangle per text object: an accent drawn as an object
// of its own would be a box of its own. Its letter's rectangle takes it in
// instead. False for a rectangle that holds accents alone.
bool box_accented_letters(const std::vector<const AccentedLetter*>& letters, double& left,
                          double& top, double& right, double& bottom) {
  constexpr double kSlack = 0.5;  // points
  bool holds_letter = letters.empty();
  bool within_accents = false;
  for (const AccentedLetter* a : letters) {
    const double cx = (a->base_left + a->base_right) / 2;
    const double cy = (a->base_bottom + a->base_top) / 2;
    if (cx >= left && cx <= right && cy >= bottom && cy <= top) {
      holds_letter = true;
      left = std::min(left, a->left);
      right = std::max(right, a->right);
      bottom = std::min(bottom, a->bottom);
      top = std::max(top, a->top);
    } else if (left >= a->left - kSlack && right <= a->right + kSlack &&
               bottom >= a->bottom - kSlack && top <= a->top + kSlack) {
      within_accents = true;
    }
  }
  return holds_letter || !within_accents;
}

struct LineRect {
  double left = 0, top = 0, right = 0, bottom = 0;  // page points, top > bottom
};

// The rectangles of the characters `start` .. `start + span - 1` of a
// match, one per piece of a line: PDFium's rectangles (one per text object
// and line), leaving out the accents given away to letters outside the
// match, taking in the accents of the letters inside it, and joined where
// two of one line touch, so that a word drawn in several runs (TeX draws
// an accent and its letter so) has one box.
std::vector<LineRect> match_rects(const AccentedLetters& accented, const pdfium::Api& api,
                                  pdfium::TextPage tp, int start, int span,
                                  const std::vector<const AccentedLetter*>& letters) {
  std::vector<LineRect> out;
  auto add_run = [&](int from, int to) {  // indices from .. to - 1
    if (to <= from) return;
    const int rects = api.FPDFText_CountRects(tp, from, to - from);
    for (int r = 0; r < rects; ++r) {
      LineRect rect;
      if (!api.FPDFText_GetRect(tp, r, &rect.left, &rect.top, &rect.right, &rect.bottom)) continue;
      if (!box_accented_letters(letters, rect.left, rect.top, rect.right, rect.bottom)) continue;
      if (!out.empty()) {
        LineRect& prev = out.back();
        const double h = std::max({prev.top - prev.bottom, rect.top - rect.bottom, 0.0});
        const double overlap = std::min(prev.top, rect.top) - std::max(prev.bottom, rect.bottom);
        const double gap = rect.left - prev.right;
        if (h > 0 && overlap >= 0.5 * std::min(prev.top - prev.bottom, rect.top - rect.bottom) &&
            gap <= 0.15 * h && gap >= -0.5 * h) {
          prev.left = std::min(prev.left, rect.left);
          prev.right = std::max(prev.right, rect.right);
          prev.top = std::max(prev.top, rect.top);
          prev.bottom = std::min(prev.bottom, rect.bottom);
          continue;
        }
      }
      out.push_back(rect);
    }
  };
  int from = start;
  for (int k = start; k < start + span; ++k) {
    if (!accented.absorbed(k)) continue;
    add_run(from, k);
    from = k + 1;
  }
  add_run(from, start + span);
  return out;
}

}  // namespace

std::optional<RgbImage> bitmap_to_rgb(const PdfBitmap& bitmap, bool rgba_order) {
  const pdfium::Api& api = bitmap.api();
  const int w = api.FPDFBitmap_GetWidth(bitmap.handle());
  const int h = api.FPDFBitmap_GetHeight(bitmap.handle());
  if (w <= 0 || h <= 0) return std::nullopt;
  const int format = api.FPDFBitmap_GetFormat(bitmap.handle());
  const int stride = api.FPDFBitmap_GetStride(bitmap.handle());
  const auto* buf = static_cast<const std::uint8_t*>(api.FPDFBitmap_GetBuffer(bitmap.handle()));
  int bpp = 0;
  switch (format) {
    case pdfium::kBitmapGray: bpp = 1; break;
    case pdfium::kBitmapBgr: bpp = 3; break;
    case pdfium::kBitmapBgrx:
    case pdfium::kBitmapBgra: bpp = 4; break;
    default: return std::nullopt;
  }
  if (!buf || stride < w * bpp) return std::nullopt;
  RgbImage img;
  img.width = static_cast<std::uint32_t>(w);
  img.height = static_cast<std::uint32_t>(h);
  img.pixels.resize(static_cast<std::size_t>(w) * h * 3);
  std::uint8_t* out = img.pixels.data();
  // One loop per layout, so that each stays a plain copy the compiler can
  // unroll.
  const int r = rgba_order ? 0 : 2, b = rgba_order ? 2 : 0;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* p = buf + static_cast<std::size_t>(y) * stride;
    if (bpp == 1) {
      for (int x = 0; x < w; ++x, out += 3) out[0] = out[1] = out[2] = p[x];
    } else if (bpp == 4) {
      for (int x = 0; x < w; ++x, p += 4, out += 3) {
        out[0] = p[r];
        out[1] = p[1];
        out[2] = p[b];
      }
    } else {
      for (int x = 0; x < w; ++x, p += 3, out += 3) {
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
      }
    }
  }
  return img;
}

PixelSize scaled_size(double width_pts, double height_pts, double scale) {
  return PixelSize{round_side(width_pts * scale), round_side(height_pts * scale)};
}

double preview_scale(double width_pts, double height_pts, double dpi, double max_side_px) {
  return std::min(dpi / 72.0, std::max(max_side_px, 1.0) / std::max({width_pts, height_pts, 1.0}));
}

std::optional<PixelRect> union_quad_bounds(const PdfPage& page, const RenderPlacement& p,
                                           double left, double bottom, double right, double top) {
  const pdfium::Api& api = page.api();
  int ax = 0, ay = 0, bx = 0, by = 0;
  if (!api.FPDF_PageToDevice(page.handle(), p.start_x, p.start_y, p.size_x, p.size_y, p.rotate, left,
                             bottom, &ax, &ay) ||
      !api.FPDF_PageToDevice(page.handle(), p.start_x, p.start_y, p.size_x, p.size_y, p.rotate, right,
                             top, &bx, &by)) {
    return std::nullopt;
  }
  return PixelRect{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

namespace {

// The page drawn at exactly `size` pixels on white, annotations and form
// fields included, into a bitmap whose pixels hold R, G, B, A.
std::expected<std::unique_ptr<PdfBitmap>, std::string> draw_page(const PdfDocument& doc, const PdfPage& page,
                                                PixelSize size) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(size.width) * size.height * 4;
  if (bytes > kWorkerFrameLimit) {
    return std::unexpected(
        fmt::format("a {} x {} image is too large to send", size.width, size.height));
  }
  const pdfium::Api& api = doc.api();
  auto bitmap = PdfBitmap::create(api, size.width, size.height, pdfium::kBitmapBgra);
  if (!bitmap) {
    return std::unexpected(
        fmt::format("could not create a {} x {} bitmap", size.width, size.height));
  }
  api.FPDFBitmap_FillRect(bitmap->handle(), 0, 0, size.width, size.height, 0xFFFFFFFFul);
  const int flags = pdfium::kRenderAnnot | pdfium::kRenderReverseByteOrder;
  api.FPDF_RenderPageBitmap(bitmap->handle(), page.handle(), 0, 0, size.width, size.height, 0, flags);
  {
    FormEnv form(doc);
    if (form.handle) {
      api.FORM_OnAfterLoadPage(page.handle(), form.handle);
      api.FPDF_FFLDraw(form.handle, bitmap->handle(), page.handle(), 0, 0, size.width, size.height, 0,
                       flags);
      api.FORM_OnBeforeClosePage(page.handle(), form.handle);
    }
  }
  return bitmap;
}

}  // namespace

std::expected<RenderedPage, std::string> render_page_rgba(const PdfDocument& doc,
                                                          const PdfPage& page, PixelSize size) {
  auto drawn = draw_page(doc, page, size);
  if (!drawn) return std::unexpected(drawn.error());
  const PdfBitmap& bitmap = **drawn;
  const pdfium::Api& api = doc.api();
  const int w = api.FPDFBitmap_GetWidth(bitmap.handle());
  const int h = api.FPDFBitmap_GetHeight(bitmap.handle());
  const int stride = api.FPDFBitmap_GetStride(bitmap.handle());
  const auto* buf = static_cast<const std::uint8_t*>(api.FPDFBitmap_GetBuffer(bitmap.handle()));
  if (w <= 0 || h <= 0 || !buf || stride < w * 4) {
    return std::unexpected(std::string("the rendered bitmap could not be read"));
  }
  RenderedPage out;
  out.width = static_cast<std::uint32_t>(w);
  out.height = static_cast<std::uint32_t>(h);
  out.rgba.resize(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    std::copy_n(buf + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(w) * 4,
                out.rgba.data() + static_cast<std::size_t>(y) * w * 4);
  }
  return out;
}

std::expected<RgbImage, std::string> render_page_rgb(const PdfDocument& doc, const PdfPage& page,
                                                     PixelSize size) {
  auto drawn = draw_page(doc, page, size);
  if (!drawn) return std::unexpected(drawn.error());
  auto rgb = bitmap_to_rgb(**drawn, /*rgba_order=*/true);
  if (!rgb) return std::unexpected(std::string("the rendered bitmap could not be read"));
  return std::move(*rgb);
}

std::vector<records::NormRect> find_native_boxes(const PdfPage& page,
                                                 const RenderPlacement& placement,
                                                 std::uint32_t width, std::uint32_t height,
                                                 const std::vector<std::string>& terms,
                                                 bool match_case) {
  std::vector<records::NormRect> boxes;
  auto text_page = PdfTextPage::load(page);
  if (!text_page) return boxes;
  const pdfium::Api& api = page.api();
  pdfium::TextPage tp = text_page->handle();
  const int n = text_page->char_count();
  // The page text as search sees it: a run of white space, control
  // characters and line breaks is one space, a word hyphenated at a line end
  // reads whole, as the stored text holds it, and a character beyond U+FFFF
  // is one character although PDFium gives its two halves at two indices,
  // and a letter drawn with separate accents is the composed letter.
  // `at` and `last` map each character back to the first and the last index
  // of the page's character it comes from.
  std::vector<char32_t> chars;
  std::vector<int> at;
  std::vector<int> last;
  chars.reserve(static_cast<std::size_t>(n));
  at.reserve(static_cast<std::size_t>(n));
  last.reserve(static_cast<std::size_t>(n));
  bool in_hyphen_break = false;
  bool hyphen_broke_line = false;  // a line break followed the held hyphen
  char32_t hyphen_before = 0;      // the character before it
  int hyphen_at = 0;               // its index
  PageChars page_chars(*text_page);
  const AccentedLetters& accented = page_chars.accented();
  // Text of another size set close to a word is a word apart, as in the
  // stored text: a space stands between them.
  const auto space_before = [&](const PageChar& pc) {
    if (pc.size_break) {
      chars.push_back(' ');
      at.push_back(pc.at);
      last.push_back(pc.at);
    }
  };
  while (const std::optional<PageChar> pc = page_chars.next()) {
    const int i = pc->index;
    const int units = pc->units;
    if (const AccentedLetter* letter = pc->letter) {
      in_hyphen_break = false;
      space_before(*pc);
      for (char32_t c : letter->text) append_search_chars(chars, c, match_case);
      at.resize(chars.size(), i);
      last.resize(chars.size(), letter->last);
      continue;
    }
    char32_t c = pc->ch;
    const bool blank = text::is_control_char(c) || text::is_white_space(c);
    if (c == kLineEndHyphen && !chars.empty() && text::is_word_char(chars.back())) {
      in_hyphen_break = true;
      hyphen_before = chars.back();
      hyphen_at = i;
      continue;
    }
    // A held hyphen whose parts do not join (text::joins_at_line_end) stands,
    // and the line break after it is a space.
    const auto let_hyphen_stand = [&] {
      append_search_chars(chars, U'-', match_case);
      at.resize(chars.size(), hyphen_at);
      last.resize(chars.size(), hyphen_at);
    };
    if (blank) {
      if (in_hyphen_break && (c == '\r' || c == '\n')) {
        hyphen_broke_line = true;
        continue;
      }
      if (in_hyphen_break) let_hyphen_stand();
      in_hyphen_break = false;
      hyphen_broke_line = false;
      if (!chars.empty() && chars.back() == ' ') continue;
      c = ' ';
    } else {
      if (in_hyphen_break && !text::joins_at_line_end(hyphen_before, c)) {
        let_hyphen_stand();
        if (hyphen_broke_line) {
          chars.push_back(' ');
          at.push_back(hyphen_at);
          last.push_back(hyphen_at);
        }
      }
      hyphen_broke_line = false;
      space_before(*pc);
    }
    in_hyphen_break = false;
    append_search_chars(chars, c, match_case);
    at.resize(chars.size(), i);
    last.resize(chars.size(), i + units - 1);
  }
  std::unordered_set<PixelRect, PixelRectHash> taken;
  for (const std::string& raw : terms) {
    std::string_view term = text::trim(raw);
    if (term.empty()) continue;
    std::vector<char32_t> needle;
    for (const auto& c : text::decode_chars(term)) {
      if (text::is_white_space(c.ch)) {
        if (needle.back() != ' ') needle.push_back(' ');
      } else {
        append_search_chars(needle, c.ch, match_case);
      }
    }
    const std::size_t term_chars = needle.size();
    if (needle.empty() || needle.size() > chars.size()) continue;
    auto it = chars.begin();
    while (true) {
      it = std::search(it, chars.end(), needle.begin(), needle.end());
      if (it == chars.end()) break;
      const auto first = static_cast<std::size_t>(it - chars.begin());
      it += static_cast<std::ptrdiff_t>(needle.size());
      const int start = at[first];
      const int span = last[first + needle.size() - 1] - start + 1;
      std::vector<const AccentedLetter*> letters;
      for (int k = start; k < start + span && !accented.empty(); ++k) {
        if (const AccentedLetter* a = accented.starting_at(k)) letters.push_back(a);
      }
      for (const LineRect& rect : match_rects(accented, api, tp, start, span, letters)) {
        double left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
        if (std::abs(top - bottom) < kNoHeight) {
          // Glyphs without outlines (see PdfTextPage::char_box) make a line
          // without height: it takes the height of their advance cells.
          for (int k = start; k < start + span; ++k) {
            pdfium::RectF cell{};
            if (!api.FPDFText_GetLooseCharBox(tp, k, &cell) || cell.top <= cell.bottom) continue;
            if (cell.right < left || cell.left > right) continue;
            top = std::max(top, static_cast<double>(cell.top));
            bottom = std::min(bottom, static_cast<double>(cell.bottom));
          }
        }
        auto px = union_quad_bounds(page, placement, left, bottom, right, top);
        if (!px || !taken.insert(*px).second) continue;
        if (width == 0 || height == 0) continue;
        int count = api.FPDFText_GetBoundedText(tp, left, top, right, bottom, nullptr, 0);
        if (count <= 0) count = static_cast<int>(term_chars);
        const double chars_in = std::max(count, 1);
        const double bw = width;
        const double bh = height;
        const float x0 = clamp01(std::min(px->x0, px->x1) / bw);
        const float x1 = clamp01(std::max(px->x0, px->x1) / bw);
        const float y0 = clamp01(std::min(px->y0, px->y1) / bh);
        const float y1 = clamp01(std::max(px->y0, px->y1) / bh);
        const double w = (x1 - x0) * bw;
        const double h = (y1 - y0) * bh;
        if (w <= 0 || h <= 0) continue;
        const double longer = std::max(w, h);
        const double shorter = std::min(w, h);
        if (longer / shorter / chars_in >= 0.15 && shorter <= 0.25 * std::min(bw, bh)) {
          boxes.push_back(records::NormRect{x0, y0, x1, y1});
        }
      }
    }
  }
  return boxes;
}

}  // namespace marl_core::worker
