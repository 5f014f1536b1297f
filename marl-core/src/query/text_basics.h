#pragma once

// The small text functions every search path shares, so that query words,
// index text and highlights are cut and compared the same way everywhere.
// All functions are pure, never fail on any bytes, and keep no state.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/unicode.h"

namespace marl_core::query {

using text::ByteSpan;

// Highlight markers in snippet text: U+E000 opens, U+E001 closes a run.
inline constexpr std::string_view kHighlightOpen = "\xEE\x80\x80";
inline constexpr std::string_view kHighlightClose = "\xEE\x80\x81";

// A word character: Alphabetic or numeric category (Nd, Nl, No), or a
// combining diacritical mark U+0300..U+036F.
bool is_word_char(char32_t ch);

// Query tokens with case kept: every CJK character is a token of its own, and
// other tokens are cut at non-word characters. Tokens never hold a double
// quote, a space or a star.
std::vector<std::string> tokenize_query_text(std::string_view text);

// Byte ranges of the maximal runs of word characters, in order. A run of
// ideographs is one range.
std::vector<ByteSpan> query_word_spans(std::string_view text);

// The words of a text as the full-text index reads it: the ranges of
// query_word_spans, each also cut between two word characters of which one
// is CJK, where the index's segmentation puts its separators. A text stored
// with those separators and the same text without them (a section heading
// read back for showing, a figure caption) give the same words, one per
// ideograph, as tokenize_query_text gives the query's.
std::vector<ByteSpan> index_word_spans(std::string_view text);

// True when the text is not empty and every character is in the CJK set.
bool is_cjk_text(std::string_view text);
inline bool contains_cjk(std::string_view text) { return is_cjk_text(text); }

// The form in which query words are compared with index vocabulary and each
// other: lower case, diacritics of Latin letters removed, micro sign as Greek
// mu, long s as s, final sigma as sigma.
std::string fold_query_text(std::string_view text);

// The result of strip_highlight_marks: the input itself when it held no
// marker, otherwise an owned copy without them. Views into an input stay
// valid only as long as that input.
class StrippedText {
 public:
  static StrippedText borrowed(std::string_view text) { return StrippedText(text); }
  static StrippedText owned(std::string text) { return StrippedText(std::move(text)); }

  std::string_view view() const { return owned_ ? std::string_view(*owned_) : borrowed_; }
  // True when at least one marker was removed.
  bool removed() const { return owned_.has_value(); }
  std::string to_string() const { return std::string(view()); }

 private:
  explicit StrippedText(std::string_view text) : borrowed_(text) {}
  explicit StrippedText(std::string text) : owned_(std::move(text)) {}
  std::string_view borrowed_;
  std::optional<std::string> owned_;
};

StrippedText strip_highlight_marks(std::string_view text);

// The canonical kind of a kind word ("Tables" -> "table", "Dimensional" ->
// "drawing"), a static string, or nothing.
std::optional<std::string_view> canonical_kind_word(std::string_view word);

}  // namespace marl_core::query
