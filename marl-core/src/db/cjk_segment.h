#pragma once

// CJK text in the full-text table. The unicode61 tokenizer counts CJK
// characters as letters, so a run of ideographs would be one token. The index
// stores a ZERO WIDTH SPACE (U+200B) between every two adjacent letters or
// digits of which at least one is CJK; every CJK character is then a token of
// its own and a CJK word matches as a phrase of single characters. Texts read
// back for display, models or comparison have the separators removed.

#include <optional>
#include <string>
#include <string_view>

namespace marl_core::db {

inline constexpr std::string_view kCjkSeparator = "\xE2\x80\x8B";  // U+200B

// Either the input (borrowed, unchanged, not copied) or a new string.
class MaybeOwnedText {
 public:
  explicit MaybeOwnedText(std::string_view borrowed) : borrowed_(borrowed) {}
  explicit MaybeOwnedText(std::string owned) : owned_(std::move(owned)) {}

  bool changed() const { return owned_.has_value(); }
  std::string_view view() const { return owned_ ? std::string_view(*owned_) : borrowed_; }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const { return view(); }

 private:
  std::string_view borrowed_;
  std::optional<std::string> owned_;
};

// Inserts U+200B between adjacent alphanumerics of which one is CJK.
// Idempotent; returns the input when no pair qualifies. Never fails.
MaybeOwnedText segment_cjk_for_fts(std::string_view text);

// Removes every U+200B; returns the input when it holds none. Never fails.
MaybeOwnedText strip_cjk_separators(std::string_view text);

// True when the text holds at least one CJK character.
bool contains_cjk(std::string_view text);

}  // namespace marl_core::db
