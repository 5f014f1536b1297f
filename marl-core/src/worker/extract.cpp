#include "worker/extract.h"

#include <fmt/format.h>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <expected>
#include <memory>

#include "embed/file_digest.h"
#include "pdf_pages/page_objects.h"
#include "platform/regular_file.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "worker/accented_letters.h"
#include "worker/pdf_analysis.h"
#include "worker/pdf_info.h"
#include "worker/pdf_outline.h"

namespace marl_core::worker {
namespace {

constexpr std::size_t kSparseLimit = 21;

bool has_label(std::span<const std::string> labels, std::string_view label) {
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

// PDFium's whole text of one page, normalised; nothing when the page or its
// text layer does not load.
std::optional<std::string> pdfium_page_text(const PdfDocument& doc, std::uint32_t page_num) {
  if (page_num == 0) return std::nullopt;
  auto page = PdfPage::load(doc, static_cast<int>(page_num) - 1);
  if (!page) return std::nullopt;
  auto text = PdfTextPage::load(*page);
  if (!text) return std::nullopt;
  return normalize_nfkc(composed_page_text(*text));
}

// Without PDFium there is no way to read the file, but an encryption
// dictionary in the trailer can still be seen in the raw bytes. The file is
// scanned in blocks, so its size costs no memory.
bool file_looks_encrypted(const platform::RegularFile& file) {
  static constexpr std::string_view kKey = "/Encrypt";
  static constexpr std::size_t kBlock = 1 << 20;
  static constexpr std::size_t kOverlap = 64;  // the key and the white space after it
  std::string buffer;
  std::uint64_t offset = 0;
  while (offset < file.size) {
    const std::size_t keep = std::min(buffer.size(), kOverlap);
    buffer.erase(0, buffer.size() - keep);
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, file.size - offset));
    buffer.resize(keep + want);
    if (!platform::read_exact_at(file.fd.get(), offset, buffer.data() + keep, want)) return false;
    offset += want;
    std::size_t at = 0;
    while ((at = buffer.find(kKey, at)) != std::string::npos) {
      at += kKey.size();
      std::size_t i = at;
      while (i < buffer.size() &&
             (buffer[i] == ' ' || buffer[i] == '\r' || buffer[i] == '\n' || buffer[i] == '\t'))
        ++i;
      if (i < buffer.size() && ((buffer[i] >= '0' && buffer[i] <= '9') || buffer[i] == '<'))
        return true;
    }
  }
  return false;
}

// The SHA-256 of the file's first `size` bytes (its length when opened, as
// PDFium sees it), read in blocks; why not, when a read fails or the file
// ends early.
std::expected<std::string, std::string> file_content_sha256(const platform::RegularFile& file) {
  static constexpr std::size_t kBlock = 1 << 20;
  std::vector<std::byte> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, file.size)));
  auto digest = embed::StreamDigest::sha256();
  for (std::uint64_t offset = 0; offset < file.size;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, file.size - offset));
    if (!platform::read_exact_at(file.fd.get(), offset, buffer.data(), want)) {
      const int err = errno;
      return std::unexpected(err != 0 ? std::string(std::strerror(err))
                                      : std::string("the file became shorter while it was read"));
    }
    digest.update(std::span(buffer.data(), want));
    offset += want;
  }
  return digest.finish_hex();
}

}  // namespace

std::string normalize_nfkc(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return std::string(text);  // ASCII is its own NFKC
  // Well-formed text is normalised as it stands, without a copy in UTF-16
  // and back; most of it is in NFKC already.
  if (text::is_valid_utf8(text)) {
    const icu::StringPiece piece(text.data(), static_cast<int32_t>(text.size()));
    if (nfkc->isNormalizedUTF8(piece, status) && U_SUCCESS(status)) return std::string(text);
    status = U_ZERO_ERROR;
    std::string out;
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
    nfkc->normalizeUTF8(0, piece, sink, nullptr, status);
    if (U_SUCCESS(status)) return out;
    status = U_ZERO_ERROR;
  }
  icu::UnicodeString src = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  icu::UnicodeString dst = nfkc->normalize(src, status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  dst.toUTF8String(out);
  return out;
}

bool is_sparse_text(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0, len = 1; pos < text.size(); pos += len) {
    const char32_t ch = text::decode_at(text, pos, len);
    if (ch == text::kReplacementChar) continue;
    if (text::is_word_char(ch) && ++n >= kSparseLimit) return false;
  }
  return true;
}

SecondLook decide_second_look(std::span<const std::string> labels, bool pdfium_text_sparse,
                              const std::function<bool()>& has_large_picture) {
  if (labels.empty()) return pdfium_text_sparse ? SecondLook::Keep : SecondLook::Replace;
  if (pdfium_text_sparse) return SecondLook::Keep;
  if (has_label(labels, "invisible_text_layer")) return SecondLook::Replace;
  if (has_label(labels, "vector_text") || has_label(labels, "suspected_garbled_text")) {
    return SecondLook::Keep;
  }
  if (has_label(labels, "scanned")) return has_large_picture() ? SecondLook::Keep : SecondLook::Replace;
  return SecondLook::Replace;
}

WorkerResponse combine_extraction(const PdfiumSide& pdfium,
                                  const std::expected<ExtractorResult, ExtractorError>& extracted,
                                  std::span<const std::uint32_t> first_uses) {
  std::vector<records::ExtractedPage> pages;
  std::vector<std::optional<bool>> large_picture;  // by page, where the reading tested it
  const PdfDocument* doc = pdfium.doc;
  if (!extracted) {
    const std::string& why = extracted.error().message;
    const bool hint = is_password_error(why);
    if (doc) {
      const int count = doc->page_count();
      pages.reserve(static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) {
        if (!page_is_first_use(first_uses, static_cast<std::size_t>(i))) continue;
        records::ExtractedPage p;
        p.page_num = static_cast<std::uint32_t>(i + 1);
        p.text = pdfium_page_text(*doc, p.page_num).value_or(std::string());
        p.needs_ocr = is_sparse_text(p.text);
        pages.push_back(std::move(p));
      }
    } else if (pdfium.bind_error) {
      if (hint) return error_response("PDF is password-protected or encrypted", false, true);
      return error_response(fmt::format("Inspection failed ({}) and {}", why, *pdfium.bind_error), true);
    } else {
      const std::string load_error = pdfium.load_error.value_or("unknown error");
      return error_response(fmt::format("Pdfium open failed: {}", load_error), false,
                            hint || is_password_error(load_error));
    }
  } else {
    std::map<std::uint32_t, std::vector<std::string>> labels;
    for (const auto& [num, list] : extracted->labels) labels[num] = list;
    pages.reserve(extracted->pages.size());
    large_picture.reserve(extracted->pages.size());
    for (const ExtractorPage& ep : extracted->pages) {
      records::ExtractedPage p;
      p.page_num = ep.index + 1;
      p.text = normalize_nfkc(ep.text);
      p.needs_ocr = is_sparse_text(p.text) || ep.needs_ocr;
      pages.push_back(std::move(p));
      large_picture.push_back(ep.large_picture);
    }
    const bool any = std::any_of(pages.begin(), pages.end(),
                                 [](const records::ExtractedPage& p) { return p.needs_ocr; });
    if (any && doc) {
      for (std::size_t i = 0; i < pages.size(); ++i) {
        records::ExtractedPage& p = pages[i];
        if (!p.needs_ocr) continue;
        const ExtractorPage& ep = extracted->pages[i];
        // What the reading took while the page was loaded, or the page
        // loaded again for it.
        std::unique_ptr<PdfPage> page;
        std::string pdf_text;
        if (ep.whole_text && ep.large_picture) {
          pdf_text = normalize_nfkc(*ep.whole_text);
        } else {
          page = PdfPage::load(*doc, static_cast<int>(p.page_num) - 1);
          if (!page) continue;
          auto text_page = PdfTextPage::load(*page);
          if (!text_page) continue;
          pdf_text = normalize_nfkc(composed_page_text(*text_page));
        }
        const bool pdf_sparse = is_sparse_text(pdf_text);
        static const std::vector<std::string> kNoLabels;
        auto it = labels.find(p.page_num);
        std::span<const std::string> page_labels = it == labels.end() ? kNoLabels : it->second;
        const SecondLook look = decide_second_look(page_labels, pdf_sparse, [&] {
          return page ? page_object_stats(*page) : *ep.large_picture;
        });
        if (look == SecondLook::Replace) {
          p.text = std::move(pdf_text);
          p.needs_ocr = false;
          continue;
        }
        p.unsound_text = has_label(page_labels, "vector_text") ||
                         has_label(page_labels, "suspected_garbled_text");
        if (text::trim(p.text).empty() && !text::trim(pdf_text).empty()) {
          p.text = std::move(pdf_text);
        }
      }
    }
  }

  analyze_page_texts(doc, pages, large_picture);
  response::Extracted reply;
  if (doc) {
    reply.ocr_regions =
        find_image_regions_for_ocr(*doc, pages, extracted ? &extracted->image_candidates : nullptr);
    reply.info = read_document_info(*doc);
    reply.outline = read_pdf_outline(*doc);
  }
  // Every page as the user sees it counts, a repeated one too; only pages
  // met first are listed.
  reply.page_count = doc ? static_cast<std::uint32_t>(std::max(doc->page_count(), 0))
                         : static_cast<std::uint32_t>(pages.size());
  reply.page_count = std::max(reply.page_count, static_cast<std::uint32_t>(pages.size()));
  reply.pages = std::move(pages);
  reply.encrypted = false;
  return reply;
}

WorkerResponse handle_extract_request(WorkerState& state, const std::filesystem::path& path) {
  auto file = platform::open_regular_file(path);
  if (!file) {
    // A FIFO or device stays what it is: trying it again cannot help.
    const bool transient = file.error().kind != platform::RegularFileError::Kind::NotRegular;
    return error_response(fmt::format("Failed to read PDF file: {}", file.error().message),
                          transient);
  }

  // The digest says which bytes the reply stands for, so that work done on
  // them (OCR) is kept only while the file still holds those bytes. Reading
  // them all first also finds a file that opens but cannot be read through
  // (a failing disk, a share gone away): a read error, worth another try,
  // rather than a broken PDF or a document of empty pages.
  auto digest = file_content_sha256(*file);
  if (!digest)
    return error_response(fmt::format("Failed to read PDF file: {}", digest.error()), true);
  // A page object the page tree lists again is read once. The descriptor
  // stays open with the document.
  const int fd = file->fd.get();
  PdfiumSide side;
  std::optional<PdfDocument> doc;
  std::expected<ExtractorResult, ExtractorError> extracted;
  auto binding = bind_pdfium(state);
  if (!binding) {
    side.bind_error = binding.error();
    extracted = std::unexpected(ExtractorError{file_looks_encrypted(*file)
                                                   ? std::string("PDF is encrypted")
                                                   : std::string("PDF text reader unavailable")});
  } else if (auto loaded = PdfOpen::from_regular_file(**binding, std::move(*file)); loaded) {
    doc.emplace(std::move(*loaded));
    side.doc = &*doc;
    extracted = extract_pdf_text(*doc, [fd] { return pdf_pages::first_uses_of_page_objects(fd); });
  } else if (loaded.error().kind == PdfOpenError::Kind::Read) {
    return read_failure_reply(loaded.error().message);
  } else {
    side.load_error = loaded.error().message;
    extracted = std::unexpected(extractor_open_error(loaded.error()));
  }
  WorkerResponse reply = combine_extraction(side, extracted);
  // The bytes were read through once for the digest; a read PDFium made
  // since may still have failed.
  if (doc) reply = unless_read_failed(*doc, std::move(reply));
  if (auto* out = std::get_if<response::Extracted>(&reply))
    out->content_sha256 = std::move(*digest);
  return reply;
}

}  // namespace marl_core::worker
