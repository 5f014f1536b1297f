// Builds small PDFs in memory with qpdf and writes them to a path. Each public writer starts from
// an empty QPDF, makes the resources and page content, adds its pages and ends in save, which
// fixes the output settings. The two writers that take pixels check the buffer's size before a
// document is begun. The helpers let qpdf's exceptions through, and guarded turns them into a
// PdfWriteError at the edge. The define comes before the includes because qpdf's headers read it.
#define POINTERHOLDER_TRANSITION 4
#include "cli/synthetic_pdf.h"

#include <fmt/format.h>

#include <exception>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace marlpdf::cli {
namespace {

// A PDF literal string: backslash, parentheses escaped.
std::string literal(const std::string& text) {
  std::string out = "(";
  for (char c : text) {
    // The backslash goes in ahead of the character, so a(b) becomes (a\(b\)). An unescaped ")"
    // could end the string early and leave the rest of the text to be read as operators.
    if (c == '\\' || c == '(' || c == ')') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back(')');
  return out;
}

// Declared ahead of its definition because save_one_page calls it first.
void save(QPDF& pdf, const std::filesystem::path& path);

// Adds one US Letter page with `content` and `resources` and saves the file.
std::expected<void, PdfWriteError> save_one_page(QPDF& pdf, const std::filesystem::path& path,
                                                 QPDFObjectHandle resources,
                                                 const std::string& content) {
  // A stream is an indirect object owned by `pdf`, so /Contents holds a reference to it, not the
  // bytes themselves.
  auto stream = QPDFObjectHandle::newStream(&pdf, content);
  auto page = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
  page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
  // In points, 72 to the inch: 612 / 72 = 8.5 and 792 / 72 = 11 inches.
  page.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 612 792]"));
  page.replaceKey("/Contents", stream);
  page.replaceKey("/Resources", resources);
  // `false` appends the page at the end instead of putting it first.
  QPDFPageDocumentHelper(pdf).addPage(page, false);
  save(pdf, path);
  return {};
}

// Every setting must be made before write(). Streams stay uncompressed so that their raw bytes can
// be compared directly. Object streams are off because they need PDF 1.5, which would lift the
// file above 1.4. The static ID keeps /ID from differing between two runs with the same input.
void save(QPDF& pdf, const std::filesystem::path& path) {
  QPDFWriter writer(pdf, path.c_str());
  writer.setCompressStreams(false);
  writer.setStreamDataMode(qpdf_s_uncompress);
  writer.setObjectStreamMode(qpdf_o_disable);
  writer.setMinimumPDFVersion("1.4");
  writer.setStaticID(true);
  writer.write();
}

// Copies the pixels into a stream with no /Filter, so the data must be exactly width * height * 3
// bytes, rows unpadded. Callers run check_image_size first; nothing here compares the dictionary
// with the data.
QPDFObjectHandle image_stream(QPDF& pdf, std::uint32_t width, std::uint32_t height,
                              const std::vector<std::uint8_t>& rgb) {
  auto image = QPDFObjectHandle::newStream(&pdf, std::string(rgb.begin(), rgb.end()));
  auto dict = image.getDict();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
  dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
  dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
  dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
  dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
  return image;
}

std::expected<void, PdfWriteError> check_image_size(std::uint32_t width, std::uint32_t height,
                                                    const std::vector<std::uint8_t>& rgb) {
  // Widening `width` first keeps the product out of 32-bit arithmetic: 40000 x 40000 x 3 is
  // 4,800,000,000, more than 32 bits hold. A zero width or height accepts only an empty buffer.
  if (rgb.size() != std::size_t{width} * height * 3)
    return std::unexpected(
        PdfWriteError{fmt::format("image of {}x{} pixels needs {} bytes, got {}", width, height,
                                  std::size_t{width} * height * 3, rgb.size())});
  return {};
}

// `base_font` needs its leading slash. The Helvetica faces passed here are among the standard PDF
// fonts, so no font file is embedded. The page contents select the font as /F1, so the key and
// those strings must change together.
QPDFObjectHandle font_resources(QPDF& pdf, const char* base_font) {
  auto font = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
  font.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
  font.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
  font.replaceKey("/BaseFont", QPDFObjectHandle::newName(base_font));
  auto fonts = QPDFObjectHandle::newDictionary();
  fonts.replaceKey("/F1", font);
  auto resources = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
  resources.replaceKey("/Font", fonts);
  return resources;
}

// Passes on the result of `f`, or turns a std::exception into an error that names the path. The
// QPDF lives inside `f`, so it is already destroyed when the message is built.
template <typename F>
std::expected<void, PdfWriteError> guarded(const std::filesystem::path& path, F&& f) {
  try {
    return f();
  } catch (const std::exception& e) {
    return std::unexpected(
        PdfWriteError{fmt::format("cannot write {}: {}", path.string(), e.what())});
  }
}

}  // namespace

std::expected<void, PdfWriteError> write_bench_source_pdf(const std::filesystem::path& path) {
  return guarded(path, [&]() -> std::expected<void, PdfWriteError> {
    QPDF pdf;
    pdf.emptyPDF();
    auto resources = font_resources(pdf, "/Helvetica-Bold");
    const auto& lines = bench_sample_lines();
    std::string content = "BT\n/F1 14 Tf\n50 700 Td\n" + literal(lines[0]) + " Tj\n";
    // Td moves relative to the start of the previous line, so the offsets add up: the sixth line
    // starts at (50 + 5 * 50, 700 - 5 * 35) = (300, 525).
    for (std::size_t i = 1; i < lines.size(); ++i)
      content += "50 -35 Td\n" + literal(lines[i]) + " Tj\n";
    content += "ET\n";
    return save_one_page(pdf, path, resources, content);
  });
}

std::expected<void, PdfWriteError> write_scanned_pdf(const std::filesystem::path& path,
                                                     std::uint32_t width, std::uint32_t height,
                                                     const std::vector<std::uint8_t>& rgb) {
  // Checked before any document exists, so a wrong size creates no file.
  if (auto ok = check_image_size(width, height, rgb); !ok) return ok;
  return guarded(path, [&]() -> std::expected<void, PdfWriteError> {
    QPDF pdf;
    pdf.emptyPDF();
    auto image = image_stream(pdf, width, height, rgb);
    auto xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im1", image);
    auto resources = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    resources.replaceKey("/XObject", xobjects);
    // An image is drawn into the unit square; the matrix stretches that to 612 x 792, whatever the
    // image's own proportions. q and Q keep the scaling from outlasting the image.
    return save_one_page(pdf, path, resources, "q\n612 0 0 792 0 0 cm\n/Im1 Do\nQ\n");
  });
}

std::expected<void, PdfWriteError> write_selfcheck_scan_source(const std::filesystem::path& path) {
  return guarded(path, [&]() -> std::expected<void, PdfWriteError> {
    QPDF pdf;
    pdf.emptyPDF();
    auto resources = font_resources(pdf, "/Helvetica-Bold");
    return save_one_page(pdf, path, resources,
                         "BT\n/F1 24 Tf\n60 500 Td\n(Scanned thermal calibration 2026) Tj\nET\n");
  });
}

std::expected<void, PdfWriteError> write_selfcheck_sample(const std::filesystem::path& path,
                                                          std::uint32_t width, std::uint32_t height,
                                                          const std::vector<std::uint8_t>& rgb) {
  if (auto ok = check_image_size(width, height, rgb); !ok) return ok;
  return guarded(path, [&]() -> std::expected<void, PdfWriteError> {
    QPDF pdf;
    pdf.emptyPDF();
    auto resources = font_resources(pdf, "/Helvetica");
    auto xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im1", image_stream(pdf, width, height, rgb));
    // Both pages share this one resources object, so page 1 can use /F1 and page 2 /Im1.
    resources.replaceKey("/XObject", xobjects);
    // Array order is page order. Each BT resets the text position, so "80 660" is measured from
    // the page origin and not from the line at 700.
    const std::string contents[] = {
        "BT\n/F1 18 Tf\n80 700 Td\n(MarlPdf native photonic sensor) Tj\nET\n"
        "BT\n/F1 12 Tf\n80 660 Td\n(Supply voltage 2.7 V to 5.5 V) Tj\nET\n",
        "q\n612 0 0 792 0 0 cm\n/Im1 Do\nQ\n",
    };
    QPDFPageDocumentHelper pages(pdf);
    // Keeps the page handles past the loop, because the outline entry needs a reference to the
    // first page.
    std::vector<QPDFObjectHandle> page_objects;
    for (const auto& content : contents) {
      auto page = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
      page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
      page.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 612 792]"));
      page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
      page.replaceKey("/Resources", resources);
      pages.addPage(page, false);
      page_objects.push_back(page);
    }
    // Entry and outline root refer to each other, through /Parent and through /First and /Last.
    // Both are therefore made as indirect objects before either is filled in.
    auto item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    auto outlines = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    item.replaceKey("/Title", QPDFObjectHandle::newString("Electrical characteristics"));
    item.replaceKey("/Parent", outlines);
    auto dest = QPDFObjectHandle::newArray();
    dest.appendItem(page_objects.front());
    dest.appendItem(QPDFObjectHandle::newName("/Fit"));
    item.replaceKey("/Dest", dest);
    outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    outlines.replaceKey("/First", item);
    // With a single entry, first and last are the same object; a second entry would also need
    // /Prev and /Next links.
    outlines.replaceKey("/Last", item);
    outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(1));
    pdf.getRoot().replaceKey("/Outlines", outlines);
    auto info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    info.replaceKey("/Author", QPDFObjectHandle::newString("Marl Selfcheck"));
    info.replaceKey("/CreationDate", QPDFObjectHandle::newString("D:20200115103000Z"));
    // The document information hangs off the trailer, while the outlines hang off the catalog.
    pdf.getTrailer().replaceKey("/Info", info);
    save(pdf, path);
    return {};
  });
}

}  // namespace marlpdf::cli
