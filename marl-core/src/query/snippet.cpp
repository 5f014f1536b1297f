/*
 * Builds highlighted text excerpts and turns them into display form. The path for a page starts at
 * snippet_for_text, which strips old highlight marks, locates the query terms and passes both to
 * best_snippet_window; that picks a word window by score and write_window renders it. Word
 * positions are byte offsets into the stripped text, so text and TermLocations have to stay paired
 * all the way down. In parallel, mark_exact_sequences highlights a whole text without cutting it.
 * The remaining steps take finished snippets: tidying noise, truncating by characters, and
 * converting highlight marks to HTML.
 */
#include "query/snippet.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <unordered_set>

#include "text/page_text.h"
#include "text/unicode.h"

namespace marl_core::query {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";     // U+2026
constexpr std::string_view kZeroWidth = "\xE2\x80\x8B";    // U+200B
constexpr std::string_view kMiddleDot = "\xC2\xB7";        // U+00B7
// Window sizes are in words, and a third goes before the anchor: 4 of 12, or 13 of 40 for CJK
// text.
constexpr std::size_t kWindowWords = 12;
constexpr std::size_t kCjkWindowWords = 40;
// These two count decoded characters, not bytes or words. Highlight marks in the text count
// towards them, the added ellipses do not.
constexpr std::size_t kTruncateChars = 140;
constexpr std::size_t kTruncateLead = 40;

// Half-open range of word indexes into TermLocations::spans.
struct Window {
  std::size_t start = 0;
  std::size_t end = 0;
};

// The window of `size` words on the anchor, `size / 3` of them before it
// when the text has them. A highlighted run that starts at the anchor (a
// phrase, a value) is shown whole: the window gives up words before the
// anchor for its rest, and grows past `size` only when the run is longer.
Window window_on(const TermLocations& loc, std::size_t anchor, std::size_t size) {
  // Example with 30 words, size 12 and anchor 10: lead is 4, so the window is words 6 to 17. With
  // anchor 28 the end is capped at 30 and the start moves back to 18, so the window still holds 12
  // words.
  const std::size_t count = loc.spans.size();
  const std::size_t lead = size / 3;
  const std::size_t from = anchor > lead ? anchor - lead : 0;
  std::size_t end = std::min(count, from + size);
  std::size_t run_end = anchor + 1;
  while (run_end < count && loc.joined[run_end - 1] && loc.is_hit[run_end]) ++run_end;
  end = std::max(end, run_end);
  // The min keeps the anchor inside the window. If the run covers words 10 to 24, end is 25 and
  // end - size is 13, past the anchor, so the window starts at 10 and holds 15 words.
  return {std::min(anchor, end > size ? end - size : 0), end};
}

// Renders the window with one pair of marks per highlighted run. Hits share a pair when the
// earlier one is joined to the next; other neighbouring hits get a pair each.
std::string write_window(std::string_view text, const TermLocations& loc, Window w) {
  const std::size_t count = loc.spans.size();
  std::string out;
  if (w.start > 0) out += kEllipsis;
  for (std::size_t i = w.start; i < w.end; ++i) {
    if (i > w.start) {
      snippet_gap_text(out, text.substr(loc.spans[i - 1].end, loc.spans[i].start - loc.spans[i - 1].end));
    }
    // Both tests stop at the window's edges, so a run that is cut by an edge is still opened and
    // closed within the snippet.
    const bool continues = i > w.start && loc.is_hit[i - 1] && loc.joined[i - 1];
    if (loc.is_hit[i] && !continues) out += kHighlightOpen;
    out += text.substr(loc.spans[i].start, loc.spans[i].end - loc.spans[i].start);
    const bool runs_on = loc.joined[i] && i + 1 < w.end && loc.is_hit[i + 1];
    if (loc.is_hit[i] && !runs_on) out += kHighlightClose;
  }
  if (w.end < count) out += kEllipsis;
  std::string clean;
  append_skipping_zwsp(clean, out);
  return clean;
}

// Digits only, with an optional leading "+", fitting 32 unsigned bits.
std::optional<std::uint32_t> counting_number(std::string_view word) {
  // A lone "+" is empty after this and is rejected below.
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  if (word.empty()) return std::nullopt;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint32_t value = 0;
  auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // Overflow lands here: 4294967295 is accepted, 4294967296 gives nullopt.
  if (ec != std::errc() || ptr != word.data() + word.size()) return std::nullopt;
  return value;
}

// Callers must ensure that the sequence is not empty and that s + n <= words.size(); nothing is
// checked here, and n - 1 would wrap for n == 0. Tokens before the last must match exactly, and
// the last may be a prefix: "solar pan" matches "solar panel" when last_is_prefix is set.
bool sequence_matches_at(const std::vector<std::string_view>& words, std::size_t s,
                         const TokenSequence& seq) {
  const std::size_t n = seq.tokens.size();
  for (std::size_t k = 0; k + 1 < n; ++k) {
    if (words[s + k] != seq.tokens[k]) return false;
  }
  const std::string_view last = words[s + n - 1];
  return seq.last_is_prefix ? last.starts_with(seq.tokens[n - 1]) : last == seq.tokens[n - 1];
}

}  // namespace

// Appends to out without clearing it. The text must not be a view into out, since growing out
// could invalidate it.
void append_skipping_zwsp(std::string& out, std::string_view text) {
  std::size_t pos = 0;
  while (true) {
    const auto at = text.find(kZeroWidth, pos);
    if (at == std::string_view::npos) {
      out.append(text.substr(pos));
      return;
    }
    out.append(text.substr(pos, at - pos));
    pos = at + kZeroWidth.size();
  }
}

// Collapses each stretch of white space, line breaks included, to one space and copies other
// characters unchanged, so " \n- " becomes " - ".
void snippet_gap_text(std::string& out, std::string_view gap) {
  bool in_space = false;
  std::size_t pos = 0;
  while (pos < gap.size()) {
    std::size_t len = 1;
    const char32_t ch = text::decode_at(gap, pos, len);
    if (text::is_white_space(ch)) {
      if (!in_space) out += ' ';
      in_space = true;
    } else {
      out.append(gap.substr(pos, len));
      in_space = false;
    }
    pos += len;
  }
}

float score_snippet_window(const std::vector<QueryTermPattern>& patterns,
                           const TermLocations& loc, std::optional<ByteSpan> heading,
                           std::size_t first, std::size_t end) {
  // Each term the window shows counts once, by the first of its words there,
  // though another term covers the same word ("cap" and "capacitor" both
  // show in "capacitor"). Terms in pattern order; of two patterns of one
  // term on one word, the later one, as a word's term is the last.
  struct Shown {
    std::string_view text;
    std::size_t word;
    std::size_t pattern;
  };
  std::vector<Shown> shown;
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    const auto word = first_word_of_pattern(loc, p, first, std::min(end, loc.spans.size()));
    if (!word) continue;
    auto it = std::find_if(shown.begin(), shown.end(),
                           [&](const Shown& s) { return s.text == patterns[p].text; });
    if (it == shown.end()) {
      shown.push_back({patterns[p].text, *word, p});
    } else if (*word <= it->word) {
      // An earlier word takes over even when its pattern weighs less; the weight follows the
      // word's position, not the best match.
      it->word = *word;
      it->pattern = p;
    }
  }
  float score = 0.0f;
  for (const Shown& s : shown) {
    float w = patterns[s.pattern].weight;
    const std::size_t start = loc.spans[s.word].start;
    // A term whose chosen word starts inside the heading counts half, so a window with the same
    // terms in body text beats one that shows them in the heading.
    if (heading && start >= heading->start && start < heading->end) w *= 0.5f;
    score += w;
  }
  return score;
}

// Takes loc by value because value spans rewrite its hit and joined flags. Returns nullopt when
// there are no words, or when neither a value span nor a query term marks one.
std::optional<std::string> best_snippet_window(std::string_view text, TermLocations loc,
                                               const std::vector<QueryTermPattern>& patterns,
                                               const std::vector<ByteSpan>& value_spans,
                                               std::string_view heading) {
  const std::size_t count = loc.spans.size();
  if (count == 0) return std::nullopt;

  // Value spans: whole words inside a span become one highlighted run.
  std::optional<std::size_t> span_anchor;
  for (const auto& span : value_spans) {
    // Words that only partly overlap the span are left out: those starting before it are skipped
    // here, and the next loop stops at the first one ending after it.
    std::size_t i = 0;
    while (i < count && loc.spans[i].start < span.start) ++i;
    std::optional<std::size_t> last;
    const std::size_t first = i;
    while (i < count && loc.spans[i].end <= span.end) {
      loc.is_hit[i] = true;
      loc.joined[i] = true;
      last = i;
      ++i;
    }
    if (!last) continue;
    // The last word must not be joined, or a hit right after the value would be drawn into its
    // highlight.
    loc.joined[*last] = false;
    // The smallest index is kept, so the spans need not come in text order.
    span_anchor = span_anchor ? std::min(*span_anchor, first) : first;
  }

  std::size_t anchor = 0;
  if (span_anchor) {
    anchor = *span_anchor;
  } else {
    auto it = std::find(loc.is_hit.begin(), loc.is_hit.end(), true);
    if (it == loc.is_hit.end()) return std::nullopt;
    anchor = static_cast<std::size_t>(it - loc.is_hit.begin());
  }

  const auto anchor_word = text.substr(loc.spans[anchor].start,
                                       loc.spans[anchor].end - loc.spans[anchor].start);
  // The first anchor's script sets the size for every candidate window, which keeps their scores
  // comparable.
  const std::size_t size = is_cjk_text(anchor_word) ? kCjkWindowWords : kWindowWords;
  Window best = window_on(loc, anchor, size);

  // A value span fixes the window, so scoring runs only without one. A span that covers no whole
  // word leaves span_anchor unset and falls through to this search.
  if (!span_anchor) {
    std::optional<ByteSpan> heading_range;
    if (!heading.empty()) {
      // Only the first occurrence of the heading is discounted; later repeats score as body text.
      const auto at = text.find(heading);
      if (at != std::string_view::npos) heading_range = ByteSpan{at, at + heading.size()};
    }
    float best_score = score_snippet_window(patterns, loc, heading_range, best.start, best.end);
    for (std::size_t w = anchor + 1; w < count; ++w) {
      // A word that goes on showing what the word before shows (the next
      // word of a phrase) starts no window of its own.
      if (!loc.is_hit[w] || same_patterns_cover(loc, w, w - 1)) continue;
      const Window candidate = window_on(loc, w, size);
      const float s = score_snippet_window(patterns, loc, heading_range, candidate.start, candidate.end);
      // The margin absorbs float rounding, so on equal scores the earlier window stays.
      if (s > best_score + 1e-6f) {
        best_score = s;
        best = candidate;
      }
    }
  }
  return write_window(text, loc, best);
}

std::optional<std::string> snippet_for_text(std::string_view text,
                                            const std::vector<QueryTermPattern>& patterns,
                                            const std::vector<ByteSpan>& value_spans,
                                            std::string_view heading) {
  const auto clean = strip_highlight_marks(text);
  auto loc = locate_query_terms(clean.view(), patterns);
  static const std::vector<ByteSpan> kNone;
  // Value spans are byte offsets into the original text. Once marks have been removed those
  // offsets no longer fit the stripped text, so the spans are dropped and the query terms alone
  // choose the window.
  return best_snippet_window(clean.view(), std::move(loc), patterns,
                             clean.removed() ? kNone : value_spans, heading);
}

// Cleans a snippet for display: markup, bare "#" words and number runs go, bars become middle dots
// and white space is reduced to single spaces. Ellipses at the ends are set aside first and put
// back last, so they neither stick to a word nor hide a number at the edge.
std::string tidy_snippet_text(std::string_view snippet) {
  const std::string plain = text::strip_markup(snippet);
  std::string_view view = plain;
  const bool lead = view.size() >= 3 && view.starts_with(kEllipsis);
  const bool tail = view.size() >= 3 && view.ends_with(kEllipsis);
  while (view.starts_with(kEllipsis)) view.remove_prefix(kEllipsis.size());
  while (view.ends_with(kEllipsis)) view.remove_suffix(kEllipsis.size());
  if (view.empty()) return lead ? std::string(kEllipsis) : std::string();

  std::string barred;
  for (char c : view) {
    // The added spaces make the dot a word of its own, which also breaks number runs: "1 | 2 | 3"
    // is kept.
    if (c == '|') {
      barred += " ";
      barred += kMiddleDot;
      barred += " ";
    } else {
      barred += c;
    }
  }

  // These are views into barred, which must stay unchanged until the words are joined.
  std::vector<std::string_view> words;
  for (auto w : text::split_white_space(barred)) {
    if (w.empty()) continue;
    if (w.find_first_not_of('#') == std::string_view::npos) continue;
    words.push_back(w);
  }

  // Runs of counting numbers (page numbers, list numbering) are noise.
  std::vector<bool> drop(words.size(), false);
  std::size_t i = 0;
  while (i < words.size()) {
    auto first = counting_number(words[i]);
    if (!first) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    // Held in 64 bits so that prev + 1 cannot wrap to 0 after 4294967295.
    std::uint64_t prev = *first;
    while (j < words.size()) {
      auto next = counting_number(words[j]);
      if (!next || *next != prev + 1) break;
      prev = *next;
      ++j;
    }
    const std::size_t len = j - i;
    // "4 5 6" is dropped anywhere, while a pair such as "4 5" is dropped only at the start or end
    // of the words. A single number stays.
    if (len >= 3 || (len == 2 && (i == 0 || j == words.size()))) {
      for (std::size_t k = i; k < j; ++k) drop[k] = true;
    }
    // The word that ended the run is looked at again, as it may start a run of its own: in "1 2 3
    // 7 8 9" both halves go.
    i = j;
  }

  std::string joined;
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (drop[k]) continue;
    if (!joined.empty()) joined += ' ';
    joined += words[k];
  }
  // Dropped words can leave separators stranded at either end, so dots and spaces are peeled off
  // in any order.
  std::string_view trimmed = joined;
  while (true) {
    if (trimmed.starts_with(' ')) trimmed.remove_prefix(1);
    else if (trimmed.starts_with(kMiddleDot)) trimmed.remove_prefix(kMiddleDot.size());
    else break;
  }
  while (true) {
    if (trimmed.ends_with(' ')) trimmed.remove_suffix(1);
    else if (trimmed.ends_with(kMiddleDot)) trimmed.remove_suffix(kMiddleDot.size());
    else break;
  }
  std::string out;
  if (lead) out += kEllipsis;
  out += trimmed;
  if (tail) out += kEllipsis;
  return out;
}

// Cuts to 140 characters, placed to show the first highlight with up to 40 characters before it.
// Cutting at decoded character offsets keeps multi-byte characters whole.
std::string truncate_snippet(std::string_view text) {
  std::vector<std::size_t> offsets;  // byte offset of each character
  std::optional<std::size_t> first_mark;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!first_mark && text.substr(pos).starts_with(kHighlightOpen)) first_mark = offsets.size();
    offsets.push_back(pos);
    std::size_t len = 1;
    text::decode_at(text, pos, len);
    pos += len;
  }
  const std::size_t count = offsets.size();
  if (count <= kTruncateChars) return std::string(text);
  const std::size_t f = first_mark.value_or(0);
  // With 300 characters and the first mark at 100, start is 60 and stop is 200, with an ellipsis
  // on both sides. With the mark at 290, start is capped at 160 so that the cut still fills 140
  // characters up to the end.
  const std::size_t start = std::min(count - kTruncateChars, f > kTruncateLead ? f - kTruncateLead : 0);
  const std::size_t stop = start + kTruncateChars;
  // When stop equals count there is no offsets entry for it, so the text's size is the end.
  const std::size_t byte_end = stop < count ? offsets[stop] : text.size();
  std::string out;
  if (start > 0) out += kEllipsis;
  out += text.substr(offsets[start], byte_end - offsets[start]);
  if (stop < count) out += kEllipsis;
  return out;
}

// The slices are views, so the text must outlive them.
std::vector<std::string_view> token_slices(std::string_view text) {
  std::vector<std::string_view> out;
  for (const auto& s : index_word_spans(text)) out.push_back(text.substr(s.start, s.end - s.start));
  return out;
}

bool contains_token_sequence(const std::vector<std::string_view>& words, const TokenSequence& seq) {
  const std::size_t n = seq.tokens.size();
  // An empty sequence matches nothing. The check also meets the precondition of
  // sequence_matches_at.
  if (n == 0 || words.size() < n) return false;
  for (std::size_t s = 0; s + n <= words.size(); ++s) {
    if (sequence_matches_at(words, s, seq)) return true;
  }
  return false;
}

// Highlights every match in the full text, keeping its white space. Flags from all groups are
// collected before anything is written, so overlapping matches cannot nest marks.
std::string mark_exact_sequences(std::string_view text, const std::vector<SequenceGroup>& groups) {
  const auto clean = strip_highlight_marks(text);
  const std::string_view t = clean.view();
  const auto spans = index_word_spans(t);
  std::vector<std::string_view> words;
  for (const auto& s : spans) words.push_back(t.substr(s.start, s.end - s.start));
  std::vector<bool> hit(words.size(), false), joined(words.size(), false);
  for (const auto& group : groups) {
    for (const auto& seq : group.sequences) {
      const std::size_t n = seq.tokens.size();
      if (n == 0 || n > words.size()) continue;
      for (std::size_t s = 0; s + n <= words.size(); ++s) {
        if (!sequence_matches_at(words, s, seq)) continue;
        for (std::size_t k = 0; k < n; ++k) hit[s + k] = true;
        if (group.joined && n > 1) {
          // In a joined group, "a b" and "b c" found in "a b c" link all three words into one
          // highlight. Without joined, each word gets its own pair.
          for (std::size_t k = 0; k + 1 < n; ++k) joined[s + k] = true;
        }
      }
    }
  }
  std::string out;
  std::size_t prev_end = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    append_skipping_zwsp(out, t.substr(prev_end, spans[i].start - prev_end));
    const bool continues = i > 0 && hit[i - 1] && joined[i - 1];
    if (hit[i] && !continues) out += kHighlightOpen;
    out += words[i];
    const bool runs_on = joined[i] && i + 1 < words.size() && hit[i + 1];
    if (hit[i] && !runs_on) out += kHighlightClose;
    prev_end = spans[i].end;
  }
  // Text after the last word; when there are no words, prev_end is still 0 and this writes the
  // whole text.
  append_skipping_zwsp(out, t.substr(prev_end));
  return out;
}

// The open flag keeps the tags balanced whatever the marks do: a repeated opening mark or a
// closing mark without an opening one writes nothing. Quotes pass unchanged, so the result suits
// element content rather than attribute values.
std::string snippet_to_html(std::string_view snippet) {
  std::string out;
  out.reserve(snippet.size() + 16);
  std::size_t pos = 0;
  bool open = false;
  while (pos < snippet.size()) {
    const auto rest = snippet.substr(pos);
    if (rest.starts_with(kHighlightOpen)) {
      if (!open) out += "<b>";
      open = true;
      pos += kHighlightOpen.size();
      continue;
    }
    if (rest.starts_with(kHighlightClose)) {
      if (open) out += "</b>";
      open = false;
      pos += kHighlightClose.size();
      continue;
    }
    // Going byte by byte works for UTF-8, as no byte of a multi-byte character equals one of the
    // escaped ASCII characters.
    const char c = snippet[pos++];
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      default: out += c;
    }
  }
  if (open) out += "</b>";  // a truncated snippet may cut a run
  return out;
}

}  // namespace marl_core::query
