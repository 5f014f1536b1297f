/*
 * Cuts text into words, folds words for comparison, strips highlight markers and maps kind words
 * to their canonical kind. Two cutters exist: tokenize_query_text copies tokens out of a query,
 * while index_word_spans refines the runs of query_word_spans and returns byte ranges into the
 * text. fold_query_text takes a short path for ASCII and goes through ICU normalization for the
 * rest. The functions share no mutable state, so they can be called in any order.
 */
#include "query/text_basics.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>

namespace marl_core::query {
namespace {

using text::decode_at;

bool is_diacritic_mark(char32_t ch) { return ch >= 0x300 && ch <= 0x36F; }

// Folding asks this of the base letter left after decomposition. That is often plain ASCII, but a
// letter such as U+00F8 has no decomposition and needs the wider ranges.
bool is_latin_letter(char32_t ch) {
  return text::is_ascii_alpha(ch) || (ch >= 0xC0 && ch <= 0x17F) || (ch >= 0x1E00 && ch <= 0x1EFF);
}

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::u32string to_u32(const icu::UnicodeString& s) {
  std::u32string out;
  out.reserve(static_cast<std::size_t>(s.length()));
  for (int32_t i = 0; i < s.length();) {
    const UChar32 c = s.char32At(i);
    out.push_back(static_cast<char32_t>(c));
    // A character above U+FFFF takes two UTF-16 units, so the step covers the whole surrogate
    // pair.
    i += U16_LENGTH(c);
  }
  return out;
}

// Kind words of the table rows that match exactly or with one trailing "s".
struct KindWord {
  std::string_view word;
  std::string_view kind;
};
// Words stand here in lower case and without a final "s", because canonical_kind_word removes one
// before it compares. It also rejects lengths outside 4 to 12, the lengths of "plot" and
// "introduction", so a shorter or longer entry needs those limits moved.
constexpr std::array kKindWords{
    KindWord{"plot", "chart"},
    KindWord{"graph", "chart"},
    KindWord{"chart", "chart"},
    KindWord{"curve", "chart"},
    KindWord{"table", "table"},
    KindWord{"image", "image"},
    KindWord{"photo", "image"},
    KindWord{"picture", "image"},
    KindWord{"figure", "figure"},
    KindWord{"diagram", "diagram"},
    KindWord{"equation", "equation"},
    KindWord{"formula", "equation"},
    KindWord{"method", "methods"},
    KindWord{"methodology", "methods"},
    KindWord{"result", "results"},
    KindWord{"finding", "results"},
    KindWord{"abstract", "abstract"},
    KindWord{"summary", "abstract"},
    KindWord{"algorithm", "algorithm"},
    KindWord{"statistic", "correlation"},
    KindWord{"correlation", "correlation"},
    KindWord{"association", "correlation"},
    KindWord{"discussion", "discussion"},
    KindWord{"conclusion", "conclusion"},
    KindWord{"introduction", "introduction"},
    KindWord{"background", "introduction"},
};

// Compared as beginnings, so "dimensional" and "outlines" match without entries of their own.
constexpr std::array<std::string_view, 6> kDrawingStems{"dimension", "drawing",   "outline",
                                                        "package",   "footprint", "mechanical"};

}  // namespace

bool is_word_char(char32_t ch) { return is_diacritic_mark(ch) || text::is_word_char(ch); }

std::vector<std::string> tokenize_query_text(std::string_view text) {
  // Equivalent to segmenting for the index (a cut between two alphanumerics
  // of which one is CJK) followed by cutting at every non-word character.
  std::vector<std::string> tokens;
  std::size_t token_start = 0;
  bool in_token = false;
  char32_t prev = 0;
  std::size_t pos = 0;
  // Ends the open token at `at`, exclusive, and does nothing when none is open. Clearing in_token
  // lets the caller start the next token at the same position.
  const auto close = [&](std::size_t at) {
    if (in_token && at > token_start)
      tokens.emplace_back(text.substr(token_start, at - token_start));
    in_token = false;
  };
  while (pos < text.size()) {
    std::size_t len = 1;
    const char32_t ch = decode_at(text, pos, len);
    if (!is_word_char(ch)) {
      close(pos);
    } else {
      // For "ab" followed by U+6570 and U+5F0F, the cuts fall at bytes 2 and 5, giving "ab" and
      // one token per ideograph. The character that causes the cut opens the next token just
      // below.
      if (in_token && (text::is_cjk_char(prev) || text::is_cjk_char(ch)) &&
          text::is_word_char(prev) && text::is_word_char(ch)) {
        close(pos);
      }
      if (!in_token) {
        in_token = true;
        token_start = pos;
      }
    }
    prev = ch;
    pos += len;
  }
  // A token that runs to the end of the text has no separator after it to close it.
  close(text.size());
  return tokens;
}

std::vector<ByteSpan> query_word_spans(std::string_view text) {
  // ASCII letters and digits: most of any page, without the general test.
  static constexpr auto kAsciiWord = [] {
    std::array<bool, 128> table{};
    for (int c = 0; c < 128; ++c) {
      table[static_cast<std::size_t>(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }
    return table;
  }();
  const std::size_t n = text.size();
  // Whether the character at `pos` belongs to a word, and its length.
  const auto word_at = [&](std::size_t pos, std::size_t& len) {
    // Bytes below 0x80 are answered from the table; just the others are decoded. `len` is set on
    // every call, and the loops below advance by it.
    const auto byte = static_cast<unsigned char>(text[pos]);
    len = 1;
    return byte < 0x80 ? kAsciiWord[byte] : is_word_char(decode_at(text, pos, len));
  };
  std::vector<ByteSpan> spans;
  spans.reserve(n / 2 + 1);  // at most one word in two bytes: no growth
  std::size_t pos = 0;
  std::size_t len = 1;
  while (pos < n) {
    while (pos < n && !word_at(pos, len)) pos += len;
    if (pos == n) break;
    const std::size_t start = pos;
    // `len` still holds the length of the word's first character, from the call that ended the
    // skipping loop.
    pos += len;
    while (pos < n && word_at(pos, len)) pos += len;
    spans.push_back({start, pos});
  }
  return spans;
}

std::vector<ByteSpan> index_word_spans(std::string_view text) {
  std::vector<ByteSpan> spans = query_word_spans(text);
  // Every CJK character lies at U+1100 or above: its first UTF-8 byte is
  // at least 0xE1. Runs without such a byte need no cut.
  const auto may_hold_cjk = [&](const ByteSpan& s) {
    for (std::size_t i = s.start; i < s.end; ++i)
      if (static_cast<unsigned char>(text[i]) >= 0xE1) return true;
    return false;
  };
  if (std::none_of(spans.begin(), spans.end(), may_hold_cjk)) return spans;
  std::vector<ByteSpan> out;
  out.reserve(spans.size());
  for (const ByteSpan& s : spans) {
    if (!may_hold_cjk(s)) {
      out.push_back(s);
      continue;
    }
    std::size_t start = s.start;
    bool prev_cjk = false;
    for (std::size_t pos = s.start; pos < s.end;) {
      std::size_t len = 1;
      const bool cjk = text::is_cjk_char(decode_at(text, pos, len));
      // `pos > start` prevents an empty range before the first character. For "ab" and two
      // ideographs of 3 bytes, the run 0 to 8 becomes 0-2, 2-5 and 5-8.
      if (pos > start && (cjk || prev_cjk)) {
        out.push_back({start, pos});
        start = pos;
      }
      prev_cjk = cjk;
      pos += len;
    }
    // The last piece is never empty, as `start` is the run's start or the position of a character
    // inside it.
    out.push_back({start, s.end});
  }
  return out;
}

bool is_cjk_text(std::string_view text) {
  if (text.empty()) return false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t len = 1;
    if (!text::is_cjk_char(decode_at(text, pos, len))) return false;
    pos += len;
  }
  return true;
}

// Decomposes the text so that accents become separate marks, drops those that follow a Latin
// letter, lowers the rest and composes again if marks were kept. If ICU reports a failure before
// the folding loop, the result is merely lower-cased and keeps its accents.
std::string fold_query_text(std::string_view text) {
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // One check covers both getters: an ICU call given a failed status returns without clearing it.
  if (U_FAILURE(status)) return text::to_lower(text);
  const icu::UnicodeString decomposed = nfd->normalize(source, status);
  if (U_FAILURE(status)) return text::to_lower(text);

  std::u32string folded;
  folded.reserve(static_cast<std::size_t>(decomposed.length()));
  // Marks do not change last_base, so several in a row are judged by the same letter: U+1EBF
  // decomposes to "e" and two marks, and both go. A mark at the start of the text has base 0 and
  // is kept.
  char32_t last_base = 0;
  bool mark_kept = false;
  for (const char32_t ch : to_u32(decomposed)) {
    if (is_diacritic_mark(ch)) {
      if (is_latin_letter(last_base)) continue;
      folded.push_back(ch);
      mark_kept = true;
      continue;
    }
    last_base = ch;
    const std::size_t before = folded.size();
    text::append_lower(folded, ch);
    // Runs over whatever append_lower added, which need not be a single character. The
    // replacements happen here because canonical decomposition leaves the micro sign, long s and
    // final sigma as they are.
    for (std::size_t i = before; i < folded.size(); ++i) {
      char32_t& c = folded[i];
      if (c == 0xB5)
        c = 0x3BC;
      else if (c == 0x17F)
        c = U's';
      else if (c == 0x3C2)
        c = 0x3C3;
      // A mark can also come out of the lower-casing itself and then has to be composed too.
      if (is_diacritic_mark(c)) mark_kept = true;
    }
  }
  std::string out;
  // Greek alpha with tonos was split into U+03B1 and U+0301; composing restores the single
  // character U+03AC. If that fails, the decomposed characters are written out below instead.
  if (mark_kept) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF32(
        reinterpret_cast<const UChar32*>(folded.data()), static_cast<int32_t>(folded.size()));
    const icu::UnicodeString composed = nfc->normalize(u, status);
    if (U_SUCCESS(status)) {
      composed.toUTF8String(out);
      return out;
    }
    out.clear();
  }
  out.reserve(folded.size());
  for (const char32_t c : folded) text::append_utf8(out, c);
  return out;
}

StrippedText strip_highlight_marks(std::string_view text) {
  // Both markers share the first two bytes EE 80.
  std::size_t first = std::string_view::npos;
  // The bound leaves room for the third byte, so a marker cut off at the end of the text counts as
  // ordinary bytes.
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    if (text[i] == '\xEE' && text[i + 1] == '\x80' &&
        (text[i + 2] == '\x80' || text[i + 2] == '\x81')) {
      first = i;
      break;
    }
  }
  if (first == std::string_view::npos) return StrippedText::borrowed(text);
  std::string out;
  out.reserve(text.size());
  // Everything before the first marker is copied at once; the loop then drops 3 bytes per marker.
  // A marked "noise" followed by " floor" goes from 17 bytes to 11.
  out.append(text.substr(0, first));
  for (std::size_t i = first; i < text.size();) {
    if (i + 2 < text.size() && text[i] == '\xEE' && text[i + 1] == '\x80' &&
        (text[i + 2] == '\x80' || text[i + 2] == '\x81')) {
      i += 3;
      continue;
    }
    out.push_back(text[i]);
    ++i;
  }
  return StrippedText::owned(std::move(out));
}

std::optional<std::string_view> canonical_kind_word(std::string_view word) {
  if (word.empty()) return std::nullopt;
  std::string lower;
  if (is_ascii(word)) {
    lower.assign(word);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
  } else {
    lower = text::to_lower(word);
  }
  // The stems come first and see the whole word, before the final "s" is taken off.
  for (const std::string_view stem : kDrawingStems) {
    if (lower.starts_with(stem)) return std::string_view("drawing");
  }
  // Compared whole, so the singular "reference" is not accepted: it falls through to the table,
  // which has no such entry.
  if (lower == "bibliography" || lower == "references") return std::string_view("references");
  std::size_t len = lower.size();
  // Takes off one "s" at most: "Tables" is lowered to "tables" and looked up as "table".
  if (len > 0 && lower[len - 1] == 's') --len;
  if (len < 4 || len > 12) return std::nullopt;
  const std::string_view head(lower.data(), len);
  for (const KindWord& k : kKindWords) {
    // The kind views a string literal and outlives this call, unlike `head`, which points into the
    // local `lower`.
    if (k.word == head) return k.kind;
  }
  return std::nullopt;
}

}  // namespace marl_core::query
