/*
 * Groups a flat list of search hits into one card per file and prepares the text the window shows
 * for each. build_result_cards first walks the hits, opening a card at a file's first hit and
 * adding a page row for every hit, then walks the finished cards to settle titles, subtitles and
 * row limits. Snippets pass through snippet_spans, which cuts them into plain and highlighted
 * pieces, and format_highlight_markup, which turns those into rich text. A card's place and the
 * order of its rows follow the order of the hits.
 */
#include "controller/search/result_cards.h"

#include <fmt/format.h>

#include <algorithm>

#include "controller/core/ui_paths.h"
#include "controller/library/library.h"
#include "indexer/roots.h"
#include "query/highlight_terms.h"
#include "query/parse.h"
#include "text/unicode.h"

namespace marlpdf::controller {

namespace query = marl_core::query;
namespace text = marl_core::text;

namespace {

// In UTF-8 this code point is the bytes EE 80 80, the string snippet_spans searches for, so the
// two must change together.
constexpr char32_t kMarkOpen = 0xE000;
constexpr char32_t kMarkClose = 0xE001;

QString qstr(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Appends `piece` to the last span when it has the same flag, else as a new
// span; an empty piece adds nothing.
void push_span(std::vector<SnippetSpan>& spans, std::string_view piece, bool highlighted) {
  if (piece.empty()) return;
  if (!spans.empty() && spans.back().highlighted == highlighted)
    spans.back().text.append(piece);
  else
    spans.push_back(SnippetSpan{std::string(piece), highlighted});
}

// With the state starting as plain, "a", open mark, "b", close mark, "c" gives a plain, b
// highlighted, c plain. If the close mark is missing, the final push leaves the rest of the
// snippet highlighted.
std::vector<SnippetSpan> marked_spans(std::string_view snippet) {
  std::vector<SnippetSpan> spans;
  bool highlighted = false;
  std::string piece;
  std::size_t pos = 0;
  while (pos < snippet.size()) {
    std::size_t len = 0;
    const char32_t ch = text::decode_at(snippet, pos, len);
    // Only the marker that flips the current state cuts; a stray one stays
    // in the text.
    if ((ch == kMarkOpen && !highlighted) || (ch == kMarkClose && highlighted)) {
      push_span(spans, piece, highlighted);
      piece.clear();
      highlighted = !highlighted;
    } else {
      piece.append(snippet.substr(pos, len));
    }
    pos += len;
  }
  push_span(spans, piece, highlighted);
  return spans;
}

// Splits at single spaces, which suits the collapsed text snippet_spans passes in. A hit
// highlights the whole word with its punctuation, not just the matching letters.
std::vector<SnippetSpan> word_spans(std::string_view snippet, const std::vector<std::string>& terms,
                                    bool case_sensitive) {
  std::vector<SnippetSpan> spans;
  std::size_t start = 0;
  bool first = true;
  // The bound includes the size, so an empty snippet makes one pass with an empty word, which adds
  // no span.
  while (start <= snippet.size()) {
    std::size_t end = snippet.find(' ', start);
    if (end == std::string_view::npos) end = snippet.size();
    const std::string_view word = snippet.substr(start, end - start);
    // The space before a word always goes into a plain span, so two hits in a row give three
    // spans: hit, space, hit.
    if (!first) {
      if (!spans.empty() && !spans.back().highlighted)
        spans.back().text.push_back(' ');
      else
        spans.push_back(SnippetSpan{" ", false});
    }
    first = false;
    const bool hit = std::any_of(terms.begin(), terms.end(), [&](const std::string& term) {
      return word_matches_query_term(word, term, case_sensitive);
    });
    push_span(spans, word, hit);
    if (end == snippet.size()) break;
    start = end + 1;
  }
  return spans;
}

// Letters and digits only, lower-cased: the form in which a running header
// is compared with a document title.
std::string letters_and_digits_lower(std::string_view s) {
  // "Low-Power LDO" becomes "lowpowerldo", so differences in spacing, hyphens and case do not
  // count.
  std::string kept;
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t len = 0;
    const char32_t ch = text::decode_at(s, pos, len);
    if (text::is_word_char(ch)) kept.append(s.substr(pos, len));
    pos += len;
  }
  return text::to_lower(kept);
}

bool contains_ignoring_ascii_case(const std::vector<std::string>& list, std::string_view term) {
  const std::string lower = text::ascii_lower(term);
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& t) { return text::ascii_lower(t) == lower; });
}

}  // namespace

// Cuts the word into runs of word characters and asks whether one of them begins with the term. In
// "low-dropout" the term "drop" matches the second run, while "out" matches none because it is not
// at a start.
bool word_matches_query_term(std::string_view word, std::string_view term, bool case_sensitive) {
  if (term.empty()) return false;
  // Lowered once here, as the term stays the same for every piece.
  const std::string lower_term = case_sensitive ? std::string() : text::to_lower(term);
  auto piece_matches = [&](std::string_view piece) {
    if (case_sensitive) return piece.starts_with(term);
    return text::to_lower(piece).starts_with(lower_term);
  };
  std::size_t pos = 0;
  std::size_t piece_start = std::string_view::npos;
  while (pos < word.size()) {
    std::size_t len = 0;
    const char32_t ch = text::decode_at(word, pos, len);
    if (text::is_word_char(ch)) {
      if (piece_start == std::string_view::npos) piece_start = pos;
    } else if (piece_start != std::string_view::npos) {
      if (piece_matches(word.substr(piece_start, pos - piece_start))) return true;
      piece_start = std::string_view::npos;
    }
    pos += len;
  }
  // A run that reaches the end of the word has no separator after it to trigger the test in the
  // loop, so it is tested here.
  return piece_start != std::string_view::npos && piece_matches(word.substr(piece_start));
}

std::vector<SnippetSpan> snippet_spans(std::string_view snippet,
                                       const std::vector<std::string>& terms, bool case_sensitive) {
  const std::string collapsed = text::collapse_white_space(snippet);
  // Marks already in the snippet take precedence: the terms and the case setting are then ignored.
  // A snippet without an opening mark falls back to matching word by word.
  if (collapsed.find("\xEE\x80\x80") != std::string::npos) return marked_spans(collapsed);
  return word_spans(collapsed, terms, case_sensitive);
}

std::string format_highlight_markup(const std::vector<SnippetSpan>& spans,
                                    std::string_view colour) {
  std::string out;
  for (const auto& span : spans) {
    if (span.highlighted) out += fmt::format("<b><font color=\"{}\">", colour);
    // Going byte by byte is sound for UTF-8, since these three characters are ASCII and do not
    // occur inside a longer sequence. Without the escapes, a less-than sign in a document could be
    // read as the start of a tag.
    for (char c : span.text) {
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        default:
          out.push_back(c);
      }
    }
    if (span.highlighted) out += "</font></b>";
  }
  return out;
}

std::string_view hit_badge(const query::SearchHit& hit) {
  // A figure settles the badge alone: an unlisted label gives an empty badge and does not fall
  // back to the page kind.
  if (hit.figure) {
    const std::string& label = hit.figure->label;
    if (label == "algorithm") return "Algorithm";
    if (label == "formula") return "Equation";
    if (label == "chart") return "Chart";
    if (label == "image") return "Figure";
    if (label == "table") return "Table";
    return "";
  }
  switch (hit.kind) {
    case marl_core::cards::PageKind::Table:
      return "Table";
    case marl_core::cards::PageKind::Drawing:
      return "Drawing";
    case marl_core::cards::PageKind::Contents:
      return "Contents";
    case marl_core::cards::PageKind::References:
      return "References";
    default:
      return "";
  }
}

std::vector<ui::CardRow> build_result_cards(const CardInputs& in) {
  std::vector<std::string> terms = query::query_highlight_terms(in.query);
  // An extra term that differs from a listed one just in ASCII case is left out, as "LDO" is
  // beside "ldo".
  for (const auto& term : in.extra_terms)
    if (!contains_ignoring_ascii_case(terms, term)) terms.push_back(term);
  const auto& home = marl_core::indexer::home_folder_record();

  std::vector<ui::CardRow> cards;
  std::vector<std::int64_t> card_files;
  // Holds positions rather than pointers, because cards may move its elements as it grows.
  std::unordered_map<std::int64_t, std::size_t> card_of;
  for (std::size_t i = 0; i < in.hits.size(); ++i) {
    const query::SearchHit& hit = in.hits[i];
    // The size before the push is the new card's index. Hits of files 7, 3, 7 give card 0 with two
    // pages and card 1 with one.
    auto [it, added] = card_of.try_emplace(hit.file_id, cards.size());
    if (added) {
      ui::CardRow card;
      card.title = shown_name(hit.file_name);
      card.subtitle = qstr(library::folder_breadcrumb(hit.path.path, home));
      // The row keeps the low 32 bits of the id, so the second pass takes the full id from
      // card_files for its lookups.
      card.file_id = static_cast<int>(static_cast<std::uint32_t>(hit.file_id));
      cards.push_back(std::move(card));
      card_files.push_back(hit.file_id);
    }

    const auto spans = snippet_spans(hit.snippet, terms, in.case_sensitive);
    ui::CardPageRow row;
    row.file_name = shown_name(hit.file_name);
    row.badge = qstr(hit_badge(hit));
    row.heading = qstr(hit.section);
    if (!hit.missing_terms.empty())
      row.missing = qstr(fmt::format("Missing: {}", fmt::join(hit.missing_terms, ", ")));
    if (hit.page_range)
      row.page_range =
          qstr(fmt::format("pp. {}\u2013{}", hit.page_range->first, hit.page_range->second));
    // chromes runs parallel to hits but may be shorter; a hit beyond its end gets an empty string.
    const std::string chrome = i < in.chromes.size() ? in.chromes[i] : std::string();
    row.chrome = qstr(chrome);
    if (in.articles_profile) {
      if (auto c = in.citations.find(hit.file_id); c != in.citations.end()) {
        const std::string title = letters_and_digits_lower(c->second.title);
        const std::string header = letters_and_digits_lower(chrome);
        // A running header that repeats the title is dropped. Either may be a prefix of the other,
        // so a shortened header counts as well. Both must be non-empty, since every string starts
        // with the empty one.
        if (!title.empty() && !header.empty() &&
            (title.starts_with(header) || header.starts_with(title)))
          row.chrome.clear();
      }
    }
    row.folder = shown_path(hit.path.path.parent_path());
    row.path = ui_path_text(hit.path.path);
    for (const auto& span : spans) row.snippet += qstr(span.text);
    row.snippet_dark = qstr(format_highlight_markup(spans, kHighlightDark));
    row.snippet_light = qstr(format_highlight_markup(spans, kHighlightLight));
    row.file_id = static_cast<int>(static_cast<std::uint32_t>(hit.file_id));
    row.page = hit.page_num;
    row.score = hit.score;
    row.from_ocr = hit.is_ocr;
    cards[it->second].pages.push_back(std::move(row));
  }

  // This pass waits until all hits are placed, because the page count and the cut need each card's
  // full list.
  for (std::size_t c = 0; c < cards.size(); ++c) {
    ui::CardRow& card = cards[c];
    const std::int64_t file_id = card_files[c];
    const auto citation = in.citations.find(file_id);
    const bool cited = in.articles_profile && citation != in.citations.end();
    if (cited && !citation->second.title.empty()) card.title = shown_name(citation->second.title);
    // The count is appended before the byline is put in front, so the full subtitle reads byline,
    // folder, locations. Either part stands without a separator when there is nothing to join it
    // to.
    if (auto copies = in.copy_counts.find(file_id); copies != in.copy_counts.end()) {
      card.subtitle =
          card.subtitle.isEmpty()
              ? qstr(fmt::format("{} locations", copies->second))
              : card.subtitle + qstr(fmt::format(" \u00B7 {} locations", copies->second));
    }
    if (cited && !citation->second.byline.empty()) {
      const QString line = shown_name(citation->second.byline);
      card.subtitle =
          card.subtitle.isEmpty() ? line : line + QStringLiteral("  \u00B7  ") + card.subtitle;
    }
    // Counted before the cut, so hidden_pages below is exactly the number of rows removed, and 0
    // for a card left whole.
    card.page_count = static_cast<int>(card.pages.size());
    if (in.articles_profile && !in.expanded_cards.contains(file_id) &&
        card.pages.size() > kArticlesListedRows)
      card.pages.resize(kArticlesListedRows);
    card.hidden_pages = card.page_count - static_cast<int>(card.pages.size());
    // Folding is passed on as a flag; the card keeps its page rows.
    card.collapsed = in.collapsed_cards.contains(file_id);
  }
  return cards;
}

}  // namespace marlpdf::controller
