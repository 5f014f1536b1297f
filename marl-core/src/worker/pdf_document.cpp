#include "worker/pdf_document.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "text/utf8.h"

namespace marl_core::worker {

// What PDFium reads from; it must outlive the document handle.
struct PdfDocument::Source {
  platform::UniqueFd fd;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  std::optional<std::string> read_failure;  // the first block that could not be read
};

namespace {

// Every block PDFium reads from a file comes through here. A block that
// cannot be read is remembered and handed over as zeros: PDFium does not
// survive every failed read (one inside a stream ends the process), while
// it takes bytes of nonsense in its stride; what it makes of them is thrown
// away by the request (unless_read_failed).
int read_block(void* param, unsigned long position, unsigned char* buffer, unsigned long size) {
  auto* source = static_cast<PdfDocument::Source*>(param);
  if (platform::read_exact_at(source->fd.get(), position, buffer, size)) return 1;
  const int err = errno;
  if (!source->read_failure) {
    source->read_failure = err != 0 ? std::string(std::strerror(err))
                                    : std::string("the file became shorter while it was read");
  }
  std::memset(buffer, 0, size);
  return 1;
}

}  // namespace

const std::optional<std::string>& PdfDocument::read_failure() const {
  static const std::optional<std::string> kNone;
  return source_ ? source_->read_failure : kNone;
}

PdfDocument::PdfDocument(const pdfium::Api& api, pdfium::Document doc, std::unique_ptr<Source> source)
    : api_(&api), doc_(doc), source_(std::move(source)) {}

PdfDocument::PdfDocument(PdfDocument&& o) noexcept
    : api_(o.api_), doc_(std::exchange(o.doc_, nullptr)), source_(std::move(o.source_)) {}

PdfDocument& PdfDocument::operator=(PdfDocument&& o) noexcept {
  if (this != &o) {
    close();
    api_ = o.api_;
    doc_ = std::exchange(o.doc_, nullptr);
    source_ = std::move(o.source_);
  }
  return *this;
}

PdfDocument::~PdfDocument() { close(); }

void PdfDocument::close() {
  if (doc_) api_->FPDF_CloseDocument(doc_);
  doc_ = nullptr;
  source_.reset();
}

int PdfDocument::page_count() const {
  int n = api_->FPDF_GetPageCount(doc_);
  return n < 0 ? 0 : n;
}

std::unique_ptr<PdfPage> PdfPage::load(const PdfDocument& doc, int index) {
  if (index < 0) return nullptr;
  pdfium::Page p = doc.api().FPDF_LoadPage(doc.handle(), index);
  if (!p) return nullptr;
  return std::unique_ptr<PdfPage>(new PdfPage(doc.api(), p));
}

PdfPage::~PdfPage() { api_->FPDF_ClosePage(page_); }
float PdfPage::width() const { return api_->FPDF_GetPageWidthF(page_); }
float PdfPage::height() const { return api_->FPDF_GetPageHeightF(page_); }

std::unique_ptr<PdfTextPage> PdfTextPage::load(const PdfPage& page) {
  pdfium::TextPage t = page.api().FPDFText_LoadPage(page.handle());
  if (!t) return nullptr;
  return std::unique_ptr<PdfTextPage>(new PdfTextPage(page.api(), t));
}

PdfTextPage::~PdfTextPage() { api_->FPDFText_ClosePage(text_); }

int PdfTextPage::char_count() const {
  int n = api_->FPDFText_CountChars(text_);
  return n < 0 ? 0 : n;
}

const PdfTextPage::CharFacts* PdfTextPage::read_chars(int index) const {
  chars_read_ = true;
  const int n = char_count();
  chars_.resize(static_cast<std::size_t>(n));
  pdfium::PageObject last_object = nullptr;
  const Drawn* last_drawn = nullptr;
  for (int i = 0; i < n; ++i) {
    CharFacts& f = chars_[static_cast<std::size_t>(i)];
    f.unit = api_->FPDFText_GetUnicode(text_, i);
    f.generated = api_->FPDFText_IsGenerated(text_, i) == 1;
    f.object = api_->FPDFText_GetTextObject(text_, i);
    if (f.generated || !f.object) continue;
    if (f.object == last_object) {
      f.drawn = *last_drawn;
    } else {
      f.drawn = measure_drawn(i);
      last_object = f.object;
      last_drawn = &f.drawn;
    }
  }
  if (index >= 0 && index < n) return &chars_[static_cast<std::size_t>(index)];
  return nullptr;
}

char32_t PdfTextPage::read_unit(int index) const { return api_->FPDFText_GetUnicode(text_, index); }

bool PdfTextPage::read_generated(int index) const {
  return api_->FPDFText_IsGenerated(text_, index) == 1;
}

pdfium::PageObject PdfTextPage::read_text_object(int index) const {
  return api_->FPDFText_GetTextObject(text_, index);
}

PdfTextPage::Char PdfTextPage::pair_at(int index, char32_t first) const {
  if (index + 1 < char_count()) {
    const char32_t second = unit(index + 1);
    if (second >= 0xDC00 && second <= 0xDFFF)
      return Char{0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00), 2};
  }
  return Char{first, 1};
}

void PdfTextPage::widen_box(int index, const Char& c, double& left, double& right, double& bottom,
                            double& top) const {
  for (int k = 1; k < c.units; ++k) {
    double l = 0, r = 0, b = 0, t = 0;
    if (!api_->FPDFText_GetCharBox(text_, index + k, &l, &r, &b, &t)) continue;
    left = std::min(left, l);
    right = std::max(right, r);
    bottom = std::min(bottom, b);
    top = std::max(top, t);
  }
  if (top - bottom < kNoHeight) {
    pdfium::RectF cell{};
    if (api_->FPDFText_GetLooseCharBox(text_, index, &cell) && cell.top > cell.bottom) {
      bottom = std::min(bottom, static_cast<double>(cell.bottom));
      top = std::max(top, static_cast<double>(cell.top));
      if (right <= left && cell.right > cell.left) {
        left = cell.left;
        right = cell.right;
      }
    }
  }
}

const PdfTextPage::Drawn& PdfTextPage::read_drawn(int index) const {
  if (facts(index)) {  // a character PDFium generated, or one without its object
    Drawn& d = chars_[static_cast<std::size_t>(index)].drawn;
    d = measure_drawn(index);
    return d;
  }
  return unread_ = measure_drawn(index);
}

PdfTextPage::Drawn PdfTextPage::measure_drawn(int index) const {
  Drawn d;
  pdfium::Matrix m{};
  const bool has_matrix = api_->FPDFText_GetMatrix(text_, index, &m) != 0;
  // The size: the font size its text sets, times the length the matrix
  // gives the text's vertical unit (the height of an em as drawn, whatever
  // the rotation). Text drawn upright or turned a quarter has one of the
  // two zero; the length is then the other, as hypot gives it.
  const double set = api_->FPDFText_GetFontSize(text_, index);
  if (!std::isfinite(set) || set <= 0) {
    d.size = 0;
  } else if (!has_matrix) {
    d.size = set;
  } else {
    const double c = m.c, dd = m.d;
    const double scale = c == 0 ? std::abs(dd) : dd == 0 ? std::abs(c) : std::hypot(c, dd);
    d.size = !std::isfinite(scale) || scale <= 0 ? set : set * scale;
  }
  // The turns. A glyph drawn mirrored (the reversed E of a logo, a title
  // flipped upside down) is no text turned: it stands in its line as drawn.
  // Text turned half a turn has both its run and its up reversed.
  if (has_matrix) {
    const double a = m.a, b = m.b, dd = m.d;
    if (!std::isfinite(a) || !std::isfinite(b) || (a == 0 && b == 0)) {
      d.turns = 0;
    } else if (std::abs(a) >= std::abs(b)) {
      d.turns = a < 0 && dd < 0 ? 2 : 0;
    } else {
      d.turns = b > 0 ? 1 : 3;
    }
  }
  return d;
}

bool PdfTextPage::cells_apart(int before, int after, double small) const {
  constexpr double kKernEm = 0.15;  // of the smaller size
  // The gap between the glyphs' advance cells, as words measure it.
  const auto cell = [&](int index, double& left, double& right) {
    if (advance_cell(index, left, right)) return true;
    double bottom = 0, top = 0;
    return api_->FPDFText_GetCharBox(text_, index, &left, &right, &bottom, &top) != 0;
  };
  double l0 = 0, r0 = 0, l1 = 0, r1 = 0;
  if (!cell(before, l0, r0) || !cell(after, l1, r1)) return false;
  return l1 - r0 > kKernEm * small;
}

std::string PdfTextPage::all_text() const {
  int n = char_count();
  if (n == 0) return {};
  std::vector<unsigned short> buf(static_cast<std::size_t>(n) + 1, 0);
  int written = api_->FPDFText_GetText(text_, 0, n, buf.data());
  if (written <= 0) return {};
  return utf16_to_utf8(buf.data(), static_cast<std::size_t>(written));
}

std::unique_ptr<PdfBitmap> PdfBitmap::create(const pdfium::Api& api, int width, int height,
                                             int format) {
  if (width <= 0 || height <= 0) return nullptr;
  pdfium::Bitmap b = api.FPDFBitmap_CreateEx(width, height, format, nullptr, 0);
  if (!b) return nullptr;
  return std::unique_ptr<PdfBitmap>(new PdfBitmap(api, b));
}

PdfBitmap::~PdfBitmap() { api_->FPDFBitmap_Destroy(bitmap_); }

std::expected<PdfDocument, PdfOpenError> PdfOpen::from_file(const PdfiumBinding& binding,
                                                           const std::filesystem::path& path) {
  auto file = platform::open_regular_file(path);
  if (!file) {
    const auto kind = file.error().kind == platform::RegularFileError::Kind::NotRegular
                          ? PdfOpenError::Kind::NotRegular
                          : PdfOpenError::Kind::Io;
    return std::unexpected(PdfOpenError{kind, std::move(file.error().message), 0});
  }
  return from_regular_file(binding, std::move(*file));
}

std::expected<PdfDocument, PdfOpenError> PdfOpen::from_regular_file(const PdfiumBinding& binding,
                                                                    platform::RegularFile file) {
  auto source = std::make_unique<PdfDocument::Source>();
  source->fd = std::move(file.fd);
  pdfium::FileAccess access{};
  access.file_length = static_cast<unsigned long>(file.size);
  access.get_block = &read_block;
  access.param = source.get();
  const pdfium::Api& api = binding.api();
  pdfium::Document doc = api.FPDF_LoadCustomDocument(&access, nullptr);
  if (!doc) {
    if (source->read_failure)
      return std::unexpected(PdfOpenError{PdfOpenError::Kind::Read, *source->read_failure, 0});
    unsigned long code = api.FPDF_GetLastError();
    return std::unexpected(PdfOpenError{PdfOpenError::Kind::Load, pdfium_error_text(code), code});
  }
  return PdfDocument(api, doc, std::move(source));
}

std::expected<PdfDocument, PdfOpenError> PdfOpen::from_memory(
    const PdfiumBinding& binding, std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
  const pdfium::Api& api = binding.api();
  auto source = std::make_unique<PdfDocument::Source>();
  source->bytes = std::move(bytes);
  static const std::uint8_t empty = 0;
  const void* data = source->bytes && !source->bytes->empty() ? source->bytes->data() : &empty;
  std::size_t size = source->bytes ? source->bytes->size() : 0;
  pdfium::Document doc = api.FPDF_LoadMemDocument64(data, size, nullptr);
  if (!doc) {
    unsigned long code = api.FPDF_GetLastError();
    return std::unexpected(PdfOpenError{PdfOpenError::Kind::Load, pdfium_error_text(code), code});
  }
  return PdfDocument(api, doc, std::move(source));
}

std::string pdfium_error_text(unsigned long code) {
  switch (code) {
    case pdfium::kErrFile:
      return "file not found or could not be opened (PDFium error 2)";
    case pdfium::kErrFormat:
      return "not a PDF or corrupted (PDFium error 3)";
    case pdfium::kErrPassword:
      return "password required or incorrect (PDFium error 4)";
    case pdfium::kErrSecurity:
      return "unsupported security scheme (PDFium error 5)";
    case pdfium::kErrPage:
      return "page not found or content error (PDFium error 6)";
    default:
      return "unknown error (PDFium error 1)";
  }
}

bool is_password_error(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return lower.find("password") != std::string::npos || lower.find("encrypt") != std::string::npos;
}

response::Error read_failure_reply(std::string_view reason) {
  return response::Error{fmt::format("Failed to read PDF file: {}", reason), false, true};
}

WorkerResponse unless_read_failed(const PdfDocument& doc, WorkerResponse reply) {
  if (const auto& failure = doc.read_failure()) return read_failure_reply(*failure);
  return reply;
}

response::Error pdf_open_error_reply(const PdfOpenError& error, std::string_view purpose) {
  if (error.kind == PdfOpenError::Kind::Read) return read_failure_reply(error.message);
  if (error.kind == PdfOpenError::Kind::Load) {
    return response::Error{fmt::format("Failed to load PDF for {}: {}", purpose, error.message),
                           false, false};
  }
  return response::Error{fmt::format("Failed to open file for {}: {}", purpose, error.message),
                         false, error.kind == PdfOpenError::Kind::Io};
}

std::expected<PdfDocument, response::Error> open_pdf_for_preview(WorkerState& state,
                                                                 const std::filesystem::path& path) {
  auto binding = bind_pdfium(state);
  if (!binding) {
    return std::unexpected(response::Error{fmt::format("Pdfium unavailable: {}", binding.error()),
                                           false, true});
  }
  auto doc = PdfOpen::from_file(**binding, path);
  if (!doc) return std::unexpected(pdf_open_error_reply(doc.error(), "preview"));
  return std::move(*doc);
}

std::string utf16_to_utf8(const unsigned short* units, std::size_t count) {
  std::string out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    char32_t c = units[i];
    if (c == 0) break;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    text::append_utf8(out, c);  // a lone surrogate becomes U+FFFD
  }
  return out;
}

}  // namespace marl_core::worker
