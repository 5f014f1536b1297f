/*
 * Turns worker replies into one-line text for error messages. std::visit picks the overload for
 * the kind of reply held, and that overload prints plain values as they are, lists as counts and
 * most text through debug_quoted. Page contents, vectors and pixels therefore do not flood the
 * output, while the fields that explain a failure stay readable. Doubled braces in the format
 * strings are fmt's escape for a literal brace.
 */
#include "cli/reply_debug.h"

#include <fmt/format.h>

#include <type_traits>

namespace marlpdf::cli {
namespace {

namespace worker = marl_core::worker;
namespace response = marl_core::worker::response;

// Gives "[0 items]", "[1 item]", "[2 items]".
std::string items(std::size_t n) { return fmt::format("[{} item{}]", n, n == 1 ? "" : "s"); }

template <class T>
std::string optional_debug(const std::optional<T>& v) {
  // Absent values print as a bare word, while a present string is quoted, so a title that reads
  // none appears as "none" in quotes and cannot be confused with a missing one.
  if (!v) return "none";
  // `if constexpr` drops the branch that does not apply, so a number is never passed to
  // debug_quoted, which would not compile.
  if constexpr (std::is_same_v<T, std::string>) {
    return debug_quoted(*v);
  } else {
    return fmt::format("{}", *v);
  }
}

std::string info_debug(const marl_core::records::PdfInfo& i) {
  return fmt::format("PdfInfo {{ author: {}, created_secs: {}, title: {} }}",
                     optional_debug(i.author), optional_debug(i.created_secs),
                     optional_debug(i.title));
}

// std::visit needs a call that fits each alternative of the reply variant, so a new kind of reply
// with no matching overload stops the build instead of printing nothing.
struct Debug {
  std::string operator()(const response::Extracted& r) const {
    return fmt::format(
        "Extracted {{ page_count: {}, pages: {}, encrypted: {}, info: {}, outline: {}, "
        "ocr_regions: {}, content_sha256: {} }}",
        r.page_count, items(r.pages.size()), r.encrypted, info_debug(r.info),
        items(r.outline.size()), items(r.ocr_regions.size()), debug_quoted(r.content_sha256));
  }
  std::string operator()(const response::Info& r) const {
    return fmt::format("Info {{ infos: {} }}", items(r.infos.size()));
  }
  std::string operator()(const response::Embedded& r) const {
    return fmt::format("Embedded {{ vectors: {} }}", items(r.vectors.size()));
  }
  std::string operator()(const response::Reranked& r) const {
    return fmt::format("Reranked {{ scores: {} }}", items(r.scores.size()));
  }
  std::string operator()(const response::OcrDone& r) const {
    return fmt::format("OcrDone {{ pages: {} }}", items(r.pages.size()));
  }
  std::string operator()(const response::Figures& r) const {
    return fmt::format("Figures {{ pages: {} }}", items(r.pages.size()));
  }
  std::string operator()(const response::Outline& r) const {
    return fmt::format("Outline {{ entries: {} }}", items(r.entries.size()));
  }
  std::string operator()(const response::Words& r) const {
    return fmt::format("Words {{ words: {} }}", items(r.words.size()));
  }
  std::string operator()(const response::Rendered& r) const {
    // The pixel buffer is shown as a byte count, which can be compared with width * height * 4.
    return fmt::format(
        "Rendered {{ width: {}, height: {}, page_width_pts: {}, page_height_pts: {}, rgba: [{} "
        "bytes], native_boxes: {}, page_count: {} }}",
        r.width, r.height, r.page_width_pts, r.page_height_pts, r.rgba.size(),
        items(r.native_boxes.size()), r.page_count);
  }
  std::string operator()(const response::Error& r) const {
    // The message is printed in full, since it is the part that tells why a request failed; the
    // benchmark shows this text when its cold request gets an Error reply.
    return fmt::format("Error {{ message: {}, encrypted: {}, transient: {} }}",
                       debug_quoted(r.message), r.encrypted, r.transient);
  }
};

}  // namespace

std::string reply_debug(const worker::WorkerResponse& reply) { return std::visit(Debug{}, reply); }

// Escapes quotes, backslashes, line feeds, carriage returns and tabs, and copies every other byte
// unchanged, so UTF-8 text passes through whole. The text a"b becomes "a\"b", and an empty string
// becomes just the two quotes.
std::string debug_quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      // Without this, a backslash followed by the letter n in the text would look the same as an
      // escaped line break.
      case '\\':
        out += "\\\\";
        break;
      // Keeps a message of several lines on one line of output.
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace marlpdf::cli
