/*
 * Flattens a PDF's bookmark tree into a list by walking it with an explicit stack, so deep nesting
 * in a file cannot exhaust the call stack. For each bookmark the walk fetches a title and a page
 * index, adds an entry if both are usable, and then queues its sibling and child.
 */
#include "worker/pdf_outline.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "text/page_text.h"
#include "text/unicode.h"

namespace marl_core::worker {
namespace {

// Counts bookmarks taken off the stack, repeats included. The entry limit alone would not end a
// walk over bookmarks that give no entries.
constexpr int kMaxTakes = 5000;
constexpr std::size_t kMaxEntries = 1000;
constexpr std::size_t kMaxTitleChars = 200;
constexpr unsigned kMaxDepth = 15;

// Asks for the size first, then for the text. PDFium counts bytes of UTF-16 including a two-byte
// terminator, so 2 or less means no title; "Scope" needs 12 bytes.
std::string bookmark_title(const pdfium::Api& api, pdfium::Bookmark b) {
  unsigned long bytes = api.FPDFBookmark_GetTitle(b, nullptr, 0);
  if (bytes <= 2) return {};
  std::vector<unsigned short> buf(bytes / 2 + 1, 0);
  unsigned long got = api.FPDFBookmark_GetTitle(b, buf.data(), buf.size() * 2);
  // A length above the buffer's size means PDFium did not fill it.
  if (got == 0 || got > buf.size() * 2) return {};
  return utf16_to_utf8(buf.data(), got / 2);
}

// Zero-based page index, or negative without a target; the caller checks the upper end.
int bookmark_page(const PdfDocument& doc, pdfium::Bookmark b) {
  const pdfium::Api& api = doc.api();
  int index = -1;
  if (pdfium::Dest d = api.FPDFBookmark_GetDest(doc.handle(), b)) {
    index = api.FPDFDest_GetDestPageIndex(doc.handle(), d);
  }
  // A bookmark may name its page through a go-to action instead of a destination of its own.
  if (index < 0) {
    pdfium::Action a = api.FPDFBookmark_GetAction(b);
    if (a && api.FPDFAction_GetType(a) == pdfium::kActionGoto) {
      if (pdfium::Dest d = api.FPDFAction_GetDest(doc.handle(), a)) {
        index = api.FPDFDest_GetDestPageIndex(doc.handle(), d);
      }
    }
  }
  return index;
}

}  // namespace

std::vector<records::OutlineEntry> read_pdf_outline(const PdfDocument& doc) {
  const pdfium::Api& api = doc.api();
  const int page_count = doc.page_count();
  std::vector<records::OutlineEntry> out;
  std::vector<std::pair<pdfium::Bookmark, unsigned>> stack;
  std::unordered_set<pdfium::Bookmark> seen;
  if (pdfium::Bookmark first = api.FPDFBookmark_GetFirstChild(doc.handle(), nullptr)) {
    stack.emplace_back(first, 0);
  }
  int takes = 0;
  while (!stack.empty() && out.size() < kMaxEntries) {
    if (++takes > kMaxTakes) break;
    auto [bm, depth] = stack.back();
    stack.pop_back();
    // A bookmark already seen is dropped with its links, which breaks cycles.
    if (!seen.insert(bm).second) continue;

    std::string title = text::collapse_white_space(bookmark_title(api, bm));
    int index = bookmark_page(doc, bm);
    if (index >= 0 && index < page_count && !title.empty()) {
      // Pages are listed from 1, so index 0 becomes page 1.
      out.push_back(records::OutlineEntry{
          std::string(text::first_chars_at_word(title, kMaxTitleChars)),
          static_cast<std::uint32_t>(index + 1),
          static_cast<std::uint8_t>(std::min(depth, kMaxDepth))});
    }
    // The sibling goes on first so that the child is popped first, and its whole subtree is listed
    // before the sibling.
    if (pdfium::Bookmark next = api.FPDFBookmark_GetNextSibling(doc.handle(), bm)) {
      stack.emplace_back(next, depth);
    }
    if (pdfium::Bookmark child = api.FPDFBookmark_GetFirstChild(doc.handle(), bm)) {
      stack.emplace_back(child, depth + 1);
    }
  }
  return out;
}

}  // namespace marl_core::worker
