/*
 * Builds a tokenizer from its JSON description and turns texts or pairs of texts into ids, type
 * ids and attention masks. Added tokens are cut out of the raw text first; each stretch between
 * them is normalised, split into pieces and handed to the model. The sequences are then shortened,
 * joined with special tokens by the post-processor's template and, in a batch, padded. Batches
 * encode in parallel over the same stages, which is why these work through const methods; the
 * regex regions are pooled behind a mutex and the word cache is kept per thread.
 */
#include "embed/tokenizer.h"

// Oniguruma would otherwise define UChar, which ICU defines too.
#define ONIG_ESCAPE_UCHAR_COLLISION 1
#include <oniguruma.h>
#include <tbb/parallel_for.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <array>
#include <atomic>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "text/utf8.h"
#include "paths/path_key.h"

namespace marl_core::embed {
namespace {

using json = nlohmann::json;

// The result converts to an expected of whatever value type, so one helper serves all the readers
// below.
std::unexpected<TokenizerError> fail(std::string message) {
  return std::unexpected(TokenizerError{std::move(message)});
}

// ---------------------------------------------------------------- UTF-8 ---

// Decodes the code point at `i` and advances `i`; a malformed sequence reads
// as U+FFFD and consumes one byte.
//
// Lenient on purpose, unlike text::decode_at: any sequence of the right shape
// is one code point, overlong forms, encoded surrogates and values past
// U+10FFFF included, so such a sequence costs the tokenizer one character
// rather than one U+FFFD per byte. text::append_utf8 writes a surrogate or a
// value past U+10FFFF back as one U+FFFD. Texts that reach the tokenizer
// (page texts, queries) are well-formed, where both decoders agree.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  // The caller must make sure that i is inside s. The lead byte gives the length and the top bits,
  // and each following byte adds six: E2 82 AC gives 2, then 0x82, then 0x20AC.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  // A sequence cut off by the end of the text is given up one byte at a time: E2 82 at the end
  // reads as two U+FFFD.
  if (i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += len;
  return cp;
}

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_whitespace(char32_t c) {
  // In ASCII the blanks are the space and 9 to 13, tab to carriage return. Above it ICU's
  // White_Space property decides, which includes U+00A0 and U+3000.
  if (c < 0x80) return c == ' ' || (c >= 9 && c <= 13);
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool is_punctuation(char32_t c) {
  if (c < 0x80) {
    // These ranges also take in $, +, ^ and others that Unicode files under symbols, so ICU could
    // not be asked for ASCII. Beyond ASCII such symbols do not count: the euro sign is not
    // punctuation here.
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
  }
  return u_ispunct(static_cast<UChar32>(c));
}

bool is_control(char32_t c) {
  // These three are control characters to Unicode. They are let through so that BertNormalizer
  // turns them into spaces instead of dropping them, which would glue two words together.
  if (c == '\t' || c == '\n' || c == '\r') return false;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || type == U_UNASSIGNED || type == U_PRIVATE_USE_CHAR;
}

bool is_cjk(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2A6DF) ||
         (c >= 0x2A700 && c <= 0x2B73F) || (c >= 0x2B740 && c <= 0x2B81F) || (c >= 0x2B920 && c <= 0x2CEAF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1F);
}

// Combining marks count as word characters, so a letter followed by a separate accent stays in one
// word. Connector punctuation extends the underscore rule beyond ASCII.
bool is_word_char(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  const auto type = u_charType(static_cast<UChar32>(c));
  return u_isalnum(static_cast<UChar32>(c)) || type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK ||
         type == U_ENCLOSING_MARK || type == U_CONNECTOR_PUNCTUATION;
}

bool is_digit(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  return u_isdigit(static_cast<UChar32>(c));
}

// ------------------------------------------------------------ Unicode ops --

enum class NormalForm { NFC, NFD, NFKC, NFKD };

// ASCII text is the same in all four forms, so it skips ICU and its conversion to UTF-16 and back.
// If ICU reports a failure the text is returned as it came, so callers cannot tell this from text
// that needed no change. The ICU instances are shared singletons and must not be deleted.
std::string normalize_form(std::string_view s, NormalForm form) {
  if (is_ascii(s)) return std::string(s);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = nullptr;
  switch (form) {
    case NormalForm::NFC: n = icu::Normalizer2::getNFCInstance(status); break;
    case NormalForm::NFD: n = icu::Normalizer2::getNFDInstance(status); break;
    case NormalForm::NFKC: n = icu::Normalizer2::getNFKCInstance(status); break;
    case NormalForm::NFKD: n = icu::Normalizer2::getNFKDInstance(status); break;
  }
  if (U_FAILURE(status) || n == nullptr) return std::string(s);
  const auto src = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
  const auto dst = n->normalize(src, status);
  if (U_FAILURE(status)) return std::string(s);
  std::string out;
  dst.toUTF8String(out);
  return out;
}

std::string lowercase(std::string_view s) {
  if (is_ascii(s)) {
    std::string out(s);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
  // The root locale keeps the ids independent of the user's language settings; under Turkish rules
  // "I" would become a dotless i and miss the vocabulary.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Removes separate non-spacing marks only. A precomposed letter such as U+00E9 passes unchanged
// unless the text was decomposed before, which BertNormalizer does through NFD and a file using
// StripAccents must ask for with a step of its own.
std::string strip_accents(std::string_view s) {
  if (is_ascii(s)) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const char32_t c = next_code_point(s, i);
    if (u_charType(static_cast<UChar32>(c)) == U_NON_SPACING_MARK) continue;
    text::append_utf8(out, c);
  }
  return out;
}

// ------------------------------------------------------------- Patterns ---

// A compiled Oniguruma pattern. Searches take a region from a small pool, so
// that batch encoding on several threads never shares one.
class Pattern {
 public:
  static std::expected<std::shared_ptr<Pattern>, TokenizerError> compile(const std::string& source) {
    static std::once_flag once;
    // Oniguruma has to be initialised before the first onig_new. The once flag makes this hold
    // even when several threads load tokenizers at the same time.
    std::call_once(once, [] {
      OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
      onig_initialize(encodings, 1);
    });
    OnigRegex regex = nullptr;
    OnigErrorInfo info;
    const auto* begin = reinterpret_cast<const OnigUChar*>(source.data());
    const int rc = onig_new(&regex, begin, begin + source.size(), ONIG_OPTION_NONE, ONIG_ENCODING_UTF8,
                            ONIG_SYNTAX_DEFAULT, &info);
    if (rc != ONIG_NORMAL) {
      OnigUChar text[ONIG_MAX_ERROR_MESSAGE_LEN];
      onig_error_code_to_str(text, rc, &info);
      return fail(fmt::format("Invalid split pattern {}: {}", source, reinterpret_cast<const char*>(text)));
    }
    // The constructor is private, so a Pattern comes into being only here, around a regex that
    // compiled.
    return std::shared_ptr<Pattern>(new Pattern(regex));
  }
  ~Pattern() {
    // The 1 frees the region itself as well as its arrays. A region lent to a running search is
    // not in the pool, so no search may be running at this point.
    for (OnigRegion* r : regions_) onig_region_free(r, 1);
    onig_free(regex_);
  }
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  // Byte ranges of the non-empty matches, left to right.
  std::vector<std::pair<std::size_t, std::size_t>> find_all(std::string_view s) const {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    OnigRegion* region = take_region();
    const auto* begin = reinterpret_cast<const OnigUChar*>(s.data());
    const auto* end = begin + s.size();
    std::size_t pos = 0;
    while (pos <= s.size()) {
      // The search gets the whole text and a start position, not a shortened text, so lookbehind
      // and anchors still see what lies before pos. The offsets in the region are bytes from the
      // beginning of s. A negative result stands for no match and for an error alike; both end the
      // loop.
      const int at = onig_search(regex_, begin, end, begin + pos, end, region, ONIG_OPTION_NONE);
      if (at < 0) break;
      const auto m_begin = static_cast<std::size_t>(region->beg[0]);
      const auto m_end = static_cast<std::size_t>(region->end[0]);
      if (m_end > m_begin) {
        out.emplace_back(m_begin, m_end);
        pos = m_end;
      } else {
        // Empty match: step over one code point.
        if (m_begin >= s.size()) break;
        // Without this step the next search would find the same empty match again and the loop
        // would not end. A whole code point is skipped so that the search does not resume inside a
        // character.
        std::size_t next = m_begin;
        next_code_point(s, next);
        pos = next;
      }
    }
    give_region(region);
    return out;
  }

 private:
  explicit Pattern(OnigRegex regex) : regex_(regex) {}
  // The pool grows to the largest number of searches that ran at once and is then reused. The lock
  // covers only the hand-over, so the searches themselves run side by side.
  OnigRegion* take_region() const {
    std::lock_guard lock(mutex_);
    if (regions_.empty()) return onig_region_new();
    OnigRegion* r = regions_.back();
    regions_.pop_back();
    return r;
  }
  void give_region(OnigRegion* r) const {
    std::lock_guard lock(mutex_);
    regions_.push_back(r);
  }
  OnigRegex regex_;
  mutable std::mutex mutex_;
  mutable std::vector<OnigRegion*> regions_;
};

// Escapes a literal for use as a pattern.
std::string escape_literal(std::string_view s) {
  // "a.b" becomes "a\.b". Going byte by byte is enough, as the bytes of a multi-byte character are
  // 0x80 or higher and match none of the listed signs.
  std::string out;
  for (char c : s) {
    if (std::string_view("\\^$.|?*+()[]{}-/").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

enum class SplitBehavior { Removed, Isolated, MergedWithPrevious, MergedWithNext, Contiguous };

// An absent setting arrives here as JSON null and gets the fallback. A name that is not known is
// an error, since guessing would shift the ids without notice.
std::expected<SplitBehavior, TokenizerError> parse_behavior(const json& j, SplitBehavior fallback) {
  if (!j.is_string()) return fallback;
  const auto s = j.get<std::string>();
  if (s == "Removed") return SplitBehavior::Removed;
  if (s == "Isolated") return SplitBehavior::Isolated;
  if (s == "MergedWithPrevious") return SplitBehavior::MergedWithPrevious;
  if (s == "MergedWithNext") return SplitBehavior::MergedWithNext;
  if (s == "Contiguous") return SplitBehavior::Contiguous;
  return fail(fmt::format("Unsupported split behavior {}", s));
}

// Cuts `s` at the given matches and appends the pieces by `behavior`.
void split_with(std::string_view s, const std::vector<std::pair<std::size_t, std::size_t>>& found,
                SplitBehavior behavior, bool invert, std::vector<std::string>& out) {
  // Segments as (begin, end, is_match).
  struct Segment {
    std::size_t begin, end;
    bool match;
  };
  // The segments cover s without gaps, provided the matches are ascending and do not overlap.
  // Invert swaps the flags, so that Removed then keeps the matches and drops what lies between
  // them. For "a-b--c" cut at each "-", the segments are a, -, b, -, -, c, and the cases below are
  // traced with them.
  std::vector<Segment> segments;
  std::size_t pos = 0;
  for (const auto& [b, e] : found) {
    if (b > pos) segments.push_back({pos, b, invert});
    segments.push_back({b, e, !invert});
    pos = e;
  }
  if (pos < s.size()) segments.push_back({pos, s.size(), invert});

  std::vector<std::string> pieces;
  switch (behavior) {
    // Gives a, b, c.
    case SplitBehavior::Removed:
      for (const auto& g : segments) {
        if (!g.match) pieces.emplace_back(s.substr(g.begin, g.end - g.begin));
      }
      break;
    // Gives a, -, b, -, -, c.
    case SplitBehavior::Isolated:
      for (const auto& g : segments) pieces.emplace_back(s.substr(g.begin, g.end - g.begin));
      break;
    // Gives a, -, b, --, c: only matches that touch each other are joined, never a match with
    // ordinary text.
    case SplitBehavior::Contiguous: {
      bool last_match = false;
      for (const auto& g : segments) {
        if (g.match && last_match && !pieces.empty()) {
          pieces.back().append(s.substr(g.begin, g.end - g.begin));
        } else {
          pieces.emplace_back(s.substr(g.begin, g.end - g.begin));
        }
        last_match = g.match;
      }
      break;
    }
    // Gives a-, b-, -, c. A piece takes one match at most, so the second of two neighbouring
    // matches stands alone.
    case SplitBehavior::MergedWithPrevious: {
      bool previous_open = false;
      for (const auto& g : segments) {
        if (g.match && previous_open) {
          pieces.back().append(s.substr(g.begin, g.end - g.begin));
          previous_open = false;
        } else {
          pieces.emplace_back(s.substr(g.begin, g.end - g.begin));
          previous_open = !g.match;
        }
      }
      break;
    }
    // Gives a, -b, --c. The carry stays set through a run of matches, so the whole run ends up in
    // front of the text after it.
    case SplitBehavior::MergedWithNext: {
      bool carry = false;
      for (const auto& g : segments) {
        if (carry) {
          pieces.back().append(s.substr(g.begin, g.end - g.begin));
          carry = g.match;
        } else {
          pieces.emplace_back(s.substr(g.begin, g.end - g.begin));
          carry = g.match;
        }
      }
      break;
    }
  }
  for (auto& p : pieces) {
    if (!p.empty()) out.push_back(std::move(p));
  }
}

// Splits where `pred` holds for a code point, one match per code point.
template <typename Pred>
std::vector<std::pair<std::size_t, std::size_t>> find_chars(std::string_view s, Pred pred) {
  // Neighbouring hits stay separate ranges: "12" tested for digits gives (0, 1) and (1, 2).
  // Isolated keeps them apart and Contiguous joins them.
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t at = i;
    const char32_t c = next_code_point(s, i);
    if (pred(c)) out.emplace_back(at, i);
  }
  return out;
}

// ----------------------------------------------------------- Normalizers --

struct Normalizer {
  virtual ~Normalizer() = default;
  virtual std::string apply(std::string s) const = 0;
};

// Cleans, spaces out ideographs, strips accents and lowercases, in this order. With every step on,
// a capital E with acute, a tab and U+4E2D come out as "e", two spaces, the ideograph and a space:
// one space stands for the tab and one is set on each side of the ideograph.
struct BertNormalizer : Normalizer {
  bool clean_text = true, chinese = true, strip = true, lower = true;
  std::string apply(std::string s) const override {
    // Printable ASCII has nothing to clean, no ideographs and no accents, so such text goes
    // straight to lowercasing.
    const bool plain = std::all_of(s.begin(), s.end(), [](char ch) {
      const auto b = static_cast<unsigned char>(ch);
      return b >= 0x20 && b < 0x7F;
    });
    if ((clean_text || chinese) && !plain) {
      std::string out;
      out.reserve(s.size() + 8);
      for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80 && b >= 0x20 && b != 0x7F) {
          out.push_back(static_cast<char>(b));
          ++i;
          continue;
        }
        const char32_t c = next_code_point(s, i);
        if (clean_text) {
          // Tested before the blanks, which decides for U+0085: it is both a control character and
          // a blank, and it is dropped. U+FFFD is dropped too, so malformed bytes leave no trace
          // when cleaning is on.
          if (c == 0 || c == 0xFFFD || is_control(c)) continue;
          if (is_whitespace(c)) {
            out.push_back(' ');
            continue;
          }
        }
        if (chinese && is_cjk(c)) {
          // The spaces make each ideograph a word of its own for a pre-tokenizer that splits at
          // blanks.
          out.push_back(' ');
          text::append_utf8(out, c);
          out.push_back(' ');
          continue;
        }
        text::append_utf8(out, c);
      }
      s = std::move(out);
    }
    // NFD parts letters from their accents, without which strip_accents would find little to
    // remove. The text is not composed again, so Hangul syllables leave here as single jamo, and
    // the vocabulary has to hold them in that form.
    if (strip && !plain && !is_ascii(s)) s = strip_accents(normalize_form(s, NormalForm::NFD));
    if (lower) {
      if (is_ascii(s)) {
        for (char& c : s) {
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
      } else {
        s = lowercase(s);
      }
    }
    return s;
  }
};

struct FormNormalizer : Normalizer {
  NormalForm form;
  explicit FormNormalizer(NormalForm f) : form(f) {}
  std::string apply(std::string s) const override { return normalize_form(s, form); }
};

struct LowercaseNormalizer : Normalizer {
  std::string apply(std::string s) const override { return lowercase(s); }
};

struct StripAccentsNormalizer : Normalizer {
  std::string apply(std::string s) const override { return strip_accents(s); }
};

// Moves two byte offsets inwards and copies only once at the end. A text of blanks alone comes out
// empty, and encode_text then adds no ids for it.
struct StripNormalizer : Normalizer {
  bool left = true, right = true;
  std::string apply(std::string s) const override {
    std::size_t b = 0, e = s.size();
    if (left) {
      while (b < e) {
        std::size_t i = b;
        if (!is_whitespace(next_code_point(s, i))) break;
        b = i;
      }
    }
    if (right) {
      while (e > b) {
        // Walks back over continuation bytes to the start of the last character. For "a" followed
        // by U+3000, four bytes, start goes from 3 to 1, the blank is recognised there and e
        // becomes 1.
        std::size_t start = e - 1;
        while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        std::size_t i = start;
        if (!is_whitespace(next_code_point(s, i))) break;
        e = start;
      }
    }
    return s.substr(b, e - b);
  }
};

struct PrependNormalizer : Normalizer {
  std::string prefix;
  // An empty text stays empty, so that it does not gain a token from the prefix alone.
  std::string apply(std::string s) const override { return s.empty() ? s : prefix + s; }
};

// The content goes in literally, without group references. As find_all leaves out empty matches, a
// pattern such as "x*" inserts nothing between other letters.
struct ReplaceNormalizer : Normalizer {
  std::shared_ptr<Pattern> pattern;
  std::string content;
  std::string apply(std::string s) const override {
    const auto found = pattern->find_all(s);
    if (found.empty()) return s;
    std::string out;
    std::size_t pos = 0;
    for (const auto& [b, e] : found) {
      out.append(s, pos, b - pos);
      out.append(content);
      pos = e;
    }
    out.append(s, pos, std::string::npos);
    return out;
  }
};

struct SequenceNormalizer : Normalizer {
  std::vector<std::unique_ptr<Normalizer>> items;
  std::string apply(std::string s) const override {
    for (const auto& n : items) s = n->apply(std::move(s));
    return s;
  }
};

std::expected<std::shared_ptr<Pattern>, TokenizerError> read_pattern(const json& j) {
  if (j.is_object()) {
    // A literal is escaped and compiled like a regex, so both kinds of pattern run through the
    // same find_all.
    if (j.contains("String") && j["String"].is_string()) {
      return Pattern::compile(escape_literal(j["String"].get<std::string>()));
    }
    if (j.contains("Regex") && j["Regex"].is_string()) return Pattern::compile(j["Regex"].get<std::string>());
  }
  return fail("Unsupported pattern in tokenizer file");
}

// Builds one normalizer, and for a Sequence calls itself for each member. An unknown type fails
// the load, because leaving a step out would produce ids the model was not trained on.
std::expected<std::unique_ptr<Normalizer>, TokenizerError> read_normalizer(const json& j) {
  const std::string type = j.value("type", "");
  if (type == "BertNormalizer") {
    auto n = std::make_unique<BertNormalizer>();
    n->clean_text = j.value("clean_text", true);
    n->chinese = j.value("handle_chinese_chars", true);
    n->lower = j.value("lowercase", true);
    const auto& sa = j.contains("strip_accents") ? j["strip_accents"] : json();
    // If strip_accents is absent or null it follows the lowercase setting, which has to be read
    // first. Lowercase true with strip_accents null strips accents; an explicit false keeps them.
    n->strip = sa.is_boolean() ? sa.get<bool>() : n->lower;
    return n;
  }
  if (type == "NFC") return std::make_unique<FormNormalizer>(NormalForm::NFC);
  if (type == "NFD") return std::make_unique<FormNormalizer>(NormalForm::NFD);
  if (type == "NFKC") return std::make_unique<FormNormalizer>(NormalForm::NFKC);
  if (type == "NFKD") return std::make_unique<FormNormalizer>(NormalForm::NFKD);
  // The sentencepiece byte map mostly performs NFKC; reading it as NFKC
  // keeps the text and the ids close to the model's own.
  if (type == "Precompiled") return std::make_unique<FormNormalizer>(NormalForm::NFKC);
  if (type == "Lowercase") return std::make_unique<LowercaseNormalizer>();
  if (type == "StripAccents") return std::make_unique<StripAccentsNormalizer>();
  if (type == "Strip") {
    auto n = std::make_unique<StripNormalizer>();
    n->left = j.value("strip_left", true);
    n->right = j.value("strip_right", true);
    return n;
  }
  if (type == "Prepend") {
    auto n = std::make_unique<PrependNormalizer>();
    n->prefix = j.value("prepend", "");
    return n;
  }
  if (type == "Replace") {
    auto n = std::make_unique<ReplaceNormalizer>();
    auto p = read_pattern(j.contains("pattern") ? j["pattern"] : json());
    if (!p) return std::unexpected(p.error());
    n->pattern = *p;
    n->content = j.value("content", "");
    return n;
  }
  if (type == "Sequence") {
    auto n = std::make_unique<SequenceNormalizer>();
    if (j.contains("normalizers") && j["normalizers"].is_array()) {
      // The members run in the order of the file, and one that cannot be read fails the whole
      // sequence. Without a list the sequence is empty and passes the text on unchanged.
      for (const auto& item : j["normalizers"]) {
        auto sub = read_normalizer(item);
        if (!sub) return std::unexpected(sub.error());
        n->items.push_back(std::move(*sub));
      }
    }
    return n;
  }
  return fail(fmt::format("Unsupported normalizer type {} in tokenizer file", type.empty() ? "(none)" : type));
}

// -------------------------------------------------------- Pre-tokenizers --

struct PreTokenizer {
  virtual ~PreTokenizer() = default;
  // Splits `piece` further; `first` is set for the first piece of the text.
  virtual void apply(std::string_view piece, bool first, std::vector<std::string>& out) const = 0;
};

struct WhitespaceSplitPre : PreTokenizer {
  void apply(std::string_view s, bool, std::vector<std::string>& out) const override {
    split_with(s, find_chars(s, is_whitespace), SplitBehavior::Removed, false, out);
  }
};

// Blanks end a word and are dropped; every punctuation mark is a word of
// its own. One pass, without intermediate lists.
struct BertPre : PreTokenizer {
  void apply(std::string_view s, bool, std::vector<std::string>& out) const override {
    // Start is meaningful only while in_word is set. "don't  stop" gives don, ', t and stop; the
    // second blank finds no open word and adds nothing.
    std::size_t start = 0;
    bool in_word = false;
    for (std::size_t i = 0; i < s.size();) {
      const std::size_t at = i;
      const auto b = static_cast<unsigned char>(s[i]);
      char32_t c;
      if (b < 0x80) {
        c = b;
        ++i;
      } else {
        c = next_code_point(s, i);
      }
      const bool blank = is_whitespace(c);
      const bool punct = !blank && is_punctuation(c);
      if (blank || punct) {
        if (in_word) out.emplace_back(s.substr(start, at - start));
        in_word = false;
        if (punct) out.emplace_back(s.substr(at, i - at));
      } else if (!in_word) {
        start = at;
        in_word = true;
      }
    }
    if (in_word) out.emplace_back(s.substr(start));
  }
};

// \w+|[^\w\s]+
struct WhitespacePre : PreTokenizer {
  void apply(std::string_view s, bool, std::vector<std::string>& out) const override {
    // A piece ends wherever the kind changes, and a run of blanks is passed over because its kind
    // is 0. "a+=b c" gives a, +=, b and c: unlike in BertPre, neighbouring signs stay together.
    int kind = 0;  // 0 none, 1 word, 2 other
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size();) {
      const std::size_t at = i;
      const char32_t c = next_code_point(s, i);
      const int k = is_whitespace(c) ? 0 : (is_word_char(c) ? 1 : 2);
      if (k != kind) {
        if (kind != 0) out.emplace_back(s.substr(start, at - start));
        start = at;
        kind = k;
      }
    }
    if (kind != 0) out.emplace_back(s.substr(start));
  }
};

struct PunctuationPre : PreTokenizer {
  SplitBehavior behavior = SplitBehavior::Isolated;
  void apply(std::string_view s, bool, std::vector<std::string>& out) const override {
    split_with(s, find_chars(s, is_punctuation), behavior, false, out);
  }
};

// For "a12" the individual setting gives a, 1 and 2; otherwise the digits stay together as a and
// 12.
struct DigitsPre : PreTokenizer {
  bool individual = false;
  void apply(std::string_view s, bool, std::vector<std::string>& out) const override {
    split_with(s, find_chars(s, is_digit), individual ? SplitBehavior::Isolated : SplitBehavior::Contiguous, false,
               out);
  }
};

// With invert set, the pattern describes the pieces to keep, not the separators: \w+ with Removed
// then keeps the words and drops the rest.
struct SplitPre : PreTokenizer {
  std::shared_ptr<Pattern> pattern;
  SplitBehavior behavior = SplitBehavior::Isolated;
  bool invert = false;
  void apply(std::string_view s, bool, std::vector<std::string>& out) const override {
    split_with(s, pattern->find_all(s), behavior, invert, out);
  }
};

// Makes blanks visible as a replacement character and lets each word begin with it. With the
// prefix on, "a b" becomes U+2581 a U+2581 b, and the split yields two pieces, each led by the
// mark.
struct MetaspacePre : PreTokenizer {
  std::string replacement = "\u2581";
  enum class Prepend { Always, First, Never } prepend = Prepend::Always;
  bool split = true;
  void apply(std::string_view s, bool first, std::vector<std::string>& out) const override {
    std::string r;
    r.reserve(s.size() + replacement.size());
    const bool add = prepend == Prepend::Always || (prepend == Prepend::First && first);
    if (add && !s.starts_with(replacement)) r.append(replacement);
    for (char c : s) {
      if (c == ' ') {
        r.append(replacement);
      } else {
        r.push_back(c);
      }
    }
    // Without splitting, the model receives the whole stretch as one piece and finds the word
    // borders by the marks inside it.
    if (!split) {
      out.push_back(std::move(r));
      return;
    }
    std::vector<std::pair<std::size_t, std::size_t>> found;
    for (std::size_t at = r.find(replacement); at != std::string::npos; at = r.find(replacement, at + 1)) {
      found.emplace_back(at, at + replacement.size());
    }
    // MergedWithNext ties each mark to the text after it, the form in which such vocabularies hold
    // the start of a word.
    split_with(r, found, SplitBehavior::MergedWithNext, false, out);
  }
};

// The printable stand-ins of the 256 byte values used by byte-level models.
const std::array<std::string, 256>& byte_chars() {
  // Printable bytes stand for the code point of the same number; the others get 256, 257 and so on
  // in byte order. The space is the 33rd of these and becomes U+0120, a line feed U+010A. The
  // table is the vocabulary's alphabet, so its order must not change. It is built once, on first
  // use, which the language makes thread-safe.
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    int extra = 0;
    for (int b = 0; b < 256; ++b) {
      const bool printable = (b >= '!' && b <= '~') || (b >= 0xA1 && b <= 0xAC) || (b >= 0xAE && b <= 0xFF);
      char32_t cp = printable ? static_cast<char32_t>(b) : static_cast<char32_t>(256 + extra++);
      text::append_utf8(t[static_cast<std::size_t>(b)], cp);
    }
    return t;
  }();
  return table;
}

// Splits first and maps afterwards, since the pattern has to see real letters and blanks. "hello
// world" gains a leading space, splits into " hello" and " world", and each space then turns into
// U+0120.
struct ByteLevelPre : PreTokenizer {
  bool add_prefix_space = true;
  std::shared_ptr<Pattern> pattern;  // null: no split
  void apply(std::string_view s, bool, std::vector<std::string>& out) const override {
    std::string text;
    if (add_prefix_space && !s.empty() && s.front() != ' ') text.push_back(' ');
    text.append(s);
    std::vector<std::string> pieces;
    if (pattern) {
      split_with(text, pattern->find_all(text), SplitBehavior::Isolated, false, pieces);
    } else {
      pieces.push_back(std::move(text));
    }
    const auto& table = byte_chars();
    for (const auto& p : pieces) {
      std::string mapped;
      // Each byte maps to a code point below U+0800, so to two bytes at most, and the reserve is
      // enough.
      mapped.reserve(p.size() * 2);
      for (unsigned char b : p) mapped.append(table[b]);
      out.push_back(std::move(mapped));
    }
  }
};

// Each item works on the pieces left by the one before it, so their order matters. Without items
// the text passes through as one piece.
struct SequencePre : PreTokenizer {
  std::vector<std::unique_ptr<PreTokenizer>> items;
  void apply(std::string_view s, bool first, std::vector<std::string>& out) const override {
    std::vector<std::string> current{std::string(s)};
    for (const auto& item : items) {
      std::vector<std::string> next;
      for (const auto& piece : current) item->apply(piece, first, next);
      current = std::move(next);
    }
    for (auto& p : current) out.push_back(std::move(p));
  }
};

// The alternatives are tried from left to right, contractions first. A word takes one space before
// it along, and the branch with the lookahead leaves the last blank of a run for that word: "a  b"
// gives "a", " " and " b".
constexpr const char* kByteLevelPattern =
    R"('s|'t|'re|'ve|'m|'ll|'d| ?\p{L}+| ?\p{N}+| ?[^\s\p{L}\p{N}]+|\s+(?!\S)|\s+)";

// Works like read_normalizer: settings that are absent get defaults, a Sequence recurses, and an
// unknown type or behaviour fails the load.
std::expected<std::unique_ptr<PreTokenizer>, TokenizerError> read_pre_tokenizer(const json& j) {
  const std::string type = j.value("type", "");
  if (type == "BertPreTokenizer") return std::make_unique<BertPre>();
  if (type == "Whitespace") return std::make_unique<WhitespacePre>();
  if (type == "WhitespaceSplit") return std::make_unique<WhitespaceSplitPre>();
  if (type == "Punctuation") {
    auto p = std::make_unique<PunctuationPre>();
    auto b = parse_behavior(j.contains("behavior") ? j["behavior"] : json(), SplitBehavior::Isolated);
    if (!b) return std::unexpected(b.error());
    p->behavior = *b;
    return p;
  }
  if (type == "Digits") {
    auto p = std::make_unique<DigitsPre>();
    p->individual = j.value("individual_digits", false);
    return p;
  }
  if (type == "Split") {
    auto p = std::make_unique<SplitPre>();
    auto pattern = read_pattern(j.contains("pattern") ? j["pattern"] : json());
    if (!pattern) return std::unexpected(pattern.error());
    p->pattern = *pattern;
    auto b = parse_behavior(j.contains("behavior") ? j["behavior"] : json(), SplitBehavior::Isolated);
    if (!b) return std::unexpected(b.error());
    p->behavior = *b;
    p->invert = j.value("invert", false);
    return p;
  }
  if (type == "Metaspace") {
    auto p = std::make_unique<MetaspacePre>();
    p->replacement = j.value("replacement", std::string("\u2581"));
    // An empty replacement would delete the spaces and match at every position of the text.
    if (p->replacement.empty()) return fail("Metaspace replacement is empty in tokenizer file");
    p->split = j.value("split", true);
    // A prepend_scheme text takes precedence, and add_prefix_space is looked at only without it. A
    // scheme other than "first" and "never" leaves the default, Always, in place.
    if (j.contains("prepend_scheme") && j["prepend_scheme"].is_string()) {
      const auto scheme = j["prepend_scheme"].get<std::string>();
      if (scheme == "first") {
        p->prepend = MetaspacePre::Prepend::First;
      } else if (scheme == "never") {
        p->prepend = MetaspacePre::Prepend::Never;
      }
    } else if (j.contains("add_prefix_space") && j["add_prefix_space"].is_boolean() &&
               !j["add_prefix_space"].get<bool>()) {
      p->prepend = MetaspacePre::Prepend::Never;
    }
    return p;
  }
  if (type == "ByteLevel") {
    auto p = std::make_unique<ByteLevelPre>();
    p->add_prefix_space = j.value("add_prefix_space", true);
    // Without the regex the pattern stays null and apply maps the text as one piece, which suits
    // files where another pre-tokenizer has done the splitting.
    if (j.value("use_regex", true)) {
      auto pattern = Pattern::compile(kByteLevelPattern);
      if (!pattern) return std::unexpected(pattern.error());
      p->pattern = *pattern;
    }
    return p;
  }
  if (type == "Sequence") {
    auto p = std::make_unique<SequencePre>();
    if (j.contains("pretokenizers") && j["pretokenizers"].is_array()) {
      for (const auto& item : j["pretokenizers"]) {
        auto sub = read_pre_tokenizer(item);
        if (!sub) return std::unexpected(sub.error());
        p->items.push_back(std::move(*sub));
      }
    }
    return p;
  }
  return fail(fmt::format("Unsupported pre-tokenizer type {} in tokenizer file", type.empty() ? "(none)" : type));
}

// ----------------------------------------------------------------- Models --

struct StringHash {
  using is_transparent = void;
  // Together with the transparent equality this lets the maps be searched by string_view, so a
  // lookup in the inner loops of the models builds no string.
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using Vocab = std::unordered_map<std::string, std::int64_t, StringHash, std::equal_to<>>;

// Batch encoding calls these const methods from several threads at once, so an implementation must
// not change shared state in them.
struct Model {
  virtual ~Model() = default;
  // Appends the ids of one pre-tokenized piece.
  virtual void tokenize(std::string_view piece, std::vector<std::int64_t>& out) const = 0;
  virtual std::optional<std::int64_t> token_to_id(std::string_view token) const = 0;
  virtual std::size_t size() const = 0;
};

// Takes the longest vocabulary entry from the left, again and again, and does not go back on a
// choice. With un, ##aff and ##able in the vocabulary and no longer match, "unaffable" gives these
// three. Every piece but the first is looked up with the prefix.
struct WordPieceModel : Model {
  Vocab vocab;
  std::int64_t unk_id = 0;
  std::string prefix = "##";
  std::size_t max_chars = 100;

  void tokenize(std::string_view word, std::vector<std::int64_t>& out) const override {
    // The limit counts code points, not bytes, so a word in a script of three-byte characters has
    // the same room as an ASCII one.
    std::size_t chars = 0;
    for (std::size_t i = 0; i < word.size();) {
      next_code_point(word, i);
      ++chars;
    }
    if (chars > max_chars) {
      out.push_back(unk_id);
      return;
    }
    // Marks where this word's ids begin, as out already holds those of earlier pieces.
    const std::size_t mark = out.size();
    std::string buffer;
    std::size_t start = 0;
    while (start < word.size()) {
      std::size_t end = word.size();
      std::optional<std::int64_t> found;
      while (end > start) {
        const std::string_view sub = word.substr(start, end - start);
        if (start > 0) {
          buffer.assign(prefix);
          buffer.append(sub);
          if (auto it = vocab.find(std::string_view(buffer)); it != vocab.end()) found = it->second;
        } else if (auto it = vocab.find(sub); it != vocab.end()) {
          found = it->second;
        }
        if (found) break;
        // Step back one code point.
        --end;
        while (end > start && (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80) --end;
      }
      if (!found) {
        // If any part of the word is unknown, the ids found for it so far are withdrawn and one
        // unknown id stands for the whole word. With only un known, "unxyz" gives the unknown id,
        // not un followed by it.
        out.resize(mark);
        out.push_back(unk_id);
        return;
      }
      out.push_back(*found);
      start = end;
    }
  }
  std::optional<std::int64_t> token_to_id(std::string_view t) const override {
    auto it = vocab.find(t);
    return it == vocab.end() ? std::nullopt : std::optional(it->second);
  }
  std::size_t size() const override { return vocab.size(); }
};

// Starts from the single characters of a word and joins neighbouring symbols by ranked merges. The
// tables must stay as they are once loading is done, since the per-thread cache keeps results
// computed from them.
struct BpeModel : Model {
  Vocab vocab;
  std::vector<std::string> id_to_token;
  std::unordered_map<std::uint64_t, std::pair<std::uint32_t, std::int64_t>> merges;  // pair -> rank, new id
  std::optional<std::int64_t> unk_id;
  std::string prefix, suffix;
  bool fuse_unk = false, byte_fallback = false, ignore_merges = false;

  // Packs the pair into one integer, the first id in the upper half: (1, 2) becomes 4294967298.
  // Keys stay distinct as long as each id is non-negative and fits in 32 bits.
  static std::uint64_t key(std::int64_t a, std::int64_t b) {
    return (static_cast<std::uint64_t>(a) << 32) | static_cast<std::uint32_t>(b);
  }

  // Words recur in prose; each thread keeps the ids of the words it has
  // merged, per model (keyed by a serial number, never by address, so a
  // later model at the same address cannot read a stale entry).
  std::uint64_t serial = next_serial();
  // Counts from 1, so that no model shares the 0 of a fresh cache. The counter is atomic because
  // models may be built on different threads.
  static std::uint64_t next_serial() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
  }

  void tokenize(std::string_view word, std::vector<std::int64_t>& out) const override {
    struct Cache {
      std::uint64_t serial = 0;
      std::unordered_map<std::string, std::vector<std::int64_t>, StringHash, std::equal_to<>> words;
    };
    thread_local Cache cache;
    // The cache holds the words of one model at a time. A thread that switches between two models
    // empties it at each switch, which costs time but not correctness.
    if (cache.serial != serial) {
      cache.words.clear();
      cache.serial = serial;
    }
    if (auto it = cache.words.find(word); it != cache.words.end()) {
      out.insert(out.end(), it->second.begin(), it->second.end());
      return;
    }
    // Only the ids added from here on belong to this word; caching all of out would repeat the
    // earlier words at the next hit.
    const std::size_t mark = out.size();
    merge_word(word, out);
    // Bounds the memory per thread. The cache is emptied as a whole, which needs no record of use,
    // and common words are soon back in it.
    if (cache.words.size() >= 65536) cache.words.clear();
    cache.words.emplace(std::string(word), std::vector<std::int64_t>(out.begin() + static_cast<std::ptrdiff_t>(mark), out.end()));
  }

  void merge_word(std::string_view word, std::vector<std::int64_t>& out) const {
    // With this setting a word found whole in the vocabulary is taken at once; other words still
    // go through the merges.
    if (ignore_merges) {
      if (auto it = vocab.find(word); it != vocab.end()) {
        out.push_back(it->second);
        return;
      }
    }
    std::vector<std::int64_t> symbols;
    std::string buffer;
    bool last_unk = false;
    for (std::size_t i = 0; i < word.size();) {
      const std::size_t at = i;
      next_code_point(word, i);
      buffer.clear();
      // The prefix marks each character but the first and the suffix the last one. With the suffix
      // "_" and no prefix, "ab" is looked up as "a" and "b_". A word of one character gets the
      // suffix alone.
      if (at > 0) buffer.append(prefix);
      buffer.append(word.substr(at, i - at));
      if (i == word.size()) buffer.append(suffix);
      if (auto it = vocab.find(std::string_view(buffer)); it != vocab.end()) {
        symbols.push_back(it->second);
        last_unk = false;
        continue;
      }
      if (byte_fallback) {
        std::vector<std::int64_t> bytes;
        for (std::size_t k = at; k < i; ++k) {
          auto it = vocab.find(fmt::format("<0x{:02X}>", static_cast<unsigned char>(word[k])));
          if (it == vocab.end()) break;
          bytes.push_back(it->second);
        }
        // The byte tokens count only if the vocabulary has one for each byte of the character. For
        // U+00E9 these are the tokens of 0xC3 and 0xA9; if one is absent, the character is treated
        // as unknown.
        if (bytes.size() == i - at) {
          symbols.insert(symbols.end(), bytes.begin(), bytes.end());
          last_unk = false;
          continue;
        }
      }
      // Without an unknown token the character is left out. With fuse_unk a run of unknown
      // characters gives one id, otherwise one for each.
      if (unk_id) {
        if (!(fuse_unk && last_unk)) symbols.push_back(*unk_id);
        last_unk = true;
      }
    }
    // Each pass joins the one pair with the lowest rank, and the leftmost of equals because the
    // comparison is strict. With (u, g) at rank 0 and (h, u) at rank 1, h u g becomes h ug, and
    // the second merge no longer applies. The new neighbours may match further merges, so the
    // search starts over.
    while (symbols.size() > 1) {
      std::uint32_t best_rank = std::numeric_limits<std::uint32_t>::max();
      std::size_t best_at = 0;
      std::int64_t best_id = 0;
      for (std::size_t k = 0; k + 1 < symbols.size(); ++k) {
        auto it = merges.find(key(symbols[k], symbols[k + 1]));
        if (it != merges.end() && it->second.first < best_rank) {
          best_rank = it->second.first;
          best_at = k;
          best_id = it->second.second;
        }
      }
      // The maximum serves as "no pair found", so a real merge must not have that rank.
      if (best_rank == std::numeric_limits<std::uint32_t>::max()) break;
      symbols[best_at] = best_id;
      symbols.erase(symbols.begin() + static_cast<std::ptrdiff_t>(best_at) + 1);
    }
    out.insert(out.end(), symbols.begin(), symbols.end());
  }
  std::optional<std::int64_t> token_to_id(std::string_view t) const override {
    auto it = vocab.find(t);
    return it == vocab.end() ? std::nullopt : std::optional(it->second);
  }
  std::size_t size() const override { return vocab.size(); }
};

// Chooses the split with the highest sum of piece scores over the whole text, not greedily from
// the left. For "ab" with a and b at -1 and ab at -1.5, the single piece wins over -2.
struct UnigramModel : Model {
  struct Piece {
    std::int64_t id;
    double score;
  };
  std::unordered_map<std::string, Piece, StringHash, std::equal_to<>> pieces;
  std::int64_t unk_id = 0;
  double unk_score = 0;
  std::size_t max_piece_bytes = 1;
  bool byte_fallback = false;

  void tokenize(std::string_view s, std::vector<std::int64_t>& out) const override {
    const std::size_t n = s.size();
    struct Node {
      double score = -std::numeric_limits<double>::infinity();
      std::size_t from = 0;
      std::int64_t id = -1;
      bool reached = false;
    };
    // One node for each byte offset, holding the best way found to cover the text up to there: its
    // score, where its last piece began and that piece's id. Nodes inside a character stay
    // unreached.
    std::vector<Node> best(n + 1);
    best[0].reached = true;
    best[0].score = 0;
    for (std::size_t start = 0; start < n;) {
      std::size_t next_char = start;
      next_code_point(s, next_char);
      if (!best[start].reached) {
        start = next_char;
        continue;
      }
      bool single_found = false;
      // The end moves by whole characters and stops at the length of the longest piece, which
      // keeps the work in proportion to the text's length.
      for (std::size_t end = next_char; end <= n && end - start <= max_piece_bytes;) {
        auto it = pieces.find(s.substr(start, end - start));
        if (it != pieces.end()) {
          if (end == next_char) single_found = true;
          const double score = best[start].score + it->second.score;
          if (!best[end].reached || score > best[end].score) best[end] = {score, start, it->second.id, true};
        }
        if (end == n) break;
        next_code_point(s, end);
      }
      // Offers the unknown id for a character that is no piece by itself. Thus each character's
      // end is reached from its start, so the last node is reached too and the walk back from it
      // arrives at 0.
      if (!single_found) {
        const double score = best[start].score + unk_score;
        if (!best[next_char].reached || score > best[next_char].score) {
          best[next_char] = {score, start, unk_id, true};
        }
      }
      start = next_char;
    }
    std::vector<std::pair<std::size_t, std::int64_t>> path;  // (start byte, id)
    // The links lead from the end to the start, so the path is collected backwards and then
    // reversed. An empty text has an empty path.
    for (std::size_t at = n; at > 0; at = best[at].from) path.emplace_back(best[at].from, best[at].id);
    std::reverse(path.begin(), path.end());
    bool last_unk = false;
    for (std::size_t k = 0; k < path.size(); ++k) {
      const auto id = path[k].second;
      if (id == unk_id && byte_fallback) {
        const std::size_t b = path[k].first;
        // An unknown entry ends where the next entry starts, or at the end of the text. As in the
        // BPE model, byte tokens replace it only if there is one for each of its bytes.
        const std::size_t e = k + 1 < path.size() ? path[k + 1].first : n;
        std::vector<std::int64_t> bytes;
        for (std::size_t i = b; i < e; ++i) {
          auto it = pieces.find(fmt::format("<0x{:02X}>", static_cast<unsigned char>(s[i])));
          if (it == pieces.end()) break;
          bytes.push_back(it->second.id);
        }
        if (bytes.size() == e - b) {
          out.insert(out.end(), bytes.begin(), bytes.end());
          last_unk = false;
          continue;
        }
      }
      if (id == unk_id) {
        // Neighbouring unknown characters share one id. Characters written as byte tokens end such
        // a run.
        if (!last_unk) out.push_back(id);
        last_unk = true;
      } else {
        out.push_back(id);
        last_unk = false;
      }
    }
  }
  std::optional<std::int64_t> token_to_id(std::string_view t) const override {
    auto it = pieces.find(t);
    return it == pieces.end() ? std::nullopt : std::optional(it->second.id);
  }
  std::size_t size() const override { return pieces.size(); }
};

std::expected<std::unique_ptr<Model>, TokenizerError> read_model(const json& j) {
  if (!j.is_object()) return fail("Tokenizer file has no model");
  std::string type = j.value("type", "");
  // A BPE model has a vocabulary as well, so the merges are looked for first. A Unigram vocabulary
  // is an array of pieces with scores, a WordPiece one an object of ids.
  if (type.empty()) {
    // Older files leave the type out; the fields tell the kind.
    if (j.contains("merges")) {
      type = "BPE";
    } else if (j.contains("vocab") && j["vocab"].is_array()) {
      type = "Unigram";
    } else if (j.contains("vocab")) {
      type = "WordPiece";
    }
  }
  auto read_vocab = [&](Vocab& vocab) -> std::expected<void, TokenizerError> {
    if (!j.contains("vocab") || !j["vocab"].is_object()) return fail(fmt::format("{} model has no vocabulary", type));
    vocab.reserve(j["vocab"].size());
    for (const auto& [token, id] : j["vocab"].items()) {
      if (!id.is_number_integer()) return fail(fmt::format("{} vocabulary entry {} has no integer id", type, token));
      vocab.emplace(token, id.get<std::int64_t>());
    }
    return {};
  };
  if (type == "WordPiece") {
    auto m = std::make_unique<WordPieceModel>();
    if (auto r = read_vocab(m->vocab); !r) return std::unexpected(r.error());
    const std::string unk = j.value("unk_token", "[UNK]");
    auto it = m->vocab.find(unk);
    // The model uses this id without further checks, so a file whose vocabulary lacks the token is
    // refused.
    if (it == m->vocab.end()) return fail(fmt::format("WordPiece unknown token {} is not in the vocabulary", unk));
    m->unk_id = it->second;
    m->prefix = j.value("continuing_subword_prefix", "##");
    m->max_chars = j.value("max_input_chars_per_word", std::size_t{100});
    return m;
  }
  if (type == "BPE") {
    auto m = std::make_unique<BpeModel>();
    if (auto r = read_vocab(m->vocab); !r) return std::unexpected(r.error());
    auto text_or_empty = [&](const char* name) {
      return j.contains(name) && j[name].is_string() ? j[name].get<std::string>() : std::string();
    };
    m->prefix = text_or_empty("continuing_subword_prefix");
    m->suffix = text_or_empty("end_of_word_suffix");
    m->fuse_unk = j.value("fuse_unk", false);
    m->byte_fallback = j.value("byte_fallback", false);
    m->ignore_merges = j.value("ignore_merges", false);
    // The unknown token is optional for BPE, but one that is named has to exist.
    if (const auto unk = text_or_empty("unk_token"); !unk.empty()) {
      auto it = m->vocab.find(unk);
      if (it == m->vocab.end()) return fail(fmt::format("BPE unknown token {} is not in the vocabulary", unk));
      m->unk_id = it->second;
    }
    if (!j.contains("merges") || !j["merges"].is_array()) return fail("BPE model has no merges");
    // The rank is the position in the file: an earlier merge wins over a later one.
    std::uint32_t rank = 0;
    for (const auto& merge : j["merges"]) {
      std::string a, b;
      if (merge.is_string()) {
        const auto s = merge.get<std::string>();
        // The text form is cut at the first space, so a token that itself holds a space can only
        // be given in the pair form.
        const auto space = s.find(' ');
        if (space == std::string::npos) return fail(fmt::format("BPE merge {} is not two tokens", s));
        a = s.substr(0, space);
        b = s.substr(space + 1);
      } else if (merge.is_array() && merge.size() == 2 && merge[0].is_string() && merge[1].is_string()) {
        a = merge[0].get<std::string>();
        b = merge[1].get<std::string>();
      } else {
        return fail("BPE merge is neither a text nor a pair of texts");
      }
      const auto ia = m->vocab.find(a);
      const auto ib = m->vocab.find(b);
      // The second token loses its continuation prefix inside the joined one: with the prefix
      // "##", "un" and "##able" make "unable", and "##a" and "##b" make "##ab".
      std::string joined = a + (m->prefix.empty() || !b.starts_with(m->prefix) ? b : b.substr(m->prefix.size()));
      const auto ij = m->vocab.find(joined);
      if (ia == m->vocab.end() || ib == m->vocab.end() || ij == m->vocab.end()) {
        return fail(fmt::format("BPE merge {} {} names a token outside the vocabulary", a, b));
      }
      // A repeated pair keeps its first, lower rank. The counter moves on either way, so later
      // ranks still follow the file's positions.
      m->merges.try_emplace(BpeModel::key(ia->second, ib->second), rank++, ij->second);
    }
    return m;
  }
  if (type == "Unigram") {
    auto m = std::make_unique<UnigramModel>();
    if (!j.contains("vocab") || !j["vocab"].is_array()) return fail("Unigram model has no vocabulary");
    double min_score = 0;
    std::int64_t id = 0;
    for (const auto& entry : j["vocab"]) {
      if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() || !entry[1].is_number()) {
        return fail("Unigram vocabulary entry is not a piece and a score");
      }
      const auto piece = entry[0].get<std::string>();
      const double score = entry[1].get<double>();
      min_score = std::min(min_score, score);
      m->max_piece_bytes = std::max(m->max_piece_bytes, piece.size());
      // The id is the entry's position in the list. It moves on even for a repeated piece, which
      // keeps its first id, so the ids after it still agree with the file.
      m->pieces.try_emplace(piece, UnigramModel::Piece{id++, score});
    }
    if (!j.contains("unk_id") || !j["unk_id"].is_number_integer()) return fail("Unigram model has no unknown token");
    m->unk_id = j["unk_id"].get<std::int64_t>();
    if (m->unk_id < 0 || m->unk_id >= id) return fail("Unigram unknown token id is outside the vocabulary");
    // Below the score of every piece: with a lowest score of -12.5 an unknown character costs
    // -22.5. A path through known pieces is thereby favoured.
    m->unk_score = min_score - 10.0;
    m->byte_fallback = j.value("byte_fallback", false);
    return m;
  }
  return fail(fmt::format("Unsupported tokenizer model type {}", type.empty() ? "(none)" : type));
}

// --------------------------------------------------------- Post-processor --

struct TemplateItem {
  // A special item inserts its own ids; otherwise ids stays empty and sequence says which text
  // goes here. The type id applies to each id the item contributes, in both cases.
  bool special = false;
  int sequence = 0;  // 0 A, 1 B
  std::vector<std::int64_t> ids;
  std::int64_t type_id = 0;
};

struct PostProcessor {
  std::vector<TemplateItem> single, pair;
  // Counts only the ids that do not come from the texts, which is the room truncation has to
  // leave. For BertProcessing this is 2 for a single text and 3 for a pair, for RobertaProcessing
  // 2 and 4.
  std::size_t added(bool is_pair) const {
    std::size_t n = 0;
    for (const auto& item : is_pair ? pair : single) {
      if (item.special) n += item.ids.size();
    }
    return n;
  }
};

std::expected<std::vector<TemplateItem>, TokenizerError> read_template(const json& items, const json& specials) {
  std::vector<TemplateItem> out;
  if (!items.is_array()) return fail("Template post-processor without items");
  for (const auto& item : items) {
    TemplateItem t;
    if (item.contains("SpecialToken")) {
      const auto& s = item["SpecialToken"];
      const auto name = s.value("id", "");
      t.special = true;
      t.type_id = s.value("type_id", 0);
      if (!specials.is_object() || !specials.contains(name) || !specials[name].contains("ids")) {
        return fail(fmt::format("Template special token {} is not defined", name));
      }
      // A special token is named in the template and defined in a separate table, where it may
      // stand for several ids.
      for (const auto& id : specials[name]["ids"]) t.ids.push_back(id.get<std::int64_t>());
    } else if (item.contains("Sequence")) {
      const auto& s = item["Sequence"];
      // Any sequence id other than "B" counts as the first text.
      t.sequence = s.value("id", "A") == "B" ? 1 : 0;
      t.type_id = s.value("type_id", 0);
    } else {
      return fail("Template item is neither a special token nor a sequence");
    }
    out.push_back(std::move(t));
  }
  return out;
}

std::expected<PostProcessor, TokenizerError> read_post_processor(const json& j) {
  PostProcessor p;
  // Without a post-processor the sequences are joined as they are.
  p.single = {TemplateItem{false, 0, {}, 0}};
  // The second text gets type 1, so the two can still be told apart although no separator lies
  // between them.
  p.pair = {TemplateItem{false, 0, {}, 0}, TemplateItem{false, 1, {}, 1}};
  if (j.is_null()) return p;
  const std::string type = j.value("type", "");
  auto token_id = [&](const char* name) -> std::expected<std::int64_t, TokenizerError> {
    if (!j.contains(name) || !j[name].is_array() || j[name].size() != 2 || !j[name][1].is_number_integer()) {
      return fail(fmt::format("{} post-processor has no {} token", type, name));
    }
    return j[name][1].get<std::int64_t>();
  };
  if (type == "TemplateProcessing") {
    const json specials = j.contains("special_tokens") ? j["special_tokens"] : json::object();
    auto single = read_template(j.contains("single") ? j["single"] : json(), specials);
    if (!single) return std::unexpected(single.error());
    auto pair = read_template(j.contains("pair") ? j["pair"] : json(), specials);
    if (!pair) return std::unexpected(pair.error());
    p.single = std::move(*single);
    p.pair = std::move(*pair);
    return p;
  }
  if (type == "BertProcessing" || type == "RobertaProcessing") {
    auto cls = token_id("cls");
    if (!cls) return std::unexpected(cls.error());
    auto sep = token_id("sep");
    if (!sep) return std::unexpected(sep.error());
    const std::int64_t b_type = type == "BertProcessing" ? 1 : 0;
    // In a pair, Bert gives cls A sep B sep with types 0 0 0 1 1. Roberta puts a second sep before
    // B and leaves all types at 0.
    p.single = {{true, 0, {*cls}, 0}, {false, 0, {}, 0}, {true, 0, {*sep}, 0}};
    p.pair = {{true, 0, {*cls}, 0}, {false, 0, {}, 0}, {true, 0, {*sep}, 0}};
    if (type == "RobertaProcessing") p.pair.push_back({true, 0, {*sep}, 0});
    p.pair.push_back({false, 1, {}, b_type});
    p.pair.push_back({true, 0, {*sep}, b_type});
    return p;
  }
  // This kind adds no ids here, so the plain joining set up above stays.
  if (type == "ByteLevel") return p;
  if (type == "Sequence") {
    if (j.contains("processors") && j["processors"].is_array()) {
      for (const auto& item : j["processors"]) {
        if (item.value("type", "") == "ByteLevel") continue;
        auto sub = read_post_processor(item);
        if (!sub) return std::unexpected(sub.error());
        // Each processor brings a complete template, so a later one replaces an earlier one and
        // they are not combined. ByteLevel members are skipped above because their plain template
        // would wipe out the real one.
        p = std::move(*sub);
      }
    }
    return p;
  }
  return fail(fmt::format("Unsupported post-processor type {} in tokenizer file", type));
}

// A token matched in the raw text, before normalising. The strip flags let it swallow the blanks
// on its left or right.
struct AddedToken {
  std::string content;
  std::int64_t id = 0;
  bool lstrip = false, rstrip = false;
};

}  // namespace

// ------------------------------------------------------------ Tokenizer ---

struct TokenizerImpl {
  // The normalizer and the pre-tokenizer may be null, in which case the text passes that stage as
  // it is; from_json does not finish without a model.
  std::unique_ptr<Normalizer> normalizer;
  std::unique_ptr<PreTokenizer> pre_tokenizer;
  std::unique_ptr<Model> model;
  PostProcessor post;
  std::vector<AddedToken> added;       // longest first
  // Lets the scan dismiss most positions with one lookup and compare the token list only where a
  // token could begin. It must be filled together with the list, or a token would go unnoticed.
  std::array<bool, 256> added_first{};  // first bytes of added tokens
  std::optional<Padding> padding;

  // Splits the raw text at added tokens; each part is either an added
  // token's id or a stretch of ordinary text.
  void tokenize(std::string_view text, std::vector<std::int64_t>& out) const {
    std::size_t pos = 0;
    std::size_t segment_start = 0;
    bool first = true;
    // Encodes the ordinary text before a token. First is cleared even if that text is empty, so
    // what follows a token at the very start no longer counts as the beginning.
    auto flush = [&](std::size_t end) {
      if (end > segment_start) encode_text(text.substr(segment_start, end - segment_start), first, out);
      first = false;
    };
    while (pos < text.size()) {
      const auto b = static_cast<unsigned char>(text[pos]);
      const AddedToken* match = nullptr;
      if (added_first[b]) {
        // The longest token comes first in the list, so where one token is the beginning of
        // another the longer one wins.
        for (const auto& t : added) {
          if (text.compare(pos, t.content.size(), t.content) == 0) {
            match = &t;
            break;
          }
        }
      }
      if (match == nullptr) {
        // Moving by bytes is enough: a token in well-formed UTF-8 starts with a lead byte, so it
        // cannot match from the middle of a character.
        ++pos;
        continue;
      }
      std::size_t end = pos;
      if (match->lstrip) {
        while (end > segment_start && is_whitespace(static_cast<unsigned char>(text[end - 1]))) --end;
      }
      flush(end);
      out.push_back(match->id);
      pos += match->content.size();
      if (match->rstrip) {
        while (pos < text.size() && is_whitespace(static_cast<unsigned char>(text[pos]))) ++pos;
      }
      segment_start = pos;
    }
    if (text.size() > segment_start) encode_text(text.substr(segment_start), first, out);
  }

  void encode_text(std::string_view s, bool first, std::vector<std::int64_t>& out) const {
    std::string normalized = normalizer ? normalizer->apply(std::string(s)) : std::string(s);
    // Normalising can leave nothing, for instance of control characters. Stopping here keeps a
    // pre-tokenizer that adds a prefix from making a piece out of it.
    if (normalized.empty()) return;
    std::vector<std::string> pieces;
    if (pre_tokenizer) {
      pre_tokenizer->apply(normalized, first, pieces);
    } else {
      pieces.push_back(std::move(normalized));
    }
    for (const auto& piece : pieces) {
      if (!piece.empty()) model->tokenize(piece, out);
    }
  }
};

std::expected<Tokenizer, TokenizerError> Tokenizer::from_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(fmt::format("Failed to read tokenizer file {}: {}",
                                   paths::path_in_message(path), std::strerror(errno)));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return fail(fmt::format("Failed to read tokenizer file {}", paths::path_in_message(path)));
  auto t = from_json(buffer.str());
  // The messages of from_json name no file, so the path is put in front here.
  if (!t) return fail(fmt::format("{}: {}", paths::path_in_message(path), t.error().message));
  return t;
}

// An absent stage and a null one mean the same. Errors from each stage are handed on at once, so a
// Tokenizer is returned only if every part was understood.
std::expected<Tokenizer, TokenizerError> Tokenizer::from_json(std::string_view text) {
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return fail("Tokenizer file is not a JSON object");
  auto impl = std::make_shared<TokenizerImpl>();
  if (j.contains("normalizer") && !j["normalizer"].is_null()) {
    auto n = read_normalizer(j["normalizer"]);
    if (!n) return std::unexpected(n.error());
    impl->normalizer = std::move(*n);
  }
  if (j.contains("pre_tokenizer") && !j["pre_tokenizer"].is_null()) {
    auto p = read_pre_tokenizer(j["pre_tokenizer"]);
    if (!p) return std::unexpected(p.error());
    impl->pre_tokenizer = std::move(*p);
  }
  auto model = read_model(j.contains("model") ? j["model"] : json());
  if (!model) return std::unexpected(model.error());
  impl->model = std::move(*model);
  auto post = read_post_processor(j.contains("post_processor") ? j["post_processor"] : json());
  if (!post) return std::unexpected(post.error());
  impl->post = std::move(*post);
  if (j.contains("added_tokens") && j["added_tokens"].is_array()) {
    for (const auto& a : j["added_tokens"]) {
      if (!a.contains("id") || !a["id"].is_number_integer() || !a.contains("content") || !a["content"].is_string()) {
        return fail("Added token without id or content in tokenizer file");
      }
      AddedToken t{a["content"].get<std::string>(), a["id"].get<std::int64_t>(), a.value("lstrip", false),
                   a.value("rstrip", false)};
      // An empty token would match without moving the scan forward, which would then never end.
      if (t.content.empty()) continue;
      impl->added_first[static_cast<unsigned char>(t.content[0])] = true;
      impl->added.push_back(std::move(t));
    }
    // Brings the longest first, as the scan expects; tokens of equal length keep the file's order.
    std::stable_sort(impl->added.begin(), impl->added.end(),
                     [](const AddedToken& a, const AddedToken& b) { return a.content.size() > b.content.size(); });
  }
  Tokenizer tokenizer(impl);
  // Padding is the one encoding setting taken from the file. A length limit comes only from
  // set_truncation.
  if (j.contains("padding") && j["padding"].is_object()) {
    const auto& p = j["padding"];
    tokenizer.padding_ = Padding{p.value("pad_id", std::int64_t{0}), p.value("pad_type_id", std::int64_t{0}),
                                 p.value("pad_token", std::string("[PAD]"))};
  }
  return tokenizer;
}

std::expected<void, TokenizerError> Tokenizer::set_truncation(std::size_t max_length) {
  // Takes the larger of the two templates, as the same limit serves single texts and pairs. With 3
  // special ids a limit of 3 is refused and 4 leaves room for one id of text. After a refusal the
  // earlier limit stays in force.
  const std::size_t specials = std::max(impl_->post.added(false), impl_->post.added(true));
  if (max_length <= specials) {
    return fail(fmt::format("Truncation length {} leaves no room next to {} special tokens", max_length, specials));
  }
  max_length_ = max_length;
  return {};
}

// The one path behind all encode methods. A null second means a single text; an empty second is
// still a pair and gets the pair's template.
std::expected<Encoding, TokenizerError> Tokenizer::encode_one(std::string_view first, const std::string_view* second,
                                                              bool add_special_tokens) const {
  std::array<std::vector<std::int64_t>, 2> seq;
  impl_->tokenize(first, seq[0]);
  if (second != nullptr) impl_->tokenize(*second, seq[1]);
  const bool is_pair = second != nullptr;

  if (max_length_) {
    const std::size_t specials = add_special_tokens ? impl_->post.added(is_pair) : 0;
    // Taking the smaller value off keeps the unsigned result from wrapping below 0.
    const std::size_t target = *max_length_ - std::min(*max_length_, specials);
    std::size_t n1 = seq[0].size();
    std::size_t n2 = seq[1].size();
    if (n1 + n2 > target) {
      if (!is_pair) {
        n1 = target;
      } else {
        // Longest first: the shorter text keeps all it can of its half.
        const std::size_t half = target / 2;
        // With a target of 9, half is 4. Lengths 3 and 20 become 3 and 6; if both are long they
        // become 5 and 4, the odd place going to the first. The sum exceeds the target here, so
        // the resizes below only ever shorten.
        if (n1 <= half) {
          n2 = target - n1;
        } else if (n2 <= half) {
          n1 = target - n2;
        } else {
          n1 = half + target % 2;
          n2 = half;
        }
      }
      // Cuts at the end of each text and before the template is applied, so a closing separator is
      // not lost.
      seq[0].resize(n1);
      seq[1].resize(n2);
    }
  }

  Encoding e;
  if (!add_special_tokens) {
    // Without special tokens the template is left aside: the texts follow each other with types 0
    // and 1.
    for (int k = 0; k < (is_pair ? 2 : 1); ++k) {
      e.ids.insert(e.ids.end(), seq[k].begin(), seq[k].end());
      e.type_ids.insert(e.type_ids.end(), seq[k].size(), k);
    }
  } else {
    // The template alone fixes the order. An item takes either its own ids or one of the shortened
    // sequences.
    for (const auto& item : is_pair ? impl_->post.pair : impl_->post.single) {
      const auto& ids = item.special ? item.ids : seq[static_cast<std::size_t>(item.sequence)];
      e.ids.insert(e.ids.end(), ids.begin(), ids.end());
      e.type_ids.insert(e.type_ids.end(), ids.size(), item.type_id);
    }
  }
  e.attention_mask.assign(e.ids.size(), 1);
  return e;
}

std::expected<Encoding, TokenizerError> Tokenizer::encode(std::string_view text, bool add_special_tokens) const {
  return encode_one(text, nullptr, add_special_tokens);
}

std::expected<Encoding, TokenizerError> Tokenizer::encode_pair(std::string_view first, std::string_view second,
                                                               bool add_special_tokens) const {
  return encode_one(first, &second, add_special_tokens);
}

// Fills up on the right to the longest of this batch, not to a fixed length. Lengths 3 and 5 add
// two pad ids with mask 0 to the first. Without a padding setting the lengths stay unequal.
void Tokenizer::pad(std::vector<Encoding>& encodings) const {
  if (!padding_) return;
  std::size_t longest = 0;
  for (const auto& e : encodings) longest = std::max(longest, e.ids.size());
  for (auto& e : encodings) {
    const std::size_t missing = longest - e.ids.size();
    e.ids.insert(e.ids.end(), missing, padding_->pad_id);
    e.type_ids.insert(e.type_ids.end(), missing, padding_->pad_type_id);
    e.attention_mask.insert(e.attention_mask.end(), missing, 0);
  }
}

std::expected<std::vector<Encoding>, TokenizerError> Tokenizer::encode_batch(std::span<const std::string> texts,
                                                                             bool add_special_tokens) const {
  // Sized beforehand so that each task writes only its own element. This needs no lock and keeps
  // the order of the texts.
  std::vector<Encoding> out(texts.size());
  tbb::parallel_for(std::size_t{0}, texts.size(), [&](std::size_t i) {
    // encode_one has no failure path of its own; a result is always there.
    out[i] = *encode_one(texts[i], nullptr, add_special_tokens);
  });
  // Has to wait until all tasks are done, as the longest encoding is not known before.
  pad(out);
  return out;
}

std::expected<std::vector<Encoding>, TokenizerError> Tokenizer::encode_pair_batch(
    std::span<const std::pair<std::string, std::string>> pairs, bool add_special_tokens) const {
  std::vector<Encoding> out(pairs.size());
  tbb::parallel_for(std::size_t{0}, pairs.size(), [&](std::size_t i) {
    const std::string_view second = pairs[i].second;
    // The pointer refers to the task's own view, which outlives the call; the text itself stays in
    // pairs.
    out[i] = *encode_one(pairs[i].first, &second, add_special_tokens);
  });
  pad(out);
  return out;
}

// Added tokens are asked first, so their id wins if the model's vocabulary has the same text under
// another one.
std::optional<std::int64_t> Tokenizer::token_to_id(std::string_view token) const {
  for (const auto& a : impl_->added) {
    if (a.content == token) return a.id;
  }
  return impl_->model->token_to_id(token);
}

// Counts the model's own entries. Added tokens outside that vocabulary are not included, so an id
// can lie at or above this number.
std::size_t Tokenizer::vocab_size() const { return impl_->model->size(); }

}  // namespace marl_core::embed
