/*
 * Finds acronym definitions in page texts, written either as "long form (SHORT)" or as "SHORT
 * (long form)". extract_acronyms strips markup, cuts out the clause around each opening
 * parenthesis and lets looks_like_acronym decide which of the two orders applies. The matchers
 * then compare the short form's letters with the words, and add_acronym_pair stores each pair
 * once. When that call reports a full list, the extraction returns at once. The word lists are
 * views into the page text, and a pair gets its own copy of the strings.
 */
#include "cards/acronyms.h"

#include <algorithm>

#include "text/page_text.h"
#include "text/unicode.h"

namespace marl_core::cards {

namespace {

// Compared ASCII-case-insensitively: no character beyond ASCII lower-cases to
// an ASCII-only connector word, so this equals comparing the lower-cased word.
bool is_connector(std::string_view word) {
  static constexpr std::string_view kConnectors[] = {"and", "the", "for", "of", "in", "to", "on"};
  // Besides ruling out longer words, this keeps the loop below within the three bytes of
  // `lowered`.
  if (word.size() > 3) return false;
  char lowered[3];
  for (std::size_t i = 0; i < word.size(); ++i) lowered[i] = text::ascii_lower(word[i]);
  const std::string_view w(lowered, word.size());
  return std::find(std::begin(kConnectors), std::end(kConnectors), w) != std::end(kConnectors);
}

// The short form's ASCII letters, lower-cased.
std::string short_letters(std::string_view s) {
  // Digits are dropped, so "H2O" is compared as "ho".
  std::string out;
  for (char c : s)
    if (text::is_ascii_alpha(static_cast<unsigned char>(c))) out.push_back(text::ascii_lower(c));
  return out;
}

// First characters of the words that are not connectors (ASCII lower-cased);
// with `letters_only`, words not starting with an ASCII letter are skipped.
std::string initials(std::span<const std::string_view> words, bool letters_only) {
  std::string out;
  for (std::string_view w : words) {
    if (w.empty() || is_connector(w)) continue;
    std::size_t len = 1;
    // decode_at sets `len` to the byte length of the first character, so one beyond ASCII is
    // appended whole. As short_letters yields ASCII letters alone, such an initial, or a digit,
    // makes the comparison fail unless `letters_only` skips the word.
    const char32_t first = text::decode_at(w, 0, len);
    if (letters_only && !text::is_ascii_alpha(first)) continue;
    if (first < 0x80) out.push_back(text::ascii_lower(static_cast<char>(first)));
    else out.append(w.substr(0, len));
  }
  return out;
}

// Splits words at hyphens and drops empty pieces: "-a--b" gives a and b, and a word without a
// hyphen comes through whole.
std::vector<std::string_view> hyphen_parts(std::span<const std::string_view> words) {
  std::vector<std::string_view> out;
  for (std::string_view w : words) {
    std::size_t start = 0;
    while (start <= w.size()) {
      std::size_t dash = w.find('-', start);
      // Taking the end of the word as the last dash puts `start` one past the size, which ends the
      // loop.
      if (dash == std::string_view::npos) dash = w.size();
      if (dash > start) out.push_back(w.substr(start, dash - start));
      start = dash + 1;
    }
  }
  return out;
}

std::string_view trim_chars(std::string_view w, std::string_view chars) {
  while (!w.empty() && chars.find(w.front()) != std::string_view::npos) w.remove_prefix(1);
  while (!w.empty() && chars.find(w.back()) != std::string_view::npos) w.remove_suffix(1);
  return w;
}

std::vector<std::string_view> clean_words(std::string_view s, std::string_view trim_set) {
  std::vector<std::string_view> out;
  for (std::string_view w : text::split_white_space(s)) {
    w = trim_chars(w, trim_set);
    // A token made up of trimmed characters alone, such as a lone quote, is no word and must not
    // count towards the window size.
    if (!w.empty()) out.push_back(w);
  }
  return out;
}

// One space between words, whatever white space the page had, so a long form broken over a wide
// gap still gives the same text.
std::string join_words(std::span<const std::string_view> words) {
  std::string out;
  for (std::string_view w : words) {
    if (!out.empty()) out.push_back(' ');
    out.append(w);
  }
  return out;
}

}  // namespace

bool looks_like_acronym(std::string_view s) {
  if (s.size() < 2 || s.size() > 8) return false;
  if (!std::all_of(s.begin(), s.end(),
                   [](char c) { return text::is_ascii_alnum(static_cast<unsigned char>(c)); }))
    return false;
  if (!(s[0] >= 'A' && s[0] <= 'Z')) return false;
  // Two capitals are needed, the first of them in front: "PhD" passes, while "Nato", "A1" and "pH"
  // do not.
  return std::count_if(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; }) >= 2;
}

bool strict_initials_match(std::string_view short_form, std::span<const std::string_view> words) {
  // Initials skip connectors, so without this check "the World Health Organization" would match
  // WHO and be stored with its article.
  if (words.empty() || is_connector(words.front()) || is_connector(words.back())) return false;
  const std::string letters = short_letters(short_form);
  if (initials(words, false) == letters) return true;
  // Whole words come first, then their hyphen parts: "X-ray Diffraction" gives "xd" and then
  // "xrd", which matches XRD.
  const std::vector<std::string_view> parts = hyphen_parts(words);
  return initials(parts, false) == letters;
}

bool match_acronym_initials(std::string_view short_form, std::span<const std::string_view> words) {
  if (words.empty() || is_connector(words.front()) || is_connector(words.back())) return false;
  const std::string letters = short_letters(short_form);
  // Also guarantees that letters[0] exists for the test further down.
  if (letters.empty()) return false;
  // Unlike in the strict test, a word that starts with a digit or a character beyond ASCII is
  // skipped here.
  if (initials(words, true) == letters) return true;
  const std::vector<std::string_view> parts = hyphen_parts(words);
  if (initials(parts, true) == letters) return true;

  // From here on letters may come from inside words. A single word without a hyphen is not enough
  // for that, so "Television" does not explain TV.
  if (parts.size() < 2) return false;
  if (words.front().empty() || text::ascii_lower(words.front()[0]) != letters[0]) return false;
  for (std::string_view w : words) {
    if (!std::any_of(w.begin(), w.end(),
                     [](char c) { return text::is_ascii_alpha(static_cast<unsigned char>(c)); }))
      return false;
    if (std::any_of(w.begin(), w.end(),
                    [](char c) { return text::is_ascii_digit(static_cast<unsigned char>(c)); }))
      return false;
  }
  const std::string joined = text::to_lower(join_words(words));
  std::size_t from = 0;
  // Each letter must be found after the one before it: for DNA in "deoxyribonucleic acid" they are
  // at 0, 9 and 17. Moving `from` past each hit makes a doubled letter need two occurrences.
  for (char letter : letters) {
    const std::size_t at = joined.find(letter, from);
    if (at == std::string::npos) return false;
    from = at + 1;
  }
  return true;
}

bool add_acronym_pair(std::vector<AcronymPair>& pairs, std::unordered_set<std::string>& keys,
                      std::string_view short_form, std::string_view long_form) {
  // The result says whether the list is full, not whether the pair was added; a duplicate in a
  // list with room left returns false.
  if (pairs.size() >= kMaxAcronymPairs) return true;
  std::string key = text::ascii_lower(short_form);
  key.push_back('\0');  // the short form never holds a NUL: the key stays unambiguous
  // Lower-casing both parts makes spellings that differ in case one pair, and the first spelling
  // seen is kept. The same short form with another long form is a separate pair.
  key.append(text::to_lower(long_form));
  if (keys.insert(std::move(key)).second)
    pairs.push_back({std::string(short_form), std::string(long_form)});
  return pairs.size() >= kMaxAcronymPairs;
}

std::vector<AcronymPair> extract_acronyms(std::span<const std::string> bodies) {
  const std::vector<std::string_view> views(bodies.begin(), bodies.end());
  return extract_acronyms(std::span<const std::string_view>(views));
}

std::vector<AcronymPair> extract_acronyms(std::span<const std::string_view> bodies) {
  std::vector<AcronymPair> pairs;
  std::unordered_set<std::string> keys;
  auto is_clause_end = [](char c) {
    return c == '.' || c == '!' || c == '?' || c == '\n' || c == ':' || c == ';' || c == '|';
  };
  // Lives outside the loop body's branches because `page` may view it until the body is done.
  std::string plain;
  for (const std::string_view body : bodies) {
    // Markup goes first; a body without any is read as it is.
    std::string_view page = body;
    if (text::has_markup(page)) {
      plain = text::strip_markup(body);
      page = plain;
    }
    // Only a clause holding an opening parenthesis can define anything: the
    // clauses are found around each one.
    std::size_t from = 0;
    while (true) {
      const std::size_t paren = page.find('(', from);
      if (paren == std::string_view::npos) break;
      std::size_t clause_start = paren;
      while (clause_start > from && !is_clause_end(page[clause_start - 1])) --clause_start;
      std::size_t clause_end = paren;
      while (clause_end < page.size() && !is_clause_end(page[clause_end])) ++clause_end;
      const std::string_view clause = page.substr(clause_start, clause_end - clause_start);
      // Goes past the whole clause, since the inner loop handles all of its parentheses. At the
      // end of the page this is one past the size, where find returns npos and the loop ends.
      from = clause_end + 1;

      std::size_t search = 0;
      while (true) {
        const std::size_t open = clause.find('(', search);
        if (open == std::string_view::npos) break;
        const std::size_t close = clause.find(')', open + 1);
        if (close == std::string_view::npos) break;
        // Set before the branches below, so that each `continue` moves on to the next parenthesis.
        search = close + 1;
        const std::string_view inner = text::trim(clause.substr(open + 1, close - open - 1));
        const std::string_view before = text::trim_end(clause.substr(0, open));

        if (looks_like_acronym(inner)) {
          // Long form before the parentheses: the shortest trailing window of
          // words that spells the short form, strict test first.
          const std::vector<std::string_view> words = clean_words(before, "\"'(),");
          // Two words more than the short form has letters leaves room for connectors: at most
          // five words for WHO.
          const std::size_t n = std::min(words.size(), short_letters(inner).size() + 2);
          std::optional<std::span<const std::string_view>> won;
          // Every window size gets the strict test before any gets the loose one. For "Advanced
          // Area Routing (AAR)" the loose test would already accept "Area Routing"; the strict
          // pass finds all three words first.
          for (int pass = 0; pass < 2 && !won; ++pass) {
            for (std::size_t k = 1; k <= n; ++k) {
              const std::span<const std::string_view> window(words.data() + words.size() - k, k);
              const bool ok = pass == 0 ? strict_initials_match(inner, window)
                                        : match_acronym_initials(inner, window);
              if (ok) {
                won = window;
                break;
              }
            }
          }
          if (won && add_acronym_pair(pairs, keys, inner, join_words(*won))) return pairs;
        } else {
          // Short form before the parentheses, long form inside.
          const std::vector<std::string_view> before_words = text::split_white_space(before);
          if (before_words.empty()) continue;
          const std::string_view candidate = trim_chars(before_words.back(), "\"'(),");
          if (candidate.empty() || !looks_like_acronym(candidate)) continue;
          const std::vector<std::string_view> words = clean_words(inner, "\"',");
          // The text inside must be the long form as a whole, with no search for a window, so a
          // longer remark in parentheses is passed over.
          if (words.empty() || words.size() > short_letters(candidate).size() + 2) continue;
          if (match_acronym_initials(candidate, words) &&
              add_acronym_pair(pairs, keys, candidate, join_words(words)))
            return pairs;
        }
      }
    }
  }
  return pairs;
}

}  // namespace marl_core::cards
