#pragma once

// Owned PDFium handles and the ways the worker opens a PDF. Every type here
// releases its handle in its destructor, in the order PDFium needs (text page
// before page, page before document); the document also keeps alive the data
// source PDFium reads from (an open file or the bytes in memory).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/regular_file.h"
#include "worker/pdf_library.h"
#include "worker/protocol.h"

namespace marl_core::worker {

class PdfDocument {
 public:
  PdfDocument(PdfDocument&&) noexcept;
  PdfDocument& operator=(PdfDocument&&) noexcept;
  ~PdfDocument();

  const pdfium::Api& api() const { return *api_; }
  pdfium::Document handle() const { return doc_; }
  int page_count() const;

  // Why a block PDFium asked for could not be read, if one could not (the
  // first failure). PDFium takes a failed read as missing bytes and goes on
  // (an image it cannot read draws nothing), so whatever was read from the
  // document since it opened is worth nothing once this is set.
  const std::optional<std::string>& read_failure() const;

  struct Source;  // what PDFium reads from (pdf_document.cpp)

 private:
  friend struct PdfOpen;
  PdfDocument(const pdfium::Api& api, pdfium::Document doc, std::unique_ptr<Source> source);
  void close();

  const pdfium::Api* api_ = nullptr;
  pdfium::Document doc_ = nullptr;
  std::unique_ptr<Source> source_;
};

class PdfPage {
 public:
  // Loads page `index` (0-based); nothing when PDFium cannot.
  static std::unique_ptr<PdfPage> load(const PdfDocument& doc, int index);
  ~PdfPage();
  PdfPage(const PdfPage&) = delete;
  PdfPage& operator=(const PdfPage&) = delete;

  const pdfium::Api& api() const { return *api_; }
  pdfium::Page handle() const { return page_; }
  float width() const;   // points
  float height() const;  // points

 private:
  PdfPage(const pdfium::Api& api, pdfium::Page page) : api_(&api), page_(page) {}
  const pdfium::Api* api_;
  pdfium::Page page_;
};

// A character box lower than this (points) has no height: the glyph has no
// outline PDFium could measure.
inline constexpr double kNoHeight = 0.1;

// The character PDFium's text page gives for a hyphen that ends a line inside
// a word (TeX's hyphenation); the word's rest follows on the next line.
inline constexpr char32_t kLineEndHyphen = 0x0002;

class PdfTextPage {
 public:
  // The text layer of a loaded page; nothing when PDFium cannot read it.
  static std::unique_ptr<PdfTextPage> load(const PdfPage& page);
  ~PdfTextPage();
  PdfTextPage(const PdfTextPage&) = delete;
  PdfTextPage& operator=(const PdfTextPage&) = delete;

  pdfium::TextPage handle() const { return text_; }
  const pdfium::Api& api() const { return *api_; }
  int char_count() const;

  // One character of the page and the indices it takes. PDFium hands a
  // character beyond U+FFFF as its two UTF-16 halves at two consecutive
  // indices, both with the character's box; they are read as the one
  // character they make (`units` 2). A half without its partner is given as
  // it is (`units` 1), for the caller to turn away like any value that is no
  // character.
  struct Char {
    char32_t ch = 0;
    int units = 1;
  };
  Char char_at(int index) const {
    const char32_t first = unit(index);
    if (first >= 0xD800 && first <= 0xDBFF) return pair_at(index, first);
    return Char{first, 1};
  }
  // PDFium's UTF-16 unit at `index` (FPDFText_GetUnicode).
  char32_t unit(int index) const {
    if (const CharFacts* f = facts(index)) return f->unit;
    return read_unit(index);
  }
  // Whether PDFium generated the character at `index` (a space or line break
  // it put in; FPDFText_IsGenerated), and the text object that drew it
  // (FPDFText_GetTextObject; none for most generated ones).
  bool is_generated(int index) const {
    if (const CharFacts* f = facts(index)) return f->generated;
    return read_generated(index);
  }
  pdfium::PageObject text_object(int index) const {
    if (const CharFacts* f = facts(index)) return f->object;
    return read_text_object(index);
  }
  // The tight box (left, right, bottom, top in page points) of the character
  // `char_at(index)` read: for a pair, the box covering both halves' boxes.
  // A glyph PDFium has no outline for (a font the PDF names without
  // embedding it, such as a Japanese font, when the system has none that
  // stands in) comes with a box without height; it is boxed by its advance
  // cell, from the font's descent to its ascent, instead. False when PDFium
  // has no box for it.
  bool char_box(int index, const Char& c, double& left, double& right, double& bottom,
                double& top) const {
    if (!api_->FPDFText_GetCharBox(text_, index, &left, &right, &bottom, &top)) return false;
    if (c.units > 1 || top - bottom < kNoHeight) widen_box(index, c, left, right, bottom, top);
    return true;
  }
  // The glyph's advance cell: the cell its font gives it, from its origin
  // to where the next glyph would start (left and right in page points).
  // False when PDFium gives none wider than nothing; the reader's own box
  // then stands in.
  bool advance_cell(int index, double& left, double& right) const {
    pdfium::RectF loose{};
    if (!api_->FPDFText_GetLooseCharBox(text_, index, &loose) || !(loose.right > loose.left))
      return false;
    left = loose.left;
    right = loose.right;
    return true;
  }
  // The size the character at `index` is drawn at, in page points: the
  // font size its text sets, scaled by the matrix it is drawn with. A PDF
  // may set every font at size 1 and give the size in the text matrix
  // (Acrobat Distiller and Ghostscript do so for a whole document), so the
  // set size alone says nothing of how large the text is. 0 when unknown.
  double font_size(int index) const { return drawn_as(index).size; }
  // Whether the drawn characters at `before` and `after`, neighbours in one
  // line with no white space between them, stand in two words: text of a
  // clearly other size (a fifth or more) that starts more than a kern away
  // from the other, measured against the smaller size, as a small "minus"
  // set a point before a larger "1". A word space in small print is small
  // against the larger text, while letters of two sizes inside one word (a
  // subscript, small capitals) touch or nearly so.
  bool size_break_between(int before, int after) const {
    return size_break_between(before, font_size(before), after, font_size(after));
  }
  // The same for a reader that holds the two characters' font sizes.
  bool size_break_between(int before, double a, int after, double b) const {
    // Most neighbours share their size: told without looking further.
    const double small = std::min(a, b);
    if (!(small > 0) || std::max(a, b) < kOtherSize * small) return false;
    return cells_apart(before, after, small);
  }
  // The quarter turns (0 to 3, counter-clockwise) the character at `index`
  // is drawn turned by, to the nearest quarter: 1 for text that runs up the
  // page, as a table set sideways. 0 when unknown.
  int quarter_turns(int index) const { return drawn_as(index).turns; }
  // How a character is drawn: its font_size and quarter_turns, both read
  // from the one matrix it is drawn with.
  struct Drawn {
    double size = std::numeric_limits<double>::quiet_NaN();  // NaN: not read yet
    int turns = 0;
  };
  // Both at once, for a reader that takes both.
  const Drawn& drawn(int index) const { return drawn_as(index); }
  // The whole text of the page as PDFium lays it out (UTF-8, with the line
  // breaks PDFium generates).
  std::string all_text() const;

 private:
  PdfTextPage(const pdfium::Api& api, pdfium::TextPage text) : api_(&api), text_(text) {}
  const Drawn& drawn_as(int index) const {
    if (const CharFacts* f = facts(index); f && !std::isnan(f->drawn.size)) return f->drawn;
    return read_drawn(index);
  }
  const Drawn& read_drawn(int index) const;
  Drawn measure_drawn(int index) const;
  // The box PDFium gave for the character's first unit (char_box), grown
  // over its other half and, without height, over its advance cell.
  void widen_box(int index, const Char& c, double& left, double& right, double& bottom,
                 double& top) const;
  static constexpr double kOtherSize = 1.2;  // a fifth larger
  // Whether the advance cells of the characters at `before` and `after`
  // stand more than a kern of `small` apart.
  bool cells_apart(int before, int after, double small) const;
  // What every reader asks of each character, read for the whole page at
  // the first ask: each reader walks the page's characters (some more than
  // once), and one walk over PDFium's characters costs less than one ask
  // at a time. Every character a text object drew is drawn at the object's
  // font size and matrix, so a character of the same object as the one
  // before it takes that one's Drawn; characters PDFium generated carry
  // other matrices and are measured when asked.
  struct CharFacts {
    char32_t unit = 0;
    bool generated = false;
    pdfium::PageObject object = nullptr;
    Drawn drawn;
  };
  const CharFacts* facts(int index) const {
    if (index >= 0 && static_cast<std::size_t>(index) < chars_.size())
      return &chars_[static_cast<std::size_t>(index)];
    return chars_read_ ? nullptr : read_chars(index);
  }
  // Reads every character's facts; the entry of `index`, or nullptr for an
  // index outside the page (asked of PDFium one by one).
  const CharFacts* read_chars(int index) const;
  Char pair_at(int index, char32_t first) const;
  char32_t read_unit(int index) const;
  bool read_generated(int index) const;
  pdfium::PageObject read_text_object(int index) const;
  const pdfium::Api* api_;
  pdfium::TextPage text_;
  mutable std::vector<CharFacts> chars_;
  mutable bool chars_read_ = false;
  mutable Drawn unread_;  // for an index outside the page
};

// A bitmap owned by us.
class PdfBitmap {
 public:
  static std::unique_ptr<PdfBitmap> create(const pdfium::Api& api, int width, int height, int format);
  ~PdfBitmap();
  PdfBitmap(const PdfBitmap&) = delete;
  PdfBitmap& operator=(const PdfBitmap&) = delete;
  pdfium::Bitmap handle() const { return bitmap_; }
  const pdfium::Api& api() const { return *api_; }

 private:
  PdfBitmap(const pdfium::Api& api, pdfium::Bitmap b) : api_(&api), bitmap_(b) {}
  const pdfium::Api* api_;
  pdfium::Bitmap bitmap_;
};

// A failed open: the reason's text, and whether PDFium was reached at all.
// NotRegular: the path names a FIFO, socket or device, which is never read.
// Read: the file opened, but bytes PDFium asked for could not be read.
struct PdfOpenError {
  enum class Kind { Io, NotRegular, Load, Read } kind = Kind::Load;
  std::string message;    // the system's or PDFium's error described in words
  unsigned long code = 0; // PDFium's last-error code for Kind::Load
};

struct PdfOpen {
  // Opens the file for reading (read-only, so other programs may keep it
  // open or replace it) and lets PDFium read blocks of it on demand, so a
  // large file costs only what PDFium parses. Only a regular file is opened
  // (platform::open_regular_file); a final symbolic link is not followed.
  static std::expected<PdfDocument, PdfOpenError> from_file(const PdfiumBinding& binding,
                                                            const std::filesystem::path& path);
  // The same for a file the caller already opened.
  static std::expected<PdfDocument, PdfOpenError> from_regular_file(const PdfiumBinding& binding,
                                                                    platform::RegularFile file);
  // Loads a document from bytes in memory; the bytes are shared with the
  // document and kept until it closes.
  static std::expected<PdfDocument, PdfOpenError> from_memory(
      const PdfiumBinding& binding, std::shared_ptr<const std::vector<std::uint8_t>> bytes);
};

// PDFium's last-error code in words ("unknown error", "file not found or
// could not be opened", "not a PDF or corrupted", "password required or
// incorrect", "unsupported security scheme", "page not found or content
// error"); a code outside 1..6 counts as unknown.
std::string pdfium_error_text(unsigned long code);

// True when a load-error text speaks of a password or encryption.
bool is_password_error(std::string_view text);

// The Error reply for a file whose bytes could not be read through: "Failed
// to read PDF file: {reason}", transient (a failing disk, a share gone away:
// worth another try), never encrypted. Every request that reads a PDF
// through PDFium gives it, from the open on, instead of what it read.
response::Error read_failure_reply(std::string_view reason);

// `reply`, unless the document met a read failure while it was produced:
// then read_failure_reply. Every handler passes its reply through this.
WorkerResponse unless_read_failed(const PdfDocument& doc, WorkerResponse reply);

// The Error reply for a document that did not open, for the request named
// by `purpose` ("preview", "OCR", "figures"): "Failed to open file for {}: {}"
// when the file could not be opened (transient, except for a file that is
// not regular), read_failure_reply when its bytes could not be read, "Failed
// to load PDF for {}: {}" when PDFium refused it (not transient). Never
// reports encryption.
response::Error pdf_open_error_reply(const PdfOpenError& error, std::string_view purpose);

// Binds PDFium and opens `path` for the viewer's requests (Outline, Words and
// Render). On failure, the complete Error reply to send: "Pdfium unavailable:
// {}" and "Failed to open file for preview: {}" (transient), or "Failed to
// load PDF for preview: {}" (not transient). Never reports encryption.
std::expected<PdfDocument, response::Error> open_pdf_for_preview(WorkerState& state,
                                                                 const std::filesystem::path& path);

// UTF-16 code units (as PDFium returns them) to UTF-8; unpaired surrogates
// become U+FFFD. Stops at the first NUL.
std::string utf16_to_utf8(const unsigned short* units, std::size_t count);

}  // namespace marl_core::worker
