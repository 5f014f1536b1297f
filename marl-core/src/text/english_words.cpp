/*
 * Counts votes for and against English in a text. The text is cut into runs of letters, and while
 * a run is read its CJK characters are counted and any letter outside the Latin ranges is noted;
 * at its end the run casts its vote. Latin words are looked up in two short word lists, which are
 * turned at compile time into sorted numbers so that a lookup is a binary search over integers.
 * The counts then reduce to a flag with three values.
 */
#include "text/english_words.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "text/unicode.h"

namespace marl_core::text {
namespace {

// Entries must be in lower case, since words are lower-cased before the lookup, and the array size
// has to grow with the list.
constexpr std::array<std::string_view, 32> kEnglish{
    "of",   "to",   "is",   "by",   "be",    "it",    "or",    "an",   "at",   "if",   "we",
    "the",  "and",  "for",  "are",  "can",   "not",   "was",   "has",  "you",  "its",  "that",
    "with", "this", "from", "were", "have",  "will",  "your",  "which", "these", "their"};

constexpr std::array<std::string_view, 61> kOther{
    "y",     "de",   "da",   "em",   "um",   "os",   "ao",   "à",    "se",   "el",   "es",
    "la",    "lo",   "al",   "le",   "du",   "et",   "zu",   "il",   "di",   "dos",  "das",
    "que",   "nao",  "com",  "uma",  "às",   "foi",  "los",  "las",  "del",  "por",  "una",
    "les",   "des",  "est",  "une",  "sur",  "qui",  "der",  "und",  "ist",  "mit",  "von",
    "den",   "dem",  "ein",  "che",  "não",  "para", "pelo", "pela", "são",  "mais", "como",
    "pour",  "dans", "eine", "sono", "nicht", "della"};

// Counted in UTF-8 bytes, not letters: "não" takes 4.
constexpr std::size_t kLongestListed = 5;

// A word of at most kLongestListed bytes as one number, its length before
// its bytes: two words are equal exactly when their numbers are.
constexpr std::uint64_t packed(std::string_view word) {
  // "of" starts as 2, then becomes 0x026F and 0x026F66. With 5 bytes of text and the length, 48 of
  // the 64 bits are used.
  std::uint64_t v = word.size();
  // Without the cast, a byte from 0x80 up could be negative as a char and would overwrite the
  // higher bits.
  for (char c : word) v = (v << 8) | static_cast<unsigned char>(c);
  return v;
}

// A list's words as sorted numbers: a word is looked up without comparing
// texts.
template <std::size_t N>
constexpr std::array<std::uint64_t, N> packed_sorted(const std::array<std::string_view, N>& list) {
  std::array<std::uint64_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = packed(list[i]);
  std::sort(out.begin(), out.end());
  return out;
}

template <std::size_t N>
constexpr bool none_longer(const std::array<std::string_view, N>& list) {
  return std::all_of(list.begin(), list.end(),
                     [](std::string_view w) { return w.size() <= kLongestListed; });
}
// A longer entry would sit in the table without ever matching, because `listed` turns away longer
// words first.
static_assert(none_longer(kEnglish) && none_longer(kOther));

constexpr auto kEnglishPacked = packed_sorted(kEnglish);
constexpr auto kOtherPacked = packed_sorted(kOther);

template <std::size_t N>
bool listed(std::string_view word, const std::array<std::uint64_t, N>& list) {
  if (word.size() > kLongestListed) return false;
  return std::binary_search(list.begin(), list.end(), packed(word));
}

bool is_latin_letter(char32_t c) {
  // The range from 0xC0 also covers the signs 0xD7 and 0xF7; that does no harm, as only characters
  // that passed is_letter are asked about.
  return is_ascii_alpha(c) || c == 0xAA || c == 0xBA || (c >= 0xC0 && c <= 0x24F) ||
         (c >= 0x1E00 && c <= 0x1EFF) || (c >= 0x2C60 && c <= 0x2C7F) ||
         (c >= 0xA720 && c <= 0xA7FF) || (c >= 0xFB00 && c <= 0xFB06) ||
         (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A);
}

// One word's vote; `cjk` is its number of CJK characters, `all_latin`
// whether each of its characters is a Latin letter.
void vote_word(std::string_view word, std::uint32_t cjk, bool all_latin, LanguageVotes& votes) {
  // CJK characters decide before the Latin test, so "abc漢字def" gives 2 other votes and its Latin
  // letters add none.
  if (cjk > 0) {
    votes.other += cjk;
    return;
  }
  if (!all_latin) {
    votes.other += 1;
    return;
  }
  if (word.size() > 12) return;
  // No listed word is longer than 5 bytes, and lower-casing keeps the length
  // of ASCII words: most words are settled without lower-casing them.
  bool ascii = true;
  for (char ch : word) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  // This return also keeps the loop below within the 5 bytes of `buf`.
  if (ascii && word.size() > kLongestListed) return;
  if (ascii) {
    char buf[kLongestListed];
    for (std::size_t i = 0; i < word.size(); ++i) {
      const char ch = word[i];
      buf[i] = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
    }
    const std::string_view w(buf, word.size());
    if (listed(w, kEnglishPacked)) {
      votes.english += 1;
    } else if (listed(w, kOtherPacked)) {
      votes.other += 1;
    }
    return;
  }
  const std::string w = to_lower(word);
  // Lower-casing can change the byte length outside ASCII (U+1E9E takes 3 bytes, its lower-case
  // form 2), so the limit is tested on the result.
  if (w.size() > kLongestListed) return;
  if (listed(w, kEnglishPacked)) {
    votes.english += 1;
  } else if (listed(w, kOtherPacked)) {
    votes.other += 1;
  }
}

}  // namespace

LanguageVotes count_english_words(std::string_view text) {
  LanguageVotes votes;
  std::size_t start = 0;
  bool in_word = false;
  std::uint32_t cjk = 0;
  bool all_latin = true;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 0;
    const char32_t c = decode_at(text, i, len);
    if (is_letter(c)) {
      if (!in_word) {
        start = i;
        cjk = 0;
        all_latin = true;
      }
      in_word = true;
      if (is_cjk_char(c)) ++cjk;
      if (!is_latin_letter(c)) all_latin = false;
    } else if (in_word) {
      // Any non-letter ends a word: "it's" votes as "it" and "s", and "the1the" votes twice.
      vote_word(text.substr(start, i - start), cjk, all_latin, votes);
      in_word = false;
    }
    i += len;
  }
  // A word that runs to the end of the text meets no non-letter, so it has to vote here.
  if (in_word) vote_word(text.substr(start), cjk, all_latin, votes);
  return votes;
}

int language_flag(LanguageVotes votes) {
  // The sum is taken in 64 bits because two large 32-bit counts could wrap round to a total below
  // 10.
  const std::uint64_t total = std::uint64_t{votes.english} + votes.other;
  if (total < 10) return -1;
  return votes.english >= votes.other ? 1 : 0;
}

}  // namespace marl_core::text
