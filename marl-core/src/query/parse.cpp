/*
 * Turns query text into quoted phrases, value ranges, hints, exclusions and plain terms, each with
 * its span in the typed text. Control enters at parse_query: one stage cuts the text into phrases
 * and normalized words, a second glues numbers to units and operators to values, and then a fixed
 * sequence of rules looks at each word until one consumes it. A word remembers whether a phrase
 * stood before it, so that nothing is joined across a quotation. The "to", dots and dash forms of
 * a range share parse_range_pair. The only state kept between calls is a call counter per thread.
 */
#include "query/parse.h"

#include <fmt/format.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>

#include "query/text_basics.h"
#include "text/unicode.h"

namespace marl_core::query {
namespace {

using text::char_count;
using text::decode_at;
using text::is_white_space;

// A word of the query before classification.
struct RawWord {
  std::string text;  // NFKC
  // Byte offsets into the query as typed, not into `text`: normalizing and joining can change the
  // length, so "5 V" joined to "5V" still spans three bytes.
  std::size_t start = 0;
  std::size_t end = 0;
  bool after_phrase = false;  // a quoted phrase stood between it and the word before
};

// Tokenizing only cuts text apart, so a text has a token exactly when it holds
// a word character; this answers without building the tokens.
bool has_token(std::string_view text) {
  for (std::size_t pos = 0, len = 1; pos < text.size(); pos += len) {
    if (is_word_char(decode_at(text, pos, len))) return true;
  }
  return false;
}

// Single-character unit words that may follow a number as their own word.
bool is_joinable_single_unit(std::string_view word) {
  // Compared exactly, case included: "v" is listed but "a" is not, so "5 a" stays two words. The
  // ohm sign U+2126 needs no entry, because NFKC has already turned it into U+03A9.
  static constexpr std::array<std::string_view, 13> kUnits{
      "A", "C", "F", "H", "V", "W", "v", "$", "%", "\u03A9", "\u00A3", "\u00A5", "\u20AC"};
  return std::find(kUnits.begin(), kUnits.end(), word) != kUnits.end();
}

bool is_comparison_operator(std::string_view word) {
  return word == "<" || word == ">" || word == "<=" || word == ">=" || word == "\u2264" ||
         word == "\u2265";
}

bool is_ascii_to(std::string_view word) {
  return word.size() == 2 && (word[0] == 't' || word[0] == 'T') &&
         (word[1] == 'o' || word[1] == 'O');
}

std::string unknown_unit_hint(std::string_view unit) {
  return fmt::format(
      "Unknown unit \u201C{}\u201D \u2014 try V, mA, k\u03A9, MHz, \u00B5F or \u00B0C", unit);
}

// The text is glued without the space, while the span runs from the first word to the end of the
// second. The flag comes from `a`, so a phrase before the pair still blocks a join with the word
// in front of it.
RawWord join(const RawWord& a, const RawWord& b) {
  return RawWord{a.text + b.text, a.start, b.end, a.after_phrase};
}

// Stage 1: words and phrases.
void read_words_and_phrases(std::string_view text, std::vector<RawWord>& words,
                            std::vector<QueryPhrase>& phrases) {
  bool word_open = false;
  std::size_t word_start = 0;
  // True at the start, after white space and right after a phrase; false once a word has begun.
  bool quote_may_open = true;
  bool phrase_seen = false;
  const auto close_word = [&](std::size_t at) {
    if (!word_open) return;
    words.push_back(RawWord{normalize_nfkc(text.substr(word_start, at - word_start)), word_start,
                            at, phrase_seen});
    // Cleared only when a word is stored, so the flag lands on the first word after the phrase and
    // on no later one.
    phrase_seen = false;
    word_open = false;
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t len = 1;
    const char32_t ch = decode_at(text, pos, len);
    // Inside a word a quote is an ordinary character, as in 5" for inches. No word can be open
    // when this branch runs, so none has to be closed first.
    if ((ch == '"' || ch == 0x201C) && quote_may_open) {
      const std::size_t body_start = pos + len;
      // Without a closing quote these defaults stand: the phrase takes the rest of the query and
      // is marked as not closed.
      std::size_t body_end = text.size();
      std::size_t span_end = text.size();
      bool closed = false;
      for (std::size_t p = body_start, l = 1; p < text.size(); p += l) {
        const char32_t c = decode_at(text, p, l);
        if (c == '"' || c == 0x201D) {
          body_end = p;
          span_end = p + l;
          closed = true;
          break;
        }
      }
      std::string body = text::collapse_white_space(
          normalize_nfkc(text.substr(body_start, body_end - body_start)));
      if (has_token(body)) phrases.push_back(QueryPhrase{std::move(body), pos, span_end, closed});
      // Set even when the phrase was dropped for having no token, since the quotation still
      // separates the words around it.
      phrase_seen = true;
      pos = span_end;
      continue;
    }
    if (is_white_space(ch)) {
      close_word(pos);
      quote_may_open = true;
    } else {
      if (!word_open) {
        word_open = true;
        word_start = pos;
      }
      quote_may_open = false;
    }
    pos += len;
  }
  close_word(text.size());
}

// Stage 2: number + unit, then operator + value.
std::vector<RawWord> join_words(const std::vector<RawWord>& words) {
  // Units must be joined before operators. "> 5 V" becomes ">", "5V" here and ">5V" in the second
  // pass; the other way round, ">5" would no longer be a plain number and "V" would be left alone.
  std::vector<RawWord> pass_a;
  pass_a.reserve(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i + 1 < words.size()) {
      const RawWord& next = words[i + 1];
      // A one-character unit joins only if it is in the short list, even when the unit lookup
      // knows it; otherwise a stray letter after a number would be swallowed.
      if (is_plain_number(words[i].text) && !next.after_phrase && units::lookup_unit(next.text) &&
          (char_count(next.text) >= 2 || is_joinable_single_unit(next.text))) {
        pass_a.push_back(join(words[i], next));
        ++i;
        continue;
      }
    }
    pass_a.push_back(words[i]);
  }
  std::vector<RawWord> pass_b;
  pass_b.reserve(pass_a.size());
  for (std::size_t i = 0; i < pass_a.size(); ++i) {
    if (i + 1 < pass_a.size() && is_comparison_operator(pass_a[i].text) &&
        !pass_a[i + 1].after_phrase) {
      pass_b.push_back(join(pass_a[i], pass_a[i + 1]));
      ++i;
      continue;
    }
    pass_b.push_back(pass_a[i]);
  }
  return pass_b;
}

// parse_range_pair sees only the two halves and knows no positions, so the span is filled in here.
ValueRange make_range(const ValueRange& pair, std::size_t start, std::size_t end) {
  ValueRange r = pair;
  r.kind = ValueRangeKind::Range;
  r.label = "Range";
  r.start = start;
  r.end = end;
  return r;
}

// Rule 2. Returns true when the word was consumed (condition or hint).
bool classify_comparison(const RawWord& w, ParsedQuery& out) {
  const std::string_view t = w.text;
  ValueRangeKind kind;
  std::string_view label;
  std::size_t op_len = 0;
  // The two-character operators are tested before "<" and ">"; otherwise "<=5V" would match "<"
  // and leave "=5V" as the value. The lengths are in bytes, hence 3 for the single characters
  // U+2264 and U+2265 in UTF-8.
  if (t.starts_with("<=")) {
    kind = ValueRangeKind::AtMost, label = "At most", op_len = 2;
  } else if (t.starts_with("\u2264")) {
    kind = ValueRangeKind::AtMost, label = "At most", op_len = 3;
  } else if (t.starts_with(">=")) {
    kind = ValueRangeKind::AtLeast, label = "At least", op_len = 2;
  } else if (t.starts_with("\u2265")) {
    kind = ValueRangeKind::AtLeast, label = "At least", op_len = 3;
  } else if (t.starts_with("<")) {
    kind = ValueRangeKind::Below, label = "Below", op_len = 1;
  } else if (t.starts_with(">")) {
    kind = ValueRangeKind::Above, label = "Above", op_len = 1;
  } else {
    return false;
  }
  const std::string_view rest = t.substr(op_len);
  if (const auto v = units::parse_value_with_unit(rest)) {
    ValueRange r;
    r.kind = kind;
    r.label = label;
    r.value = v->value;
    r.quantity = v->quantity;
    r.text = v->text;
    r.start = w.start;
    r.end = w.end;
    out.ranges.push_back(std::move(r));
    return true;
  }
  // No value with a unit was found. At most one sign is skipped to see whether a number follows:
  // if not, as in "<abc", the word is left to the later rules; if so, it is consumed and yields a
  // hint instead of a range.
  std::string_view rem = rest;
  for (const std::string_view sign : {"+", "-", "\u2212", "\u2013"}) {
    if (rem.starts_with(sign)) {
      rem.remove_prefix(sign.size());
      break;
    }
  }
  if (rem.empty() || !(rem[0] >= '0' && rem[0] <= '9')) return false;
  std::size_t p = 0;
  while (p < rem.size() && ((rem[p] >= '0' && rem[p] <= '9') || rem[p] == ',' || rem[p] == '.')) {
    ++p;
  }
  std::size_t q = p;
  while (q < rem.size()) {
    std::size_t len = 1;
    if (!text::is_letter(decode_at(rem, q, len))) break;
    q += len;
  }
  // The letters right after the number choose the hint: ">5" has none and gets the add-a-unit
  // hint, while ">5qq", if "qq" is no unit, gets the hint naming "qq".
  const std::string_view run = rem.substr(p, q - p);
  out.hints.push_back(
      QueryHint{run.empty() ? std::string(kHintAddUnit) : unknown_unit_hint(run), w.start, w.end});
  return true;
}

// Rule 3. Returns true when the word was consumed.
bool classify_range_word(const RawWord& w, ParsedQuery& out) {
  const std::string_view t = w.text;
  std::size_t sep = std::string_view::npos;
  std::size_t sep_len = 0;
  for (const std::string_view s : {"..", "\u2026", "~"}) {
    const std::size_t at = t.find(s);
    // The leftmost separator wins. `npos` is the largest value, so a separator that is not found
    // never replaces one that is.
    if (at < sep) {
      sep = at;
      sep_len = s.size();
    }
  }
  if (sep != std::string_view::npos) {
    // The search matched only the first two dots; without this, "1...5V" would leave ".5V" as its
    // right side.
    if (t.substr(sep, 3) == "...") sep_len = 3;
    const std::string_view left = t.substr(0, sep);
    const std::string_view right = t.substr(sep + sep_len);
    if (left.empty() || right.empty()) return false;
    if (const auto r = parse_range_pair(left, right)) {
      out.ranges.push_back(make_range(*r, w.start, w.end));
      return true;
    }
    // Two bare numbers, as in "3..5", clearly mean a range, so the word is consumed with a hint. A
    // dash gives no such hint: "3-5" falls through to the later rules.
    if (is_plain_number(left) && is_plain_number(right)) {
      out.hints.push_back(QueryHint{
          fmt::format("Add a unit to search a range, like {}..{}V", left, right), w.start, w.end});
      return true;
    }
    return false;
  }
  // Dashes: every "-" or "–" after the first character, left to right.
  std::size_t pos = 0;
  while (pos < t.size()) {
    std::size_t len = 1;
    const char32_t ch = decode_at(t, pos, len);
    // A dash in first place is the sign of the left value. In "-5-10V" the dash at 0 is passed
    // over and the one at 2 splits the word into "-5" and "10V".
    if (pos > 0 && (ch == '-' || ch == 0x2013)) {
      if (const auto r = parse_range_pair(t.substr(0, pos), t.substr(pos + len))) {
        out.ranges.push_back(make_range(*r, w.start, w.end));
        return true;
      }
    }
    pos += len;
  }
  return false;
}

}  // namespace

std::string normalize_nfkc(std::string_view text) {
  // NFKC leaves ASCII unchanged, so such text is copied without calling ICU. The cast matters
  // where `char` is signed: bytes from 0x80 up would compare as negative.
  bool ascii = true;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  // Normalizing has no error result: if ICU fails, the text comes back as it was.
  if (U_FAILURE(status)) return std::string(text);
  const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  const icu::UnicodeString normal = nfkc->normalize(source, status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  normal.toUTF8String(out);
  return out;
}

// An optional sign, digits, and at most one "." or "," with digits on both sides: "-5", "3.3" and
// "1,000" pass; ".5", "5." and "1,000,000" do not.
bool is_plain_number(std::string_view t) {
  std::size_t p = 0;
  if (p < t.size() && (t[p] == '+' || t[p] == '-')) ++p;
  const auto digits = [&] {
    const std::size_t from = p;
    while (p < t.size() && t[p] >= '0' && t[p] <= '9') ++p;
    return p > from;
  };
  if (!digits()) return false;
  if (p == t.size()) return true;
  if (t[p] != '.' && t[p] != ',') return false;
  ++p;
  return digits() && p == t.size();
}

std::optional<QuantityToken> parse_quantity_token(std::string_view text) {
  if (is_plain_number(text)) {
    QuantityToken t;
    t.text = std::string(text);
    return t;
  }
  const auto v = units::parse_value_with_unit(text);
  if (!v) return std::nullopt;
  QuantityToken t;
  t.has_unit = true;
  t.text = v->text;
  // The parsed text is split at its first space into number and unit. Without a space the whole
  // text is the number and the unit is empty.
  const std::size_t space = v->text.find(' ');
  t.number_text = v->text.substr(0, space);
  t.unit_text = space == std::string::npos ? std::string() : v->text.substr(space + 1);
  t.value = v->value;
  t.quantity = v->quantity;
  return t;
}

std::optional<ValueRange> parse_range_pair(std::string_view left, std::string_view right) {
  const auto lq = parse_quantity_token(left);
  const auto rq = parse_quantity_token(right);
  if (!lq || !rq) return std::nullopt;
  ValueRange r;
  r.kind = ValueRangeKind::Range;
  r.label = "Range";
  // A bare left side borrows the unit of the right: for "3..5V", "3" is parsed again with the
  // right side's unit text appended.
  if (rq->has_unit) {
    double left_value = 0.0;
    std::string left_display;
    if (!lq->has_unit) {
      const auto v = units::parse_value_with_unit(std::string(left) + rq->unit_text);
      if (!v) return std::nullopt;
      left_value = v->value;
      left_display = std::string(left);
    } else {
      // Two units must measure the same quantity, but may differ in scale. The left unit is left
      // out of the label only when both unit texts are equal.
      if (lq->quantity != rq->quantity) return std::nullopt;
      left_value = lq->value;
      left_display = lq->unit_text == rq->unit_text ? lq->number_text : lq->text;
    }
    // The bounds are sorted, so "5V..3V" still has its lower bound in `value`; the label keeps the
    // typed order.
    r.value = std::min(left_value, rq->value);
    r.upper = std::max(left_value, rq->value);
    r.quantity = rq->quantity;
    r.text = left_display + " \u2013 " + rq->text;
    return r;
  }
  if (!lq->has_unit) return std::nullopt;
  // A unit on the left alone counts only for a leading currency sign, as in "$5..10"; "5V..10" is
  // no range.
  const bool currency = left.starts_with("$") || left.starts_with("\u00A3") ||
                        left.starts_with("\u00A5") || left.starts_with("\u20AC");
  if (!currency) return std::nullopt;
  const auto v = units::parse_value_with_unit(std::string(right) + lq->unit_text);
  if (!v) return std::nullopt;
  r.value = std::min(lq->value, v->value);
  r.upper = std::max(lq->value, v->value);
  r.quantity = lq->quantity;
  r.text = lq->number_text + " \u2013 " + v->text;
  return r;
}

// One inner list per white-space separated word, since a word can hold several tokens. Words
// without a token are dropped, so no inner list is empty. Quotes get no special treatment here.
std::vector<std::vector<std::string>> split_query_words(std::string_view text) {
  const std::string normal = normalize_nfkc(text);
  const std::string_view t = normal;
  std::vector<std::vector<std::string>> out;
  std::size_t piece_start = 0;
  const auto flush = [&](std::size_t at) {
    if (at > piece_start) {
      auto tokens = tokenize_query_text(t.substr(piece_start, at - piece_start));
      if (!tokens.empty()) out.push_back(std::move(tokens));
    }
  };
  for (std::size_t pos = 0, len = 1; pos < t.size(); pos += len) {
    if (is_white_space(decode_at(t, pos, len))) {
      flush(pos);
      piece_start = pos + len;
    }
  }
  flush(t.size());
  return out;
}

namespace {
// Being thread-local, the counter needs no lock, and parse_query_calls reports only the calls made
// on the asking thread.
thread_local std::uint64_t parse_calls = 0;
}  // namespace

std::uint64_t parse_query_calls() { return parse_calls; }

ParsedQuery parse_query(std::string_view text) {
  ++parse_calls;
  ParsedQuery out;
  std::vector<RawWord> raw;
  raw.reserve(16);
  read_words_and_phrases(text, raw, out.phrases);
  const std::vector<RawWord> words = join_words(raw);

  for (std::size_t i = 0; i < words.size(); ++i) {
    const RawWord& w = words[i];
    // Rule 1: "a to b" over three words.
    if (i + 2 < words.size() && !words[i + 1].after_phrase && !words[i + 2].after_phrase &&
        is_ascii_to(words[i + 1].text)) {
      // Units are already joined, so "3 to 5 V" arrives as "3", "to", "5V". If the outer words
      // form no range, only the first goes on to the rules below and "to" gets its own turn.
      if (const auto r = parse_range_pair(w.text, words[i + 2].text)) {
        out.ranges.push_back(make_range(*r, w.start, words[i + 2].end));
        i += 2;
        continue;
      }
    }
    // Both value rules run before exclusion, so that "-5..5V" is read as a range with a negative
    // bound.
    if (classify_comparison(w, out)) continue;
    if (classify_range_word(w, out)) continue;
    // Rule 4: exclusion.
    if (w.text.size() >= 2 && w.text[0] == '-') {
      std::size_t len = 1;
      const char32_t second = decode_at(w.text, 1, len);
      // Only a letter after the dash excludes; "-5V" goes on to become a term with its sign.
      if (text::is_letter(second)) {
        std::string rest = w.text.substr(1);
        if (has_token(rest)) out.exclusions.push_back(QueryToken{std::move(rest), w.start, w.end});
        continue;
      }
    }
    // Rule 5: term.
    if (has_token(w.text)) out.terms.push_back(QueryToken{w.text, w.start, w.end});
  }
  return out;
}

}  // namespace marl_core::query
