// Bounded random-input run over the parser, the quantity scanner, the chips
// and the expression builder: fixed seeds, so every run sees the same inputs.
// Each input must leave the invariants intact: spans inside the text and on
// character boundaries, ranges ordered, and every built expression accepted
// by SQLite's FTS5 parser.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "query/chips.h"
#include "query/parse.h"
#include "query/term_groups.h"
#include "query/test_fts_index.h"
#include "query/text_basics.h"
#include "text/unicode.h"
#include "units/quantities.h"

namespace marl_core::query {
namespace {

// Each of the two tests below runs this many inputs, and every input goes through all the checks
// in check_input.
constexpr int kInputsPerKind = 10000;

// Pieces that steer random inputs toward the interesting paths.
const std::array<std::string, 52> kPieces = {"\"",
                                             "\u201C",
                                             "\u201D",
                                             " ",
                                             "  ",
                                             "\t",
                                             "\u3000",
                                             "\u00A0",
                                             "-",
                                             "\u2013",
                                             "\u2212",
                                             "<",
                                             ">",
                                             "<=",
                                             ">=",
                                             "\u2264",
                                             "\u2265",
                                             "..",
                                             "...",
                                             "\u2026",
                                             "~",
                                             "to",
                                             "TO",
                                             "5",
                                             "3.3",
                                             "1,000",
                                             "1,5",
                                             "0",
                                             "99999999999999999999999",
                                             "V",
                                             "mA",
                                             "k\u03A9",
                                             "\u2126",
                                             "\u00B5F",
                                             "uF",
                                             "MHz",
                                             "%",
                                             "$",
                                             "\u20AC",
                                             "\u00B1",
                                             "bn",
                                             "million",
                                             "\u6771\u4EAC",
                                             "\u00E9",
                                             "e\u0301",
                                             "\xFF",
                                             "\xE2\x82",
                                             "\xEE\x80\x80",
                                             "*",
                                             "(",
                                             "[V]",
                                             "vs"};

// Plausible queries that mutated_seed damages slightly, so that inputs get deep into the parser
// more often than pure noise would.
const std::array<std::string, 12> kSeeds = {
    "3.3 to 5 V ldo regulator -switching",
    "\"low noise\" amplifier < 50mA",
    "10uF 100k\u03A9 capacitor table",
    "$5 to 10 million budget figure",
    "x-ray -x-ray 2020-2021 Wi-Fi",
    "\u2265 10 kHz \u00B15 V 1.8 3.3 5.5 V",
    "ESR vs ripple \"open phrase",
    "3..5 <50xyz 5 s 5 a",
    "\u6771\u4EAC\u90FD \uFF13\uFF36 caf\u00E9",
    "<= 50 mA 2 weeks 3hr 50bps",
    "analog digital converter ADC",
    "(mA) [V] 0.1 V to 5 V",
};

// Collects the offsets at which a character starts, plus the end of the text, by stepping with the
// length decode_at reports. Empty text gives just 0. These are the only offsets at which a span
// may start or end.
std::set<std::size_t> boundaries(std::string_view text) {
  std::set<std::size_t> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    out.insert(pos);
    std::size_t len = 1;
    text::decode_at(text, pos, len);
    pos += len;
  }
  out.insert(text.size());
  return out;
}

// Joins up to 24 parts, each a raw byte, a printable ASCII character or a whole entry of kPieces.
// The result can be empty, and it can be longer than 24 bytes because a piece may hold several.
std::string random_input(std::mt19937& rng) {
  std::uniform_int_distribution<int> kind(0, 2);
  std::uniform_int_distribution<int> length(0, 24);
  std::string out;
  const int n = length(rng);
  for (int i = 0; i < n; ++i) {
    switch (kind(rng)) {
      case 0:
        // Any byte value is possible, including NUL and bytes that are not valid UTF-8.
        out.push_back(static_cast<char>(rng() & 0xFF));
        break;
      case 1:
        // 0x5F values from 0x20 on cover 0x20 to 0x7E, the printable ASCII range.
        out.push_back(static_cast<char>(0x20 + rng() % 0x5F));
        break;
      default:
        out += kPieces[rng() % kPieces.size()];
        break;
    }
  }
  return out;
}

// Applies one to four edits to a random seed. They work on bytes, not characters, so they can
// split a multi-byte character and leave malformed UTF-8 behind.
std::string mutated_seed(std::mt19937& rng) {
  std::string s = kSeeds[rng() % kSeeds.size()];
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    // The position may equal the size, where an insertion appends. Erasing and overwriting skip
    // that position because no byte stands there.
    const std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 4) {
      case 0:
        s.insert(at, kPieces[rng() % kPieces.size()]);
        break;
      case 1:
        // Up to three bytes are asked for; erase stops at the end of the string by itself.
        if (at < s.size()) s.erase(at, 1 + rng() % 3);
        break;
      case 2:
        if (at < s.size()) s[at] = static_cast<char>(rng() & 0xFF);
        break;
      default:
        s.insert(at, 1, static_cast<char>(rng() & 0xFF));
        break;
    }
  }
  return s;
}

// Accepts an empty span, start equal to end. A failed ASSERT returns from this function only, so
// check_input carries on and the test loop is what stops the run.
void check_span(const std::set<std::size_t>& ok, std::size_t start, std::size_t end,
                std::size_t size, const std::string& what) {
  ASSERT_LE(start, end) << what;
  ASSERT_LE(end, size) << what;
  ASSERT_TRUE(ok.contains(start)) << what << " start " << start;
  ASSERT_TRUE(ok.contains(end)) << what << " end " << end;
}

// Runs one input through the text helpers, parser, chips, edits, expression builder and quantity
// scanner. Results cast to void are not compared with anything; those calls only have to return.
// The trace adds the input to each failure message, which is needed to reproduce it.
void check_input(const std::string& text, const testing::FtsIndex& index) {
  SCOPED_TRACE(::testing::PrintToString(text));
  const auto ok = boundaries(text);

  // Text basics.
  for (const ByteSpan& s : query_word_spans(text))
    check_span(ok, s.start, s.end, text.size(), "word");
  for (const std::string& t : tokenize_query_text(text)) {
    ASSERT_FALSE(t.empty());
    // In FTS5 syntax a quote delimits a string and an asterisk marks a prefix, so neither may be
    // left inside a token.
    ASSERT_EQ(t.find_first_of("\" *"), std::string::npos);
  }
  (void)fold_query_text(text);
  (void)strip_highlight_marks(text);
  (void)canonical_kind_word(text);

  // Parser and chips.
  const ParsedQuery p = parse_query(text);
  for (const auto& t : p.terms) check_span(ok, t.start, t.end, text.size(), "term");
  for (const auto& t : p.exclusions) check_span(ok, t.start, t.end, text.size(), "exclusion");
  for (const auto& ph : p.phrases) check_span(ok, ph.start, ph.end, text.size(), "phrase");
  for (const auto& h : p.hints) check_span(ok, h.start, h.end, text.size(), "hint");
  for (const auto& r : p.ranges) {
    check_span(ok, r.start, r.end, text.size(), "range");
    // A NaN bound has no order, and any comparison with it is false, so ASSERT_LE would fail on
    // it.
    if (r.kind == ValueRangeKind::Range && !std::isnan(r.value) && !std::isnan(r.upper)) {
      ASSERT_LE(r.value, r.upper);
    }
  }
  for (const QueryTermChip& c : build_query_chips(p)) {
    check_span(ok, c.start, c.end, text.size(), "chip");
    // A chip's span must always be one that remove_query_span accepts, so that every chip can be
    // taken out of the query.
    ASSERT_TRUE(remove_query_span(text, c.start, c.end).has_value());
  }
  // Edits with arbitrary offsets are refused or keep the text well formed.
  for (int k = 0; k < 3; ++k) {
    // The modulus is size + 2, so the offset can also fall one past the end: a text of 5 bytes
    // gives 0 to 6, and 6 must be refused.
    const std::size_t a =
        text.empty() ? 0
                     : static_cast<std::size_t>(std::hash<std::string>{}(text) + k * 7919) %
                           (text.size() + 2);
    // The cut is 0, 1 or 2 bytes long, so b can lie past the end or inside a character. With k at
    // 0 it is empty, which is still valid on a boundary.
    const std::size_t b = a + static_cast<std::size_t>(k);
    const auto cut = remove_query_span(text, a, b);
    // Works out the expected verdict from the boundary set alone, then requires removal to succeed
    // in exactly these cases.
    const bool valid = a <= b && b <= text.size() && ok.contains(a) && ok.contains(b);
    ASSERT_EQ(cut.has_value(), valid) << a << ".." << b;
  }
  (void)validate_value_filter(text, text, text);
  // The returned selection refers to the edited text, so it is checked against edit.text and not
  // against the input.
  const QueryEdit edit = apply_example_chip(text, "range");
  ASSERT_LE(edit.selection_start, edit.selection_end);
  ASSERT_LE(edit.selection_end, edit.text.size());

  // Expressions: every group, each mode, and the exclusions.
  AcronymExpansion e;
  e.first_term = 0;
  // A query without terms has nothing for the expansion to cover, so the count drops to 0.
  e.term_count = p.terms.empty() ? 0 : 1;
  // Both fields carry the raw input, so quotes, operators and broken bytes reach the expression
  // builder through the expansion as well as through the parsed terms.
  e.items = {AcronymVariant{text, "also:" + text}};
  const auto groups = split_term_groups(p, {e}, {"facet:table"});
  for (const MatchMode mode : {MatchMode::AllWords, MatchMode::ExactWords, MatchMode::AnyWord,
                               MatchMode::VocabularyExpansion}) {
    for (const TermGroup& g : groups) {
      ASSERT_FALSE(g.variants.empty());
      const std::string expr = format_term_group(g, mode);
      // Only acceptance by the FTS5 parser counts here; whether the page matches is not looked at.
      const auto r = index.match(expr);
      ASSERT_TRUE(r.accepted) << expr << ": " << r.error;
    }
    // An input may yield no exclusion expression, and then there is nothing to match.
    if (const auto not_part = build_exclusion_terms(p.exclusions, mode)) {
      const auto r = index.match(*not_part);
      ASSERT_TRUE(r.accepted) << *not_part << ": " << r.error;
    }
  }

  // Quantities.
  for (const units::Quantity& q : units::scan_quantities(text)) {
    check_span(ok, q.start, q.end, text.size(), "quantity");
    // Finiteness is tested by itself because an infinite upper bound would pass the order check
    // that follows.
    ASSERT_TRUE(std::isfinite(q.lo) && std::isfinite(q.hi));
    ASSERT_LE(q.lo, q.hi);
    ASSERT_FALSE(q.spans.empty());
    // A quantity may consist of several pieces, and each has to lie inside the quantity's own span
    // as well as on character boundaries.
    for (const ByteSpan& s : q.spans) {
      check_span(ok, s.start, s.end, text.size(), "quantity piece");
      ASSERT_GE(s.start, q.start);
      ASSERT_LE(s.end, q.end);
    }
  }
  (void)units::quantity_tags_for_text(text);
  (void)units::parse_value_with_unit(text);
  (void)units::unit_spelling_variants(text);
}

TEST(RandomInputs, RandomBytesKeepEveryInvariant) {
  // One index serves all inputs, since check_input takes it by const reference and only matches
  // against it.
  testing::FtsIndex index;
  index.add_page("ldo regulator 3.3 V low noise amplifier \u6771\u200B\u4EAC table");
  // The seed makes a failure repeatable. The engine's sequence is set by the C++ standard, but
  // random_input also uses uniform_int_distribution, whose results can differ between standard
  // libraries.
  std::mt19937 rng(0x5eed1);
  for (int i = 0; i < kInputsPerKind; ++i) {
    check_input(random_input(rng), index);
    // Fatal failures inside check_input do not leave this loop, so without this check one defect
    // could be reported for thousands of inputs.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(RandomInputs, MutatedQueriesKeepEveryInvariant) {
  testing::FtsIndex index;
  index.add_page("ldo regulator 3.3 V low noise amplifier \u6771\u200B\u4EAC table");
  // Another seed than in the test above, and mutated_seed draws from the engine directly, without
  // a distribution.
  std::mt19937 rng(0x5eed2);
  for (int i = 0; i < kInputsPerKind; ++i) {
    check_input(mutated_seed(rng), index);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace marl_core::query
