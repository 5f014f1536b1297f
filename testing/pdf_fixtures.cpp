/*
 * Builds PDF files for tests: text in various fonts and encodings, images, outlines, and
 * truncated, encrypted or highly compressed files. The page builders fill a PageSpec, make_pdf()
 * turns a DocSpec into numbered objects through Writer, and write_bytes() puts bytes on disk.
 * Writer keeps the object bodies in memory and works out byte offsets when finish() joins them, so
 * an object can refer to one whose body is set later. make_listed_pages_pdf() does without Writer
 * and relies on a fixed numbering of its objects.
 */
#include "testing/pdf_fixtures.h"

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace marl_testing {
namespace {

// Objects are numbered from 1; each body is what goes between "N 0 obj" and
// "endobj".
class Writer {
 public:
  // Takes the next object number with an empty body, to be filled by set(). The catalog and the
  // page tree need this because their bodies name objects that are made after them. A number that
  // is never set is still written, as an empty object.
  int reserve() {
    bodies_.emplace_back();
    return static_cast<int>(bodies_.size());
  }
  // Object 1 lies at index 0. The index is not checked, so `id` must come from reserve() or add().
  void set(int id, std::string body) { bodies_[static_cast<std::size_t>(id - 1)] = std::move(body); }
  int add(std::string body) {
    int id = reserve();
    set(id, std::move(body));
    return id;
  }
  int add_stream(const std::string& dict_entries, const std::string& data) {
    // /Length counts the data alone; the newline before "endstream" is not part of it. The data
    // goes in as it is, so compressed bytes pass through unchanged.
    return add("<< " + dict_entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
               data + "\nendstream");
  }
  std::string finish(int root, int info) const {
    // The bytes above 0x7F in the second line are the customary mark by which tools recognise a
    // PDF as binary.
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < bodies_.size(); ++i) {
      // Taken before the object is appended, so the offset points at the first digit of the
      // object's number, as the cross-reference table requires.
      offsets.push_back(out.size());
      out += std::to_string(i + 1) + " 0 obj\n" + bodies_[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // The table has one entry more than there are objects, since entry 0 heads the list of free
    // ones: three objects give "0 4".
    out += "xref\n0 " + std::to_string(bodies_.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (std::size_t off : offsets) {
      // An entry is exactly 20 bytes: 10 digits, 5 digits, the letter and four separators,
      // counting the space before the newline. Readers find an entry by multiplying its number, so
      // the width must not change.
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
      out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(bodies_.size() + 1) + " /Root " + std::to_string(root) +
           " 0 R";
    // Object numbers begin at 1, so 0 can stand for a document without an information dictionary.
    if (info > 0) out += " /Info " + std::to_string(info) + " 0 R";
    out += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
  }

 private:
  std::vector<std::string> bodies_;
};

std::string ref(int id) { return std::to_string(id) + " 0 R"; }

std::string num(double v) {
  char buf[64];
  // Fixed notation, because a PDF number cannot have an exponent; 12 becomes "12.000".
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// The byte WinAnsi (or, for the accents TeX draws apart, the font of
// `TextRun::tex_encoding`) gives a character; '?' for one it lacks.
unsigned int win_ansi_code(unsigned int cp) {
  switch (cp) {
    case 0x2018: return 0x91;
    case 0x2019: return 0x92;
    case 0x201C: return 0x93;
    case 0x201D: return 0x94;
    // These low codes match the /Differences of `font_tex` in make_pdf() and must change together
    // with it. A run that uses them needs `tex_encoding`, or its font has no such glyph at the
    // code.
    case 0x02D9: return 0x01;  // dot accent
    case 0x0142: return 0x07;  // l with stroke
    case 0x02DB: return 0x08;  // ogonek
    default: return cp > 0xFF ? '?' : cp;
  }
}

// UTF-8 to WinAnsi bytes, escaped for a literal string.
std::string pdf_literal(const std::string& utf8) {
  std::string out = "(";
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    unsigned int cp = c;
    if (c >= 0xC0) {
      const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
      // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 when one, two or
      // three bytes follow. For U+2019 the bytes E2 80 99 give 2, then 0x80, then 0x2019;
      // win_ansi_code() makes that 0x92, which is written as the octal escape \222.
      cp = c & (0x3Fu >> more);
      for (int k = 0; k < more && i + 1 < utf8.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
    } else if (c >= 0x80) {
      // A continuation byte without a lead byte has no character of its own.
      cp = '?';
    }
    cp = win_ansi_code(cp);
    // Unescaped, a parenthesis could end or nest the string and a backslash would start an escape.
    if (cp == '(' || cp == ')' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp < 0x20 || cp >= 0x7F) {
      char buf[8];
      // Three octal digits even for small codes, so that a digit that follows in the text is not
      // read as part of the escape.
      std::snprintf(buf, sizeof buf, "\\%03o", cp);
      out += buf;
    } else {
      out += static_cast<char>(cp);
    }
  }
  return out + ")";
}

// The code points of a UTF-8 text (well-formed input assumed).
std::u32string code_points(const std::string& utf8) {
  std::u32string cps;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = c;
    int extra = 0;
    if (c >= 0xF0) { cp = c & 0x07; extra = 3; }
    else if (c >= 0xE0) { cp = c & 0x0F; extra = 2; }
    else if (c >= 0xC0) { cp = c & 0x1F; extra = 1; }
    ++i;
    // The bound on `i` keeps a sequence cut off by the end of the text from being read past it.
    for (int k = 0; k < extra && i < utf8.size(); ++k, ++i) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    }
    cps.push_back(cp);
  }
  return cps;
}

// A text as UTF-16BE code units in hex, a character beyond U+FFFF as its
// surrogate pair.
std::string utf16_hex(const std::string& utf8) {
  std::string out;
  char buf[8];
  for (char32_t cp : code_points(utf8)) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      // U+1F600 leaves 0xF600 after the subtraction: its upper ten bits, 0x3D, give D83D, and its
      // lower ten, 0x200, give DE00.
      std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(0xD800 + (cp >> 10)));
      out += buf;
      std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(0xDC00 + (cp & 0x3FF)));
      out += buf;
    } else {
      std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(cp));
      out += buf;
    }
  }
  return out;
}

// A text string as UTF-16BE with its byte-order mark, in hex.
std::string pdf_text_string(const std::string& utf8) { return "<FEFF" + utf16_hex(utf8) + ">"; }

// A text as the hexadecimal string of its UCS-2 codes.
std::string ucs2_hex(const std::string& utf8) {
  std::string out = "<";
  char buf[8];
  for (char32_t cp : code_points(utf8)) {
    // The encoding of `font_japanese` reads two bytes as one character, so a surrogate pair would
    // not work here.
    if (cp > 0xFFFF) throw std::runtime_error("UCS-2 holds the first plane only");
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(cp));
    out += buf;
  }
  return out + ">";
}

// The character codes of the glyphs a document draws with its mapped font,
// each drawn as the shape of a Latin letter or digit the font has.
class GlyphCodes {
 public:
  explicit GlyphCodes(const DocSpec& desc) {
    // The pool holds 126 codes: 62 letters and digits, then 0xC0 to 0xFF. They are given out in
    // order of first appearance, so the document's first glyph is drawn as "A" and its 27th as
    // "a". A repeated glyph keeps its code, and the 127th different one throws.
    std::vector<unsigned char> pool;
    for (unsigned char c = 'A'; c <= 'Z'; ++c) pool.push_back(c);
    for (unsigned char c = 'a'; c <= 'z'; ++c) pool.push_back(c);
    for (unsigned char c = '0'; c <= '9'; ++c) pool.push_back(c);
    // An int counter, because an unsigned char would wrap from 0xFF to 0 and the loop would not
    // end.
    for (int c = 0xC0; c <= 0xFF; ++c) pool.push_back(static_cast<unsigned char>(c));
    for (const PageSpec& p : desc.pages) {
      for (const TextRun& t : p.texts) {
        for (const std::string& g : t.glyphs) {
          if (codes_.count(g)) continue;
          if (codes_.size() == pool.size()) throw std::runtime_error("too many different glyphs");
          // The right side is evaluated before codes_[g] inserts the key, so the index is the
          // number of glyphs seen before this one.
          codes_[g] = pool[codes_.size()];
        }
      }
    }
  }
  bool empty() const { return codes_.empty(); }
  // The font's ToUnicode CMap: each code read as its glyph's text.
  std::string cmap() const {
    std::string out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Glyphs def\n/CMapType 2 def\n1 begincodespacerange\n<00> <FF>\n"
        "endcodespacerange\n";
    std::vector<std::pair<unsigned char, std::string>> entries;
    for (const auto& [text, code] : codes_) entries.emplace_back(code, text);
    // A bfchar block may hold at most 100 entries, so 126 glyphs become one block of 100 and one
    // of 26. The entries follow the order of the glyph texts, not of the codes.
    for (std::size_t i = 0; i < entries.size(); i += 100) {
      const std::size_t n = std::min<std::size_t>(100, entries.size() - i);
      out += std::to_string(n) + " beginbfchar\n";
      char code[8];
      for (std::size_t k = i; k < i + n; ++k) {
        std::snprintf(code, sizeof code, "<%02X>", entries[k].first);
        out += std::string(code) + " <" + utf16_hex(entries[k].second) + ">\n";
      }
      out += "endbfchar\n";
    }
    return out + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
  }
  // The string operand that draws `glyphs`.
  std::string literal(const std::vector<std::string>& glyphs) const {
    std::string out = "(";
    char buf[8];
    for (const std::string& g : glyphs) {
      // at() throws for a glyph the constructor has not seen, so the runs drawn must come from the
      // same DocSpec.
      std::snprintf(buf, sizeof buf, "\\%03o", codes_.at(g));
      out += buf;
    }
    return out + ")";
  }

 private:
  std::map<std::string, unsigned char> codes_;
};

std::string image_data(const ImageBox& img) {
  std::string data(static_cast<std::size_t>(img.pixel_width) * img.pixel_height, '\xFF');
  for (int y = 0; y < img.pixel_height; ++y) {
    for (int x = 0; x < img.pixel_width; ++x) {
      // A checkerboard with squares of 8 pixels. Pixel (0, 0) has the sum 0 and takes the shade,
      // (8, 0) has 1 and stays white, (8, 8) has 2 and is shaded again. One byte per pixel, row
      // after row, fits the 8-bit /DeviceGray that make_pdf() declares.
      if ((x / 8 + y / 8) % 2 == 0) {
        data[static_cast<std::size_t>(y) * img.pixel_width + x] = static_cast<char>(img.shade);
      }
    }
  }
  return data;
}

// Maps the printable codes into the private use area: an "A" (0x41) still looks like an A on the
// page but is extracted as U+E041.
const char* kGarbledCMap =
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
    "/CMapName /Junk def\n/CMapType 2 def\n1 begincodespacerange\n<00> <FF>\nendcodespacerange\n"
    "1 beginbfrange\n<20> <7E> <E020>\nendbfrange\nendcmap\n"
    "CMapName currentdict /CMap defineresource pop\nend\nend";

// Maps a, e, i, o and u to U+0001..U+0005 and every other printable code
// to itself.
std::string vowels_garbled_cmap() {
  std::string entries;
  int vowel = 0;
  for (int code = 0x20; code <= 0x7E; ++code) {
    const bool is_vowel = std::string_view("aeiou").find(static_cast<char>(code)) != std::string_view::npos;
    char line[32];
    // The counter rises in code order, which for these vowels is also alphabetical; capital vowels
    // map to themselves. The loop writes 95 lines, 0x20 to 0x7E, and the beginbfchar count below
    // must equal that.
    std::snprintf(line, sizeof line, "<%02X> <%04X>\n", code, is_vowel ? ++vowel : code);
    entries += line;
  }
  return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
         "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
         "/CMapName /Vowels def\n/CMapType 2 def\n1 begincodespacerange\n<00> <FF>\nendcodespacerange\n"
         "95 beginbfchar\n" + entries + "endbfchar\nendcmap\n"
         "CMapName currentdict /CMap defineresource pop\nend\nend";
}

}  // namespace

std::string make_pdf(const DocSpec& desc) {
  Writer w;
  // Reserved first, so the catalog is object 1 and the page tree object 2. Their bodies are set
  // further down, once the pages and the outline have numbers.
  const int catalog = w.reserve();
  const int pages = w.reserve();
  // This font and those up to `font_japanese` are written whether or not a page uses them, and
  // every page lists them in its resources. Their object numbers therefore do not depend on the
  // content.
  const int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const int font_bold =
      w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
  const int cmap = w.add_stream("", kGarbledCMap);
  const int font_junk = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode " +
                              ref(cmap) + " >>");
  const int vowels_cmap = w.add_stream("", vowels_garbled_cmap());
  const int font_vowels = w.add(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode " +
      ref(vowels_cmap) + " >>");
  // Helvetica as dvips gives it in TeX's encodings: the dot accent, the
  // ogonek and the l with stroke are glyphs of their own, at low codes.
  const int font_tex = w.add(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding "
      "/BaseEncoding /WinAnsiEncoding /Differences [1 /dotaccent 7 /lslash /ogonek] >> >>");
  const int font_mono =
      w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");
  // The Japanese font takes three objects: a descriptor, the CID font, and the Type 0 font that
  // names the encoding. No font program is embedded, so a reader has to supply the shapes itself.
  const int cid_descriptor = w.add(
      "<< /Type /FontDescriptor /FontName /Ryumin-Light /Flags 6 /FontBBox [-170 -331 1024 903] "
      "/ItalicAngle 0 /Ascent 723 /Descent -241 /CapHeight 709 /StemV 69 >>");
  const int cid_font = w.add(
      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ryumin-Light /CIDSystemInfo << /Registry "
      "(Adobe) /Ordering (Japan1) /Supplement 2 >> /FontDescriptor " +
      ref(cid_descriptor) + " /DW 1000 >>");
  const int font_japanese = w.add(
      "<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light /Encoding /UniJIS-UCS2-H "
      "/DescendantFonts [" +
      ref(cid_font) + "] >>");
  const GlyphCodes glyph_codes(desc);
  std::string mapped_font;
  // /FG exists when at least one run in the document has glyphs; then every page lists it. Without
  // glyphs `mapped_font` stays empty and adds nothing to the resources.
  if (!glyph_codes.empty()) {
    const int glyph_cmap = w.add_stream("", glyph_codes.cmap());
    mapped_font = " /FG " + ref(w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                      "/Encoding /WinAnsiEncoding /ToUnicode " +
                                      ref(glyph_cmap) + " >>"));
  }

  std::vector<int> page_ids;
  for (const PageSpec& p : desc.pages) {
    std::string content;
    std::string xobjects;
    // Images go into the content first, then the paths, then the text, so text is painted over an
    // image on the same spot.
    for (std::size_t i = 0; i < p.images.size(); ++i) {
      const ImageBox& img = p.images[i];
      const int id = w.add_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(img.pixel_width) +
                                      " /Height " + std::to_string(img.pixel_height) +
                                      " /ColorSpace /DeviceGray /BitsPerComponent 8",
                                  image_data(img));
      const std::string name = "/Im" + std::to_string(i);
      xobjects += name + " " + ref(id) + " ";
      // An image fills the unit square. The matrix scales it to its width and height and moves it
      // into place, and q and Q keep that matrix from affecting what follows.
      content += "q " + num(img.width) + " 0 0 " + num(img.height) + " " + num(img.x) + " " + num(img.y) +
                 " cm " + name + " Do Q\n";
    }
    // Short diagonal strokes, 40 to a row and 12 points apart: path 45 starts at (110, 112).
    for (int i = 0; i < p.vector_paths; ++i) {
      const double x = 50 + (i % 40) * 12;
      const double y = 100 + (i / 40) * 12;
      content += num(x) + " " + num(y) + " m " + num(x + 8) + " " + num(y + 8) + " l S\n";
    }
    for (const TextRun& t : p.texts) {
      // The first match decides the font, so a run that is both `garbled` and `bold` is drawn with
      // /FJ. The string chosen below has to follow the same order: /FG takes glyph codes, /FK
      // takes UCS-2, and the others take single bytes.
      const char* f = !t.glyphs.empty() ? "/FG"
                      : t.japanese      ? "/FK"
                      : t.garbled       ? "/FJ"
                      : t.vowels_garbled ? "/FV"
                      : t.mono          ? "/FC"
                      : t.tex_encoding  ? "/FT"
                      : t.bold          ? "/FB"
                                        : "/F1";
      std::string shown = !t.glyphs.empty() ? glyph_codes.literal(t.glyphs)
                          : t.japanese      ? ucs2_hex(t.text)
                                            : pdf_literal(t.text);
      std::string op = " Tj";
      // `pieces` replaces the run's text and glyphs, and is encoded by pdf_literal() whatever font
      // was chosen. The numbers in a TJ array are thousandths of the font size and are subtracted
      // from the position, so -333 moves the next piece right by a third of an em.
      if (!t.pieces.empty()) {
        shown = "[";
        for (const auto& [piece, adjust] : t.pieces)
          shown += pdf_literal(piece) + " " + num(adjust) + " ";
        shown += "]";
        op = " TJ";
      }
      // Both forms draw the text at the same size and place. In the first the font size is 1 and
      // the text matrix scales it, so a reader that looks at Tf alone sees size 1.
      const std::string place =
          t.size_in_matrix ? "1 Tf " + std::to_string(t.render_mode) + " Tr " + num(t.size) +
                                 " 0 0 " + num(t.size) + " " + num(t.x) + " " + num(t.y) + " Tm "
                           : num(t.size) + " Tf " + std::to_string(t.render_mode) + " Tr " +
                                 num(t.x) + " " + num(t.y) + " Td ";
      content += "BT " + std::string(f) + " " + place + shown + op + " ET\n";
    }
    const int contents = w.add_stream("", content);
    std::string page = "<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 " + num(p.width) +
                       " " + num(p.height) + "] /Contents " + ref(contents) +
                       " /Resources << /Font << /F1 " + ref(font) + " /FB " + ref(font_bold) +
                       " /FJ " + ref(font_junk) + " /FV " + ref(font_vowels) + " /FC " + ref(font_mono) + " /FT " + ref(font_tex) + " /FK " +
                       ref(font_japanese) + mapped_font + " >>";
    if (!xobjects.empty()) page += " /XObject << " + xobjects + ">>";
    page += " >>";
    if (p.rotate != 0) page += " /Rotate " + std::to_string(p.rotate);
    page += " >>";
    page_ids.push_back(w.add(page));
  }
  std::string kids;
  for (int id : page_ids) kids += ref(id) + " ";
  w.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(page_ids.size()) + " >>");

  std::string catalog_body = "<< /Type /Catalog /Pages " + ref(pages);
  if (!desc.outline.empty()) {
    const int root = w.reserve();
    int first_top = 0;
    int first_child_of_first_top = 0;
    // Writes the items of one level under `parent`; returns (first, last, count).
    std::function<std::tuple<int, int, int>(const std::vector<OutlineItem>&, int)> level =
        [&](const std::vector<OutlineItem>& items, int parent) -> std::tuple<int, int, int> {
      std::vector<int> ids;
      // The whole level gets its numbers before any body is written, because an item names its
      // next sibling in /Next.
      for (std::size_t i = 0; i < items.size(); ++i) ids.push_back(w.reserve());
      int total = 0;
      for (std::size_t i = 0; i < items.size(); ++i) {
        const OutlineItem& it = items[i];
        std::string target;
        // Pages count from 1 here. A page outside the document is written as a bare index instead
        // of a reference: in a document of three pages, page 9 becomes "[8 /Fit]", which leads
        // nowhere.
        if (it.page >= 1 && it.page <= static_cast<int>(page_ids.size())) {
          target = "[" + ref(page_ids[static_cast<std::size_t>(it.page - 1)]) + " /Fit]";
        } else {
          target = "[" + std::to_string(it.page - 1) + " /Fit]";
        }
        std::string body = "<< /Title " + pdf_text_string(it.title) + " /Parent " + ref(parent);
        body += it.as_goto_action ? " /A << /S /GoTo /D " + target + " >>" : " /Dest " + target;
        if (i > 0) body += " /Prev " + ref(ids[i - 1]);
        if (i + 1 < items.size()) body += " /Next " + ref(ids[i + 1]);
        if (!it.children.empty()) {
          auto [f, l, c] = level(it.children, ids[i]);
          if (parent == root && i == 0) first_child_of_first_top = f;
          body += " /First " + ref(f) + " /Last " + ref(l) + " /Count " + std::to_string(c);
          // /Count covers the descendants of all levels. An item with two children, one of which
          // has three of its own, gets 5.
          total += c;
        }
        w.set(ids[i], body + " >>");
        ++total;
      }
      if (parent == root) first_top = ids.front();
      // front() and back() need at least one item; both places that call `level` check for that
      // first.
      return {ids.front(), ids.back(), total};
    };
    auto [f, l, c] = level(desc.outline, root);
    w.set(root, "<< /Type /Outlines /First " + ref(f) + " /Last " + ref(l) + " /Count " + std::to_string(c) + " >>");
    if (desc.outline_cycle && first_child_of_first_top > 0) {
      // The first child of the first bookmark gets that bookmark as its child.
      const OutlineItem& child = desc.outline.front().children.front();
      // Replaces the body that `level` wrote for this child. Its /First and /Last now name its own
      // parent, so a walk that does not remember the items it has visited goes round without end.
      // The /Dest needs a document with at least one page.
      std::string body = "<< /Title " + pdf_text_string(child.title) + " /Parent " + ref(first_top) +
                         " /Dest [" + ref(page_ids.front()) + " /Fit] /First " + ref(first_top) + " /Last " +
                         ref(first_top) + " /Count 1 >>";
      w.set(first_child_of_first_top, body);
    }
    catalog_body += " /Outlines " + ref(root);
  }
  w.set(catalog, catalog_body + " >>");

  int info = 0;
  if (!desc.info.empty()) {
    std::string body = "<<";
    // Keys are written as PDF names just as they are, so they must hold no spaces or delimiters;
    // the values may hold any Unicode text.
    for (const auto& [k, v] : desc.info) body += " /" + k + " " + pdf_text_string(v);
    info = w.add(body + " >>");
  }
  return w.finish(catalog, info);
}

std::filesystem::path write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return path;
}

std::filesystem::path write_pdf(const std::filesystem::path& path, const DocSpec& desc) {
  return write_bytes(path, make_pdf(desc));
}

PageSpec text_page(const std::vector<std::string>& lines, double size) {
  PageSpec p;
  double y = 720;
  for (const std::string& l : lines) {
    // Baselines lie 4/3 of the size apart: 720, 704, 688 at 12 points. Nothing stops at the bottom
    // edge, and at that size the 46th line sits at 0.
    p.texts.push_back(TextRun{72, y, size, l});
    y -= size * 4 / 3;
  }
  return p;
}

PageSpec accents_apart_page() {
  // Helvetica's advances, in thousandths of the font size: the dieresis and
  // the cedilla are 333 wide, their ink about the middle of it; the acute's
  // ink lies 122..337. "o" is 556 wide, "c" and "s" 500, "cafe" 1890.
  PageSpec p;
  TextRun schoepf{72, 720, 12};
  // The dieresis is centred over the "o": (556 - 333) / 2 = 111.5 to the right. After its own
  // advance of 333 the pen goes back 444.5, and 111.5 + 333 - 444.5 = 0, so the "o" starts right
  // where "Sch" ended.
  schoepf.pieces = {{"Rainer Sch", -111.5}, {"\u00a8", 444.5}, {"opf", 0}};
  TextRun garcon{72, 706, 12};
  // The cedilla follows its letter. From the end of the "c" the pen goes back 416.5, which is 83.5
  // past the letter's start; the advance of 333 and 83.5 more bring it to the end of the "c"
  // again.
  garcon.pieces = {{"garc", 416.5}, {"\u00b8", -83.5}, {"on", 0}};
  TextRun jesli{72, 692, 12};
  // Here the ink is centred, not the advance: the acute's middle is 229.5 and that of the "s" 250,
  // hence 20.5 to the right, and 20.5 + 333 - 353.5 = 0.
  jesli.pieces = {{"je", -20.5}, {"\u00b4", 353.5}, {"sli", 0}};
  p.texts.push_back(schoepf);
  p.texts.push_back(garcon);
  p.texts.push_back(jesli);
  // The combining acute is drawn in the shape of a capital letter, 0.67 em
  // wide: centred over the "e", it reaches above the line.
  p.texts.push_back(TextRun{72, 678, 12, "cafe"});
  // "caf" is 1890 - 556 = 1334 wide, which is where the "e" starts. The capital is wider than the
  // "e", so it begins 0.6 points further left.
  TextRun mark{72 + 1.334 * 12 - 0.6, 678, 12};
  mark.glyphs = {"\u0301"};
  p.texts.push_back(mark);
  p.texts.push_back(TextRun{72, 664, 12, "alone \u00a8 and o\u00a8 beside"});
  // "pro" is 1445 wide. PDFium orders the objects of a line by where they
  // start: the acute, starting right of the "s", comes after "sba".
  const double s_at = 72 + 1.445 * 12;
  p.texts.push_back(TextRun{72, 650, 12, "pro"});
  p.texts.push_back(TextRun{s_at + 0.24, 650, 12, "\u00b4"});
  p.texts.push_back(TextRun{s_at, 650, 12, "sba"});
  // The line's text, then its accents, a little lower, as runs of their
  // own: "Fur " is 1778 wide, its "u" starts at 611; "ausl" is 1834.
  p.texts.push_back(TextRun{72, 636, 12, "Fur auslandische"});
  p.texts.push_back(TextRun{72 + (0.611 + 0.278) * 12 - 2.0, 635.56, 12, "\u00a8"});
  p.texts.push_back(TextRun{72 + (1.778 + 1.834 + 0.278) * 12 - 2.0, 635.56, 12, "\u00a8"});
  // A word in two runs, each "u" with its accent a run of its own right
  // after the run that holds it: "uberpr" is 2890 wide.
  const double rest_at = 72 + 2.89 * 12;
  p.texts.push_back(TextRun{72, 622, 12, "uberpr"});
  p.texts.push_back(TextRun{72 + 1.338, 622, 12, "\u00a8"});
  p.texts.push_back(TextRun{rest_at, 622, 12, "ufen"});
  p.texts.push_back(TextRun{rest_at + 1.338, 622, 12, "\u00a8"});
  return p;
}

PageSpec polish_tex_page() {
  // Positions and adjustments as dvips wrote the template's lines, at 9.963
  // pt: each accent drawn apart is moved 0.149 pt up and 0.837 pt back.
  PageSpec p;
  constexpr double size = 9.963;
  const double x = 194.388, y = 652.153;
  TextRun usun{x, y, size};
  usun.tex_encoding = true;
  // The ogonek is drawn before its letter: 306 to the right, 333 for its advance, 639 back. The
  // sum is 0, so the "a" starts where "(Usun" ended and lies over the accent.
  usun.pieces = {{"(Usun", -306}, {"\u02DB", 639}, {"a", 0}};
  TextRun acute_c{x + 32.946, y + 0.149, size, "\u00B4"};
  TextRun rest{x + 32.946 - 0.837, y, size};
  rest.tex_encoding = true;
  rest.pieces = {{"c", -444}, {"nag\u0142\u00F3wek,", -485}, {"je", 0}};
  // The same x as the start of `rest`; the next accent is placed by its distance from there.
  const double je_at = x + 32.946 - 0.837;
  TextRun acute_s{je_at + 67.576, y + 0.149, size, "\u00B4"};
  TextRun sli{je_at + 67.576 - 0.837, y, size};
  sli.pieces = {{"sli", -444}, {"nie", -443}, {"dotyczy", 0}};
  for (TextRun* r : {&usun, &acute_c, &rest, &acute_s, &sli}) p.texts.push_back(*r);

  TextRun zal{113.18 - 20.0, 600, 11.955};
  zal.tex_encoding = true;
  zal.pieces = {{"Za\u0142", -306}, {"\u02DB", 639}, {"aczniki", 0}};
  p.texts.push_back(zal);

  const double wy = 560;
  TextRun wyra{28.346, wy, size};
  wyra.pieces = {{"W", 20}, {"yr", 10}, {"a", 0}};
  TextRun dot{28.346 + 23.781, wy + 0.119, size, "\u02D9"};
  dot.tex_encoding = true;
  TextRun zam{28.346 + 23.781 - 0.837, wy, size};
  zam.tex_encoding = true;
  // Values near -305 are gaps between words, written without a space character. The ogonek before
  // the "e" again cancels out: 112 + 333 - 445 = 0.
  zam.pieces = {{"zam", -305},
                {"zgod", -112},
                {"\u02DB", 445},
                {"e", -305},
                {"na przetwarzanie moich danych osobowych zawartych w niniejszej aplikacji dla "
                 "potrzeb procesu",
                 0}};
  for (TextRun* r : {&wyra, &dot, &zam}) p.texts.push_back(*r);
  return p;
}

PageSpec lone_accents_page(int count) {
  PageSpec p = accents_apart_page();
  double y = 600;
  // Adds lines of up to 100 accents, acute and dieresis in turn, below the accents_apart_page()
  // text. The cap of 23000 means 230 lines, the last at 600 - 229 * 2.5 = 27.5, still on the page.
  // A count of 0 or less adds none.
  for (int left = std::min(count, 23000); left > 0; left -= 100, y -= 2.5) {
    std::string line;
    for (int k = 0; k < std::min(left, 100); ++k) line += k % 2 ? "\u00A8" : "\u00B4";
    p.texts.push_back(TextRun{40, y, 2.4, line});
  }
  return p;
}

const std::vector<std::string> kDistilledProse = {
    "Die erweiterte description-Umgebung bietet eine Erweiterung der",
    "Standardumgebung, die mit der Option stets verwendet werden kann.",
    "Unix est un joli syst\u00E8me d\u2019exploitation, dit le manuel du",
    "standard verbatim package, und die Beschreibung folgt auf den",
    "folgenden Seiten mit vielen Beispielen und einer Diskussion.",
};

PageSpec distilled_prose_page() {
  PageSpec p;
  double y = 700;
  for (const std::string& line : kDistilledProse) {
    // Distiller's TJ spaces letters apart by a few thousandths of an em
    // and words by a third of one; a run is cut at every space.
    TextRun r{72, y, 9.963};
    r.size_in_matrix = true;
    std::string word;
    // Runs one step past the end, so that the last word is stored too; it gets a gap of 0 instead
    // of -333. No space character reaches the page, and a reader has to infer the words from the
    // gaps.
    for (std::size_t i = 0; i <= line.size(); ++i) {
      if (i < line.size() && line[i] != ' ') {
        word += line[i];
        continue;
      }
      if (word.size() > 3) {
        // A word of more than three bytes is cut in two with a small gap: "Unix" becomes "Un" and
        // "ix", while "die" stays whole. The cut moves back over continuation bytes, so that it
        // never splits a UTF-8 character.
        std::size_t cut = word.size() / 2;
        while (cut > 0 && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80) --cut;
        r.pieces.emplace_back(word.substr(0, cut), -20.0);
        word = word.substr(cut);
      }
      r.pieces.emplace_back(word, i < line.size() ? -333.0 : 0.0);
      word.clear();
    }
    p.texts.push_back(r);
    y -= 12;
  }
  return p;
}

PageSpec image_page(int pixel_width, int pixel_height) {
  PageSpec p;
  // The image covers the page from corner to corner, like a scan; the pixel counts set its
  // resolution, not its size on the page.
  p.images.push_back(ImageBox{0, 0, p.width, p.height, pixel_width, pixel_height});
  return p;
}

PageSpec invisible_text_page(const std::vector<std::string>& lines) {
  PageSpec p = image_page();
  PageSpec t = text_page(lines);
  for (TextRun& r : t.texts) {
    // Mode 3 neither fills nor strokes, so the text can be extracted but not seen, as in a scan
    // with a text layer.
    r.render_mode = 3;
    p.texts.push_back(r);
  }
  return p;
}

PageSpec garbled_text_page(const std::vector<std::string>& lines) {
  PageSpec p = text_page(lines);
  for (TextRun& r : p.texts) r.garbled = true;
  return p;
}

PageSpec vowels_garbled_text_page(const std::vector<std::string>& lines) {
  PageSpec p = text_page(lines);
  for (TextRun& r : p.texts) r.vowels_garbled = true;
  return p;
}

std::vector<std::string> glyphs_of(const std::string& utf8) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the length of the character. A combining mark becomes an entry of its
    // own, apart from its base letter.
    const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    out.push_back(utf8.substr(i, len));
    i += len;
  }
  return out;
}

std::vector<std::string> numbered_words(int n, int per_line) {
  std::vector<std::string> lines;
  std::string line;
  for (int i = 1; i <= n; ++i) {
    if (!line.empty()) line += ' ';
    line += "word" + std::to_string(i);
    // Five words at two per line give "word1 word2", "word3 word4" and "word5"; the rest is added
    // after the loop. `per_line` must not be 0.
    if (i % per_line == 0) {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::filesystem::path write_encrypted_pdf(const std::filesystem::path& source,
                                          const std::filesystem::path& target,
                                          const std::string& user_password,
                                          const std::string& owner_password) {
  pid_t pid = fork();
  if (pid == 0) {
    // qpdf is looked up on the PATH and must be installed. It expects the user password before the
    // owner password, then the key length; "--" ends the encryption options.
    execlp("qpdf", "qpdf", "--encrypt", user_password.c_str(), owner_password.c_str(), "256", "--",
           source.c_str(), target.c_str(), static_cast<char*>(nullptr));
    // Reached when qpdf could not be started. _exit() ends the child without running the exit
    // handlers and buffer flushes inherited from the test process.
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("qpdf --encrypt failed for " + source.string());
  }
  return target;
}

std::filesystem::path write_truncated_pdf(const std::filesystem::path& source,
                                          const std::filesystem::path& target, std::size_t keep) {
  std::ifstream in(source, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A `keep` at or beyond the file's size copies the file whole.
  if (keep < bytes.size()) bytes.resize(keep);
  return write_bytes(target, bytes);
}

std::filesystem::path write_not_a_pdf(const std::filesystem::path& target) {
  return write_bytes(target, "This is a plain text file, not a PDF.\nIt only has a .pdf name.\n");
}

namespace {

// Raw deflate of `in`, ended with `flush`.
std::string deflate_part(z_stream& z, const std::string& in, int flush) {
  std::string out;
  char buf[1 << 16];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  // A full output buffer means deflate() may have more to give, so it is called again with the
  // same flush mode until some room is left over.
  do {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    deflate(&z, flush);
    out.append(buf, sizeof buf - z.avail_out);
  } while (z.avail_out == 0);
  return out;
}

// The zlib stream of `mib` MiB of spaces followed by `tail`. A full flush
// after each MiB resets the compressor, so every MiB after the first
// compresses to the same bytes: the block is compressed twice and repeated,
// and the checksum is combined arithmetically.
std::string deflate_spaces(std::uint64_t mib, const std::string& tail) {
  const std::string block(1 << 20, ' ');
  z_stream z{};
  // The negative window size asks for raw deflate, without zlib's header and checksum. Both are
  // added by hand below, since the compressor never sees the repeated blocks and could not compute
  // the checksum.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  const std::string first = deflate_part(z, block, Z_FULL_FLUSH);
  const std::string again = deflate_part(z, block, Z_FULL_FLUSH);
  std::string out = "\x78\xDA";
  // With 0 MiB both blocks are left out. The tail still decodes, because after a full flush it
  // does not refer back to earlier data.
  out += mib > 0 ? first : std::string();
  uLong adler = adler32(0L, Z_NULL, 0);
  const uLong block_adler =
      adler32(adler, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(block.size()));
  for (std::uint64_t i = 0; i < mib; ++i) {
    if (i > 0) out += again;
    // Extends the checksum by one block from the block's own checksum and length, without going
    // over its bytes again.
    adler = adler32_combine(adler, block_adler, static_cast<z_off_t>(block.size()));
  }
  out += deflate_part(z, tail, Z_FINISH);
  deflateEnd(&z);
  adler = adler32_combine(
      adler,
      adler32(0L, reinterpret_cast<const Bytef*>(tail.data()), static_cast<uInt>(tail.size())),
      static_cast<z_off_t>(tail.size()));
  // zlib stores the checksum with the highest byte first.
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((adler >> shift) & 0xFF);
  return out;
}

}  // namespace

std::filesystem::path write_inflation_bomb_pdf(const std::filesystem::path& target,
                                               std::uint64_t expanded_mib) {
  Writer w;
  const int catalog = w.reserve();
  const int pages = w.reserve();
  const int font =
      w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  // The visible text comes after all the spaces, so a reader has to expand the whole stream to
  // reach it, while the file itself holds only the compressed form.
  const int contents = w.add_stream(
      "/Filter /FlateDecode",
      deflate_spaces(expanded_mib, "\nBT /F1 12 Tf 72 720 Td (after the spaces) Tj ET\n"));
  const int page =
      w.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612 792] /Contents " +
            ref(contents) + " /Resources << /Font << /F1 " + ref(font) + " >> >> >>");
  w.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
  w.set(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " >>");
  return write_bytes(target, w.finish(catalog, 0));
}

std::string make_repeated_pages_pdf(const std::vector<std::string>& texts, std::size_t repeats) {
  std::vector<std::size_t> order;
  order.reserve(texts.size() * repeats);
  // Two texts repeated three times give the order 0, 1, 0, 1, 0, 1. The page objects are shared,
  // so the file grows by one reference per repeat and not by a page.
  for (std::size_t r = 0; r < repeats; ++r) {
    for (std::size_t k = 0; k < texts.size(); ++k) order.push_back(k);
  }
  return make_listed_pages_pdf(texts, order);
}

std::string make_listed_pages_pdf(const std::vector<std::string>& texts,
                                  const std::vector<std::size_t>& order) {
  std::string out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  std::vector<std::size_t> offsets;
  // The offset is stored first, so the count of offsets is also the number of the object being
  // written. The calls must therefore keep their order: 1 is the catalog, 2 the page tree, 3 the
  // font.
  const auto object = [&](const std::string& body) {
    offsets.push_back(out.size());
    out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  kids.reserve(order.size() * 8);
  // Text `k` has its page in object 4 + 2k and its content in 5 + 2k, so text 3 uses 10 and 11.
  // The same page may be listed many times; an index beyond `texts` would name an object that is
  // not a page of this file.
  for (std::size_t k : order) kids += std::to_string(4 + 2 * k) + " 0 R ";
  object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(order.size()) + " >>");
  object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (std::size_t k = 0; k < texts.size(); ++k) {
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
           ">> >> /Contents " +
           std::to_string(5 + 2 * k) + " 0 R >>");
    // The text goes into the string as it is, so parentheses and backslashes must arrive escaped.
    // An empty text gives a page with an empty content stream.
    const std::string content =
        texts[k].empty() ? std::string() : "BT /F1 12 Tf 72 720 Td (" + texts[k] + ") Tj ET";
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
           "\nendstream");
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t at : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace marl_testing
