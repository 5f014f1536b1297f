/*
 * Judges a page by the shape of its text: which kind it is, whether it talks statistics, which tag
 * words it gets and which drawing views it names. classify_page_kind tries its rules from the
 * cheapest and most certain to the loosest, and the first that fits decides, so moving one changes
 * the kinds of pages that fit several. Its result, the captions and the statistics flag are inputs
 * of build_page_tags, while collect_drawing_views works on the page text alone. Nothing is kept
 * between calls apart from constant tables.
 */
#include "cards/page_kind.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "text/page_text.h"
#include "text/unicode.h"

namespace marl_core::cards {

namespace {

using text::trim;
using text::trim_end;

// TeX sets its leaders as dots a space apart (". . . ."); the page number
// may stand in a cell of its own ("| Scope . . . . | 4 |").
bool ends_with_spaced_dots(std::string_view s) {
  int dots = 0;
  // Strips one blank and dot per turn from the end: "Scope . . . ." loses four pairs and
  // qualifies, while "etc. . ." has just two.
  while (s.size() >= 2 && s.back() == '.' && s[s.size() - 2] == ' ') {
    ++dots;
    s.remove_suffix(2);
  }
  return dots >= 4;
}

bool is_contents_leader_line(std::string_view line) {
  std::string_view s = trim_end(line);
  while (!s.empty() && ((s.back() >= '0' && s.back() <= '9') || s.back() == '|'))
    s.remove_suffix(1);
  // The page number and any cell bars are gone by now, so "Intro ..... 1" has become "Intro ....."
  // and passes the test for four dots in a row. A single ellipsis character counts as well.
  s = trim_end(s);
  if (text::ends_with(s, "....") || text::ends_with(s, "\xE2\x80\xA6")) return true;
  // Blanks are stripped too this time, to get past a page number in its own cell: "| Scope . . . .
  // | 4 |" shrinks to "| Scope . . . .". A blank before a dot survives, because the loop stops at
  // the dot.
  while (!s.empty() && ((s.back() >= '0' && s.back() <= '9') || s.back() == '|' || s.back() == ' '))
    s.remove_suffix(1);
  return ends_with_spaced_dots(s);
}

// `line` comes trimmed.
bool is_reference_line(std::string_view line) {
  // Too short to hold a year; it also makes reading line[0] further down valid.
  if (line.size() <= 3) return false;
  // The first run of exactly four digits whose value is a year decides.
  bool has_year = false;
  for (std::size_t i = 0; i < line.size();) {
    if (!(line[i] >= '0' && line[i] <= '9')) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < line.size() && line[j] >= '0' && line[j] <= '9') ++j;
    if (j - i == 4) {
      // Exactly four ASCII digits, so the conversion can neither throw nor overflow.
      const int value = std::stoi(std::string(line.substr(i, 4)));
      if (value >= 1900 && value <= 2099) {
        has_year = true;
        break;
      }
    }
    // Skips the whole run of digits. A part number such as "12019" is passed over as five digits
    // and does not count as the year 2019.
    i = j;
  }
  if (!has_year) return false;
  if (text::contains(text::to_lower(line), "et al")) return true;
  // Counts up to four digits although three is the most allowed, so that a longer number is seen
  // as too long rather than cut to three.
  auto leading_digits = [&](std::size_t from) {
    std::size_t k = from;
    while (k < line.size() && k - from < 4 && line[k] >= '0' && line[k] <= '9') ++k;
    return k - from;
  };
  // "[12] Smith, 2019" has n = 2 and the bracket at index 3. Four digits or an empty bracket do
  // not count as a reference mark.
  if (line[0] == '[') {
    const std::size_t n = leading_digits(1);
    if (n >= 1 && n <= 3 && 1 + n < line.size() && line[1 + n] == ']') return true;
  }
  const std::size_t n = leading_digits(0);
  if (n >= 1 && n <= 3 && n < line.size() && line[n] == '.') {
    // A digit after the dot means a decimal or a section number: "12. Smith 2004" is a reference,
    // "3.5 mm since 2010" is not.
    if (n + 1 == line.size() || !(line[n + 1] >= '0' && line[n + 1] <= '9')) return true;
  }
  return false;
}

// Calls `fn` with each maximal run of word characters.
template <typename Fn>
void for_each_word_token(std::string_view s, Fn fn) {
  // npos means that no token is open. The text is decoded character by character, so a letter
  // outside ASCII does not split a word.
  std::size_t start = std::string_view::npos;
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t len = 1;
    const char32_t ch = text::decode_at(s, pos, len);
    if (text::is_word_char(ch)) {
      if (start == std::string_view::npos) start = pos;
    } else if (start != std::string_view::npos) {
      fn(s.substr(start, pos - start));
      start = std::string_view::npos;
    }
    pos += len;
  }
  // A token that reaches the end of the text has no character after it to close it.
  if (start != std::string_view::npos) fn(s.substr(start));
}

// Recognises cells such as ":---:" from the line under a table's header. It is also true of an
// empty cell, which the caller excludes before.
bool is_alignment_cell(std::string_view cell) {
  return std::all_of(cell.begin(), cell.end(), [](char c) { return c == ':' || c == '-'; });
}

}  // namespace

PageKind classify_page_kind(std::string_view body) {
  if (text::word_chars_at_most(body, 5)) return PageKind::NearlyEmpty;

  const std::vector<std::string_view> lines = text::split_lines(body);
  const auto leaders = std::count_if(lines.begin(), lines.end(), is_contents_leader_line);
  // Three leader lines are needed, so one or two stray lines of dots do not make a contents page.
  if (leaders > 2) return PageKind::Contents;

  // Each line trimmed once: blank, a reference, a table row.
  std::size_t non_blank = 0;
  std::size_t references = 0;
  std::vector<std::string_view> rows;
  for (std::string_view line : lines) {
    const std::string_view t = trim(line);
    if (t.empty()) continue;
    ++non_blank;
    if (is_reference_line(t)) ++references;
    if (t.front() == '|') rows.push_back(line);
  }
  // At least six references making up 40% of the non-blank lines, in whole numbers: 6 of 15 gives
  // 30 >= 30 and passes, 6 of 16 gives 30 < 32 and fails.
  if (references >= 6 && 5 * references >= 2 * non_blank) return PageKind::References;

  std::size_t plus_minus = 0;
  // Counts the plus-minus sign by its two UTF-8 bytes, hence the step of 2.
  for (std::size_t at = body.find("\xC2\xB1"); at != std::string_view::npos;
       at = body.find("\xC2\xB1", at + 2))
    ++plus_minus;
  std::size_t views = 0;
  std::size_t limits = 0;
  // The words counted below: a page where none of them stands is not split
  // into word tokens.
  static constexpr std::string_view kCounted[] = {"VIEW", "SCALE", "DETAIL", "SECTION",
                                                  "MAX",  "MIN",   "REF",    "TYP"};
  // A plain substring search, so "MAXIMUM" gets past it and is then turned down by the token
  // comparison. A word counted below must also be covered by this list, or pages that hold no
  // other listed word would miss it.
  if (std::any_of(std::begin(kCounted), std::end(kCounted),
                  [&](std::string_view w) { return text::contains(body, w); })) {
    for_each_word_token(body, [&](std::string_view token) {
      // Every token counted here ends in an ASCII capital.
      if (!text::is_ascii_upper(static_cast<unsigned char>(token.back()))) return;
      if ((token.size() >= 4 && text::ends_with(token, "VIEW")) || token == "SCALE" ||
          token == "DETAIL" || token == "SECTION")
        ++views;
      else if (token == "MAX" || token == "MIN" || token == "REF" || token == "TYP")
        ++limits;
    });
  }
  // Limit words alone are not enough, since the header of a ratings table is full of MIN, TYP and
  // MAX. Three plus-minus signs, one view and four limits give 8 in total with 4 of the stronger
  // signs, which makes a drawing.
  if (plus_minus + views + limits >= 8 && plus_minus + views >= 2 && rows.size() < 3)
    return PageKind::Drawing;

  if (rows.size() >= 3) {
    std::size_t cells = 0;
    std::size_t chars = 0;
    for (std::string_view row : rows) {
      std::size_t start = 0;
      // start may equal the row's size, which substr accepts, and the piece after a closing bar is
      // then empty. "| A | B |" splits into an empty piece, A, B and another empty piece, so it
      // counts two cells.
      while (start <= row.size()) {
        std::size_t bar = row.find('|', start);
        if (bar == std::string_view::npos) bar = row.size();
        const std::string_view cell = trim(row.substr(start, bar - start));
        if (!cell.empty() && !is_alignment_cell(cell)) {
          ++cells;
          chars += text::char_count(cell);
        }
        start = bar + 1;
      }
    }
    // The average is rounded down, so 249 characters in 10 cells still pass as 24. The first test
    // prevents a division by zero when the rows hold nothing but alignment marks. Rows with longer
    // cells are prose in a grid and stay Text.
    if (cells > 0 && chars / cells <= 24) return PageKind::Table;
  }
  return PageKind::Text;
}

// Asks for two different cues, as one alone turns up in ordinary prose. The same cue repeated
// counts once.
bool has_statistics_cues(std::string_view body) {
  // Cues have to be in lower case and at least two bytes long, because the scan below compares
  // them with lower-cased bytes and looks places up by their first two.
  static constexpr std::array<std::string_view, 15> kCues = {
      "p <",        "p<",           "p =",          "p=",
      "p-value",    "95% ci",       "confidence interval",
      "odds ratio", "hazard ratio", "relative risk", "regression",
      "correlat",   "associated with", "r =",       "r\xC2\xB2"};
  // The cues are those of the lower-cased text. Only two characters beyond
  // ASCII lower-case to ASCII letters, U+0130 (to "i" and a combining dot)
  // and the Kelvin sign (to "k"), and only U+00B2 itself lower-cases to the
  // "²" of a cue: in a text without those two, the cues stand where they
  // stand with only the ASCII letters lower-cased, and are found in one pass
  // without a lower-cased copy.
  if (text::contains(body, "\xC4\xB0") || text::contains(body, "\xE2\x84\xAA")) {
    // The slower path by way of a copy. It finds, for example, "relative risk" spelled with a
    // Kelvin sign at the end, which the byte scan would miss.
    const std::string lowered = text::to_lower(body);
    std::size_t found = 0;
    for (std::string_view cue : kCues)
      if (text::contains(lowered, cue) && ++found >= 2) return true;
    return false;
  }
  // The cues that start with each byte, either case of a letter alike.
  struct Starting {
    std::uint8_t count = 0;
    std::array<std::uint8_t, kCues.size()> cues{};
  };
  static constexpr std::array<Starting, 256> kByFirstByte = [] {
    std::array<Starting, 256> table{};
    for (std::size_t k = 0; k < kCues.size(); ++k) {
      const auto first = static_cast<unsigned char>(kCues[k].front());
      for (unsigned char b : {first, static_cast<unsigned char>(first >= 'a' && first <= 'z' ? first - 32 : first)}) {
        Starting& s = table[b];
        // A cue that does not start with a letter, such as "95% ci", yields the same byte twice
        // and must not be listed twice.
        if (s.count > 0 && s.cues[s.count - 1] == k) continue;
        s.cues[s.count++] = static_cast<std::uint8_t>(k);
      }
    }
    return table;
  }();
  auto cue_at = [body](std::size_t at, std::string_view cue) {
    // at is always below the size here, so the subtraction cannot wrap. The comparison starts at
    // byte 1 because the table lookup has already matched byte 0.
    if (body.size() - at < cue.size()) return false;
    for (std::size_t k = 1; k < cue.size(); ++k)
      if (text::ascii_lower(body[at + k]) != cue[k]) return false;
    return true;
  };
  // The first two bytes of the cues, either case of a letter alike, as bits
  // of (first << 8 | second): a place whose two bytes start no cue is passed
  // over. Every cue has at least two bytes.
  static constexpr std::array<std::uint64_t, 1024> kFirstPairs = [] {
    // 65536 possible pairs at 64 bits a word make 1024 words. The pair "p" and blank is 0x7020,
    // that is word 448, bit 32.
    std::array<std::uint64_t, 1024> bits{};
    auto both_cases = [](char c) {
      const auto b = static_cast<unsigned char>(c);
      return std::array<unsigned, 2>{b, b >= 'a' && b <= 'z' ? b - 32U : b};
    };
    for (std::string_view cue : kCues)
      for (unsigned first : both_cases(cue[0]))
        for (unsigned second : both_cases(cue[1])) {
          const unsigned pair = first << 8 | second;
          bits[pair >> 6] |= std::uint64_t{1} << (pair & 63);
        }
    return bits;
  }();
  std::uint32_t seen = 0;
  std::size_t found = 0;
  // Written as at + 1 so that an empty body ends the loop at once instead of wrapping around.
  for (std::size_t at = 0; at + 1 < body.size(); ++at) {
    const unsigned pair = static_cast<unsigned>(static_cast<unsigned char>(body[at])) << 8 |
                          static_cast<unsigned char>(body[at + 1]);
    if ((kFirstPairs[pair >> 6] >> (pair & 63) & 1U) == 0) continue;
    const Starting& starting = kByFirstByte[static_cast<unsigned char>(body[at])];
    for (std::size_t i = 0; i < starting.count; ++i) {
      const std::size_t k = starting.cues[i];
      // One bit per cue stops a repeated cue from being counted again; the 15 cues fit in the 32
      // bits.
      if ((seen >> k & 1U) != 0 || !cue_at(at, kCues[k])) continue;
      seen |= 1U << k;
      if (++found >= 2) return true;
    }
  }
  return false;
}

// Words come out in a fixed order: table, drawing or figure, graph, section, statistics. There is
// no search for duplicates, so the branches themselves have to keep their words apart.
std::string build_page_tags(PageKind kind, std::span<const std::string> captions,
                            std::optional<SectionClass> section, bool statistics) {
  std::vector<std::string_view> words;
  auto add = [&](std::initializer_list<std::string_view> ws) {
    words.insert(words.end(), ws.begin(), ws.end());
  };
  auto some_caption_starts = [&](std::string_view prefix) {
    return std::any_of(captions.begin(), captions.end(), [&](const std::string& c) {
      return text::starts_with(text::to_lower(c), prefix);
    });
  };
  const bool fig_caption = some_caption_starts("fig");
  if (kind == PageKind::Table || some_caption_starts("table")) add({"table", "tables"});
  // Either this branch or the next, because both hold the figure and diagram words. A drawing with
  // a figure caption still gets the graph words below.
  if (kind == PageKind::Drawing) {
    add({"drawing", "drawings", "dimensions", "figure", "figures", "diagram", "diagrams"});
  } else if (fig_caption) {
    add({"figure", "figures", "diagram", "diagrams"});
  }
  if (fig_caption) add({"graph", "graphs", "chart", "charts"});
  if (section) {
    switch (*section) {
      case SectionClass::Abstract: add({"abstract", "summary"}); break;
      case SectionClass::Introduction: add({"introduction", "background"}); break;
      case SectionClass::Methods: add({"methods", "method", "methodology"}); break;
      case SectionClass::Results: add({"results", "result", "findings"}); break;
      case SectionClass::Discussion: add({"discussion"}); break;
      case SectionClass::Conclusion: add({"conclusion", "conclusions"}); break;
      case SectionClass::References: add({"references", "bibliography"}); break;
    }
  }
  if (statistics)
    add({"statistics", "statistical", "correlation", "correlations", "association",
         "associations", "regression"});
  std::string out;
  for (std::string_view w : words) {
    if (!out.empty()) out.push_back(' ');
    out.append(w);
  }
  return out;
}

std::optional<std::string> collect_drawing_views(std::string_view page) {
  std::vector<std::string_view> words;
  for (std::string_view raw : text::split_white_space(page)) {
    // Punctuation is cut from both ends of a word, so "(VIEW)," becomes "VIEW". Hyphens are kept
    // for names such as "A-A".
    const std::vector<text::CharAt> chars = text::decode_chars(raw);
    auto keep = [](char32_t ch) { return text::is_word_char(ch) || ch == U'-'; };
    std::size_t a = 0;
    std::size_t b = chars.size();
    while (a < b && !keep(chars[a].ch)) ++a;
    while (b > a && !keep(chars[b - 1].ch)) --b;
    // A word made of punctuation alone stays in the list as an empty entry. It keeps its
    // neighbours from looking adjacent: "TOP . VIEW" gives no label.
    words.push_back(a < b ? raw.substr(chars[a].start, chars[b - 1].end - chars[a].start)
                          : std::string_view());
  }
  // True of an empty string as well, so both callers check the length first.
  auto all_capitals = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  };
  std::vector<std::string> labels;
  auto add = [&](std::string label) {
    if (std::find(labels.begin(), labels.end(), label) == labels.end())
      labels.push_back(std::move(label));
  };
  // Stops at five different labels; repeats are not added and do not count towards the limit.
  for (std::size_t i = 0; i < words.size() && labels.size() < 5; ++i) {
    const std::string_view w = words[i];
    if (w == "VIEW") {
      if (i > 0 && words[i - 1].size() >= 3 && all_capitals(words[i - 1]))
        add(std::string(words[i - 1]) + " VIEW");
    } else if (w.size() > 6 && text::ends_with(w, "VIEW") &&
               all_capitals(w.substr(0, w.size() - 4))) {
      // Separates a label that was run together: "SIDEVIEW" becomes "SIDE VIEW". More than six
      // characters means at least three capitals in front, the same minimum as for two words.
      add(std::string(w.substr(0, w.size() - 4)) + " VIEW");
    } else if ((w == "DETAIL" || w == "SECTION") && i + 1 < words.size() &&
               !words[i + 1].empty() && words[i + 1].size() <= 4) {
      // The name after it may have at most four bytes, which takes "DETAIL B" and "SECTION A-A"
      // but not running text such as "SECTION HEADINGS".
      add(std::string(w) + " " + std::string(words[i + 1]));
    }
  }
  // A page without any label gives no value, so callers need not tell an empty text from a found
  // one.
  if (labels.empty()) return std::nullopt;
  std::string out;
  for (const std::string& l : labels) {
    if (!out.empty()) out.append(" \xC2\xB7 ");
    out.append(l);
  }
  return out;
}

}  // namespace marl_core::cards
