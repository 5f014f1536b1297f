/*
 * Turns page texts into cards holding body, running chrome, kind, context and tags.
 * build_page_contexts works on a whole document in three passes, since repeated lines, headings
 * and captions on a following page need more than one page to judge. build_page_card does one page
 * from chrome keys, context and chrome handed to it. Both end in finish_card, so the rules for
 * kind and tags stay the same on either path.
 */
#include "cards/cards.h"

#include <algorithm>
#include <deque>

#include "cards/captions.h"
#include "cards/page_kind.h"
#include "cards/sections.h"
#include "text/page_text.h"
#include "text/unicode.h"

namespace marl_core::cards {

// Numbers outside 0 to 5 become Text before the cast is reached, so -1 and 6 both read as Text. A
// new kind stored as 6 would also come back as Text until the upper bound here is raised.
PageKind page_kind_from_stored(std::int64_t value) {
  if (value < 0 || value > 5) return PageKind::Text;
  return static_cast<PageKind>(value);
}

namespace {

// One page's results held between the passes. They stay editable here because pass 2 adds captions
// to pages already visited, and context and tags must be built from the final list.
struct WorkingPage {
  std::string body;
  std::string chrome;
  PageKind kind = PageKind::Text;
  std::string breadcrumb;
  std::vector<std::string> captions;
  bool short_page = false;
};

// Kind after the section rule, tags and context: the steps both card builders
// end with.
PageCard finish_card(std::string body, std::string chrome, PageKind kind,
                     const std::string& breadcrumb, const std::vector<std::string>& captions) {
  const std::optional<SectionClass> section = normalize_heading(breadcrumb);
  // Only a plain Text page is changed by its section; any more specific kind found from the body
  // stands.
  if (kind == PageKind::Text && section == SectionClass::References) kind = PageKind::References;
  // Has to read the body before it is moved into the card below.
  const bool statistics = has_statistics_cues(body);
  PageCard card;
  // The breadcrumb goes in ahead of the captions. build_page_card takes its context apart in that
  // order, so the two must change together.
  card.context = text::join_lines(breadcrumb, captions);
  card.tags = build_page_tags(kind, captions, section, statistics);
  card.body = std::move(body);
  card.chrome = std::move(chrome);
  card.kind = kind;
  return card;
}

bool holds(const std::vector<std::string>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

DocumentCards build_page_contexts(std::span<const DocumentPage> pages,
                                  std::span<const records::OutlineEntry> outline) {
  DocumentCards out;
  std::vector<std::string_view> texts;
  texts.reserve(pages.size());
  for (const DocumentPage& p : pages) texts.push_back(p.second);
  // Runs over all pages before any page is split, because the same keys are used to strip each
  // one. They are also returned, in the form build_page_card takes them.
  out.chrome_keys = text::detect_running_chrome(std::span<const std::string_view>(texts));

  // Pass 1: body, chrome, kind, breadcrumb and captions of each page.
  std::vector<WorkingPage> work;
  work.reserve(pages.size());
  HeadingStack headings;
  for (const DocumentPage& p : pages) {
    WorkingPage w;
    text::BodyAndChrome split = text::strip_running_chrome(p.second, out.chrome_keys);
    w.body = std::move(split.body);
    w.chrome = std::move(split.chrome);
    w.kind = classify_page_kind(w.body);
    // Without an outline one heading stack is fed page after page, so the pages must be visited in
    // document order. With an outline the stack is not used.
    w.breadcrumb = outline.empty() ? headings.feed(w.body, w.kind == PageKind::Contents)
                                   : outline_breadcrumb(outline, p.first);
    if (w.kind != PageKind::Contents) w.captions = find_caption_lines(w.body);
    w.short_page = text::word_chars_at_most(w.body, 40);
    work.push_back(std::move(w));
  }

  // Pass 2: up to three short caption-less pages right before a page with a
  // figure caption, in the same section, get that caption too (a full-page
  // drawing is often captioned on the page after it).
  std::deque<std::size_t> pending;
  for (std::size_t i = 0; i < work.size(); ++i) {
    WorkingPage& w = work[i];
    if (w.captions.empty()) {
      if (w.short_page && w.kind != PageKind::Contents) {
        pending.push_back(i);
        // Keeps the three nearest pages: with 4, 5, 6 and 7 waiting, 4 is dropped.
        if (pending.size() == 4) pending.pop_front();
      } else {
        // A long page or a contents page breaks the run, so a caption never reaches back across
        // it.
        pending.clear();
      }
      continue;
    }
    // Table captions are not handed back, yet a page that has only those still ends the run
    // through the clear below.
    std::vector<std::string> figure_captions;
    for (const std::string& c : w.captions)
      if (text::starts_with(text::to_lower(c), "fig")) figure_captions.push_back(c);
    for (std::size_t p : pending) {
      WorkingPage& target = work[p];
      // Skips just this page; a later one in the run may still share the section.
      if (target.breadcrumb != w.breadcrumb) continue;
      for (const std::string& c : figure_captions)
        if (target.captions.size() < 3 && !holds(target.captions, c)) target.captions.push_back(c);
    }
    pending.clear();
  }

  // Pass 3: section class, tags and context.
  out.cards.reserve(work.size());
  for (WorkingPage& w : work)
    out.cards.push_back(
        finish_card(std::move(w.body), std::move(w.chrome), w.kind, w.breadcrumb, w.captions));
  // Reads the body from the finished card, since the loop above has moved it out of work.
  if (!out.cards.empty()) out.title = find_page_heading(out.cards.front().body);
  return out;
}

namespace {

// Cuts the first occurrence of a stored chrome line out of the body, matching
// on lower-cased word characters only so that reflowed OCR text ("Company
// confidential", different spacing or dashes) still matches. Returns the cut
// piece, or nothing when the line is too short to search or is not found.
std::optional<std::string> cut_chrome_piece(std::string& body, std::string_view chrome_line) {
  std::string pattern;
  for (const text::CharAt& c : text::decode_chars(chrome_line))
    if (text::is_word_char(c.ch)) text::append_lower(pattern, c.ch);
  const std::vector<text::CharAt> pattern_chars = text::decode_chars(pattern);
  // Counts word characters only: "Page 12" has 6 and is never searched for, as so short a piece
  // could match ordinary text.
  if (pattern_chars.size() < 8) return std::nullopt;

  // The body's lower-cased word characters, each with its source byte range.
  std::vector<char32_t> seq;
  // Runs index for index with seq. If a letter lower-cases to several characters, each of them
  // gets that letter's byte range, so a match in seq leads back to whole characters of the body.
  std::vector<std::pair<std::size_t, std::size_t>> source;
  const std::vector<text::CharAt> body_chars = text::decode_chars(body);
  for (const text::CharAt& c : body_chars) {
    if (!text::is_word_char(c.ch)) continue;
    std::string lowered;
    text::append_lower(lowered, c.ch);
    for (const text::CharAt& l : text::decode_chars(lowered)) {
      seq.push_back(l.ch);
      source.emplace_back(c.start, c.end);
    }
  }
  std::vector<char32_t> pat;
  for (const text::CharAt& c : pattern_chars) pat.push_back(c.ch);
  const auto found = std::search(seq.begin(), seq.end(), pat.begin(), pat.end());
  if (found == seq.end()) return std::nullopt;
  const std::size_t first = static_cast<std::size_t>(found - seq.begin());
  std::size_t cut_start = source[first].first;
  const std::size_t cut_end = source[first + pat.size() - 1].second;

  // Take along a run of punctuation just before the cut (a dash, a bullet) and
  // the white space between it and the cut.
  std::size_t ci = 0;
  while (ci < body_chars.size() && body_chars[ci].start < cut_start) ++ci;
  std::size_t k = ci;
  while (k > 0 && text::is_white_space(body_chars[k - 1].ch)) --k;
  // After a word character, or at the start of the body, the cut stays where the match began and
  // the white space before it is kept.
  if (k > 0 && !text::is_word_char(body_chars[k - 1].ch)) {
    std::size_t run = k;
    while (run > 0 && !text::is_white_space(body_chars[run - 1].ch) &&
           !text::is_word_char(body_chars[run - 1].ch))
      --run;
    cut_start = body_chars[run].start;
  }
  // For the line "Company confidential" and the body "Gain - Company  Confidential 5", the match
  // covers bytes 7 to 28 and the dash moves the start back to 5. The piece is "- Company
  // Confidential".
  std::string piece = body.substr(cut_start, cut_end - cut_start);
  // Copied before the resize, which discards everything from the cut on. The space pushed after it
  // keeps the words on either side from running together.
  std::string rest = body.substr(cut_end);
  body.resize(cut_start);
  body.push_back(' ');
  body.append(rest);
  return piece;
}

}  // namespace

PageCard build_page_card(std::string_view page_text, std::span<const std::string> chrome_keys,
                         std::string_view context, std::string_view stored_chrome) {
  text::BodyAndChrome split = text::strip_running_chrome(page_text, chrome_keys);
  std::string body = std::move(split.body);
  std::vector<std::string> pieces;
  // Each stored line is cut at most once, from the body as earlier lines have left it.
  for (std::string_view line : text::split_lines(stored_chrome)) {
    auto piece = cut_chrome_piece(body, line);
    if (piece && !piece->empty()) pieces.push_back(std::move(*piece));
  }
  body = std::string(text::trim(body));

  std::string chrome;
  if (!split.chrome.empty()) chrome = split.chrome;
  for (const std::string& piece : pieces) {
    if (!chrome.empty()) chrome.push_back('\n');
    chrome.append(piece);
  }
  // The stored text is used as it stands only when neither the key-based split nor the cuts
  // yielded anything.
  if (chrome.empty()) chrome = std::string(stored_chrome);

  // Must follow the cuts, so that kind, captions and tags are judged on the body without its
  // chrome.
  const PageKind kind = classify_page_kind(body);
  const std::vector<std::string_view> context_lines = text::split_lines(context);
  const std::string breadcrumb =
      context_lines.empty() ? std::string() : std::string(context_lines.front());
  std::vector<std::string> captions;
  for (std::size_t i = 1; i < context_lines.size(); ++i)
    captions.emplace_back(context_lines[i]);
  if (kind != PageKind::Contents) {
    // Captions from the context come first and count towards the three; the body's own fill what
    // room is left. This keeps a caption that was passed on from a later page.
    for (std::string& c : find_caption_lines(body))
      if (captions.size() < 3 && !holds(captions, c)) captions.push_back(std::move(c));
  }
  return finish_card(std::move(body), std::move(chrome), kind, breadcrumb, captions);
}

// Both length limits are inclusive and count characters after trimming, not bytes. The space rule
// turns away single words such as bare file names. "microsoft " and "slide " end in a space, so
// "Slider control" passes, while "untitled" also matches as the start of a longer word.
bool is_usable_pdf_title(std::string_view title) {
  const std::string_view t = text::trim(title);
  const std::size_t chars = text::char_count(t);
  if (chars < 8 || chars > 200) return false;
  if (t.find(' ') == std::string_view::npos) return false;
  const std::string lowered = text::to_lower(t);
  static constexpr std::string_view kEndings[] = {".doc", ".docx", ".pdf", ".tex", ".dvi",
                                                  ".indd", ".qxd", ".ps", ".rtf", ".txt"};
  for (std::string_view e : kEndings)
    if (text::ends_with(lowered, e)) return false;
  static constexpr std::string_view kStarts[] = {"microsoft ", "untitled", "slide "};
  for (std::string_view s : kStarts)
    if (text::starts_with(lowered, s)) return false;
  return true;
}

}  // namespace marl_core::cards
