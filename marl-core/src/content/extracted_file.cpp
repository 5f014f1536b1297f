/*
 * Turns a PDF's extracted pages into the rows to be stored, in two stages. analyse_extraction
 * cleans the texts and derives cards, acronyms and the language flag from them;
 * extracted_file_rows then merges in earlier OCR work and decides which pages to queue. Both
 * stages match pages to texts and cards by index, so the three lists must keep the same order and
 * length. One set of queued page numbers spans the whole-page and picture-area passes, which keeps
 * a page from being queued twice.
 */
#include "content/extracted_file.h"

#include <unordered_set>
#include <utility>

#include "content/language.h"
#include "content/ocr_page.h"
#include "layout/reading_order.h"
#include "text/unicode.h"

namespace marl_core::content {
namespace {

std::string join_lines(std::span<const std::string> keys) {
  std::string out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out += keys[i];
  }
  return out;
}

}  // namespace

// The newline goes before each word, so an empty text with the word "one" gives "\none".
std::string append_ocr_words(std::string_view text, std::span<const records::OcrWordBox> words) {
  std::string out(text);
  for (const records::OcrWordBox& w : words) {
    out.push_back('\n');
    out += w.text;
  }
  return out;
}

ExtractionAnalysis analyse_extraction(std::vector<records::ExtractedPage> pages,
                                      std::span<const records::OutlineEntry> outline) {
  ExtractionAnalysis a;
  a.pages.reserve(pages.size());
  a.texts.reserve(pages.size());
  for (auto& p : pages) {
    a.pages.push_back(ExtractionAnalysis::Page{p.page_num, p.needs_ocr, p.unsound_text});
    // Cleaned before the move, because the cards, acronyms and language flag are all worked out
    // from a.texts.
    text::replace_control_chars(p.text);
    a.texts.emplace_back(p.page_num, std::move(p.text));
  }
  // Outline titles become the pages' section headings.
  std::vector<records::OutlineEntry> clean_outline;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    std::string title = outline[i].title;
    if (!text::replace_control_chars(title)) continue;
    // The outline is copied at the first title that needed cleaning, and the other entries keep
    // their titles from that copy. With no such title the caller's outline is used directly.
    if (clean_outline.empty()) clean_outline.assign(outline.begin(), outline.end());
    clean_outline[i].title = std::move(title);
  }
  // From here the span views the local copy, which must outlive the call below.
  if (!clean_outline.empty()) outline = clean_outline;
  a.doc = cards::build_page_contexts(a.texts, outline);
  std::vector<std::string_view> bodies;
  bodies.reserve(a.doc.cards.size());
  for (const auto& card : a.doc.cards) bodies.emplace_back(card.body);
  a.acronyms = cards::extract_acronyms(bodies);
  a.english = language_flag_of(a.texts);
  return a;
}

ExtractedFileRows extracted_file_rows(ExtractionAnalysis analysis, EarlierOcr earlier,
                                      std::span<const records::PageRegions> ocr_regions) {
  auto& carried = earlier.pages;
  if (!carried.empty()) {
    std::unordered_map<std::uint32_t, bool> needs;
    for (const auto& p : analysis.pages) needs.emplace(p.page_num, p.needs_ocr);
    // Earlier work is dropped when its page is gone or has changed kind. A page once read by OCR
    // that no longer needs it thus keeps its fresh card.
    std::erase_if(carried, [&](const auto& entry) {
      auto it = needs.find(entry.first);
      return it == needs.end() || it->second != entry.second.from_ocr;
    });
  }

  ExtractedFileRows rows;
  rows.pages.reserve(analysis.pages.size());
  std::unordered_set<std::uint32_t> queued;
  for (std::size_t i = 0; i < analysis.pages.size(); ++i) {
    const ExtractionAnalysis::Page& page = analysis.pages[i];
    PageRow row{page.page_num, std::move(analysis.doc.cards[i]), false, false, std::nullopt};
    bool read_again = false;
    if (auto it = carried.find(page.page_num); it != carried.end()) {
      CarriedPage entry = std::move(it->second);
      // Taken out of the map, so a page number listed twice gets the earlier work once.
      carried.erase(it);
      // The stored words, in the order they read: a row stored before the
      // words were kept so gets its text and word order anew, without OCR.
      std::optional<layout::OcrReading> reading;
      // A blob that does not decode leaves `reading` empty and is stored again unchanged; the page
      // is then carded without words.
      if (entry.ocr_boxes_blob) {
        if (auto decoded = records::read_word_box_list(*entry.ocr_boxes_blob)) {
          reading = layout::ocr_reading(std::move(*decoded));
          entry.ocr_boxes_blob = records::encode_word_box_list(reading->words);
        }
      }
      const std::span<const records::OcrWordBox> words =
          reading ? std::span<const records::OcrWordBox>(reading->words)
                  : std::span<const records::OcrWordBox>();
      // Refers into row.card, so the new text must be complete before the card is replaced below.
      const std::string& layer = row.card.body;
      std::string text;
      if (!entry.from_ocr) {
        text = append_ocr_words(analysis.texts[i].second, words);
      } else if (choose_ocr_merge(true, false, page.unsound_text, false, layer) ==
                 OcrMerge::AddMissingWords) {
        // What the reading would give this layer: the layer is this
        // extraction's, whatever the body held before.
        text = add_missing_words(layer, row.card.context, row.card.chrome, words);
        entry.kept_layer = true;
      } else {
        // No sound layer: the OCR text stays, as its words read. A layer
        // kept before and now found unsound has no OCR text to fall back
        // on: it is read again.
        read_again = entry.kept_layer;
        // The stored body stays when there is no usable reading, for example when the words are
        // just noise, or when it came from a kept layer.
        text = !entry.kept_layer && reading && replaces_page_text(reading->text)
                   ? std::move(reading->text)
                   : std::move(entry.body);
      }
      // The context and chrome come from this extraction's card; just the text differs.
      cards::PageCard card =
          cards::build_page_card(text, analysis.doc.chrome_keys, row.card.context, row.card.chrome);
      row.card = std::move(card);
      row.from_ocr = entry.from_ocr;
      row.kept_layer = entry.from_ocr && entry.kept_layer;
      row.ocr_boxes_blob = std::move(entry.ocr_boxes_blob);
    }
    // The insert comes last so that a page failing the other tests is not marked as queued, which
    // would make the picture-area pass below skip it. Current OCR text keeps a page out unless it
    // is stale or must be read again.
    if (page.needs_ocr && (!row.from_ocr || earlier.stale || read_again) &&
        queued.insert(page.page_num).second) {
      rows.queue.push_back(OcrQueueRow{page.page_num, std::nullopt, page.unsound_text});
    }
    rows.pages.push_back(std::move(row));
  }

  if (!ocr_regions.empty()) {
    // Holds pointers into rows.pages, which must not grow while the map is in use.
    std::unordered_map<std::uint32_t, const PageRow*> by_number;
    for (const PageRow& row : rows.pages) by_number.emplace(row.page_num, &row);
    for (const records::PageRegions& regions : ocr_regions) {
      auto it = by_number.find(regions.page_num);
      if (it == by_number.end() || it->second->from_ocr || it->second->ocr_boxes_blob) continue;
      // Fails for a page queued whole above or by an earlier list: lists for pages 5, 5, 1 queue 5
      // and 1 once each.
      if (!queued.insert(regions.page_num).second) continue;
      rows.queue.push_back(
          OcrQueueRow{regions.page_num, records::encode_norm_rect_list(regions.rects)});
    }
  }

  rows.chrome_keys = join_lines(analysis.doc.chrome_keys);
  rows.title = std::move(analysis.doc.title);
  rows.english = analysis.english;
  rows.acronyms = std::move(analysis.acronyms);
  return rows;
}

}  // namespace marl_core::content
