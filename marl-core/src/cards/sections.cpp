/*
 * Turns Markdown headings and outline entries into breadcrumbs, and reads breadcrumbs back into a
 * section class or a heading with its parent. Both directions rely on kBreadcrumbSeparator, so the
 * joining and splitting code must keep using the same one. A heading line is judged in
 * parse_markdown_heading alone, which serves both the search for a page's heading and
 * HeadingStack. That stack is the only state kept between calls: it carries open headings from
 * page to page, so pages have to be fed in reading order.
 */
#include "cards/sections.h"

#include <algorithm>
#include <array>

#include "text/page_text.h"
#include "text/unicode.h"

namespace marl_core::cards {

namespace {

using text::trim;

// Gives at least one segment: an empty breadcrumb yields one empty segment. The segments are views
// into the argument and are valid only as long as its text is.
std::vector<std::string_view> split_breadcrumb(std::string_view breadcrumb) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = breadcrumb.find(kBreadcrumbSeparator, start);
    if (at == std::string_view::npos) {
      out.push_back(breadcrumb.substr(start));
      return out;
    }
    out.push_back(breadcrumb.substr(start, at - start));
    start = at + kBreadcrumbSeparator.size();
  }
}

// Removes one numbering prefix (digits and dots, a roman numeral with a dot, a
// letter with a dot) and the white space after it; false when none applies.
bool strip_one_numbering(std::string_view& s) {
  // a. digits and full stops holding a digit, followed by white space or the end
  std::size_t i = 0;
  // Remembers that a digit was seen, so a run of full stops alone is not taken for a number.
  bool digit = false;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) {
    digit = digit || s[i] != '.';
    ++i;
  }
  if (digit && i > 0) {
    const std::string_view rest = s.substr(i);
    if (rest.empty()) {
      s = rest;
      return true;
    }
    // White space must follow the number: "2.1 methods" becomes "methods", while "3d imaging"
    // keeps its 3.
    const std::string_view after = text::trim_start(rest);
    if (after.size() < rest.size()) {
      s = after;
      return true;
    }
  }
  // b. a roman numeral with a full stop
  static constexpr std::array<std::string_view, 10> kRoman = {
      "viii.", "vii.", "iii.", "iv.", "ix.", "vi.", "ii.", "x.", "v.", "i."};
  // Only lower-case numerals match, so the caller lower-cases first. Each entry includes its full
  // stop, so none is the beginning of another.
  for (std::string_view r : kRoman) {
    if (text::starts_with(s, r)) {
      s = text::trim_start(s.substr(r.size()));
      return true;
    }
  }
  // c. an ASCII letter with a full stop
  if (s.size() >= 2 && text::is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == '.') {
    s = text::trim_start(s.substr(2));
    return true;
  }
  return false;
}

struct ClassNames {
  SectionClass cls;
  // Unused places stay empty. An empty name is a prefix of every text, so whoever reads the table
  // must skip it. Methods fills all seven places, and an eighth name needs a larger array.
  std::array<std::string_view, 7> names;
};

// Names are lower case and are compared as prefixes, so "method" also covers "methods". The
// literal with "es" is split because e is a hexadecimal digit and would otherwise be read as part
// of the escape before it.
constexpr std::array<ClassNames, 7> kClassNames = {{
    {SectionClass::Abstract, {"abstract", "summary", "resumo"}},
    {SectionClass::Introduction, {"introduction", "background", "introdu\xC3\xA7\xC3\xA3o"}},
    {SectionClass::Methods,
     {"method", "materials and methods", "patients and methods", "methodology", "experimental",
      "study design", "m\xC3\xA9todos"}},
    {SectionClass::Results, {"result", "findings", "resultados"}},
    {SectionClass::Discussion, {"discussion", "discuss\xC3\xA3o"}},
    {SectionClass::Conclusion,
     {"conclusion", "concluding", "conclus\xC3\xA3o", "conclus\xC3\xB5""es"}},
    {SectionClass::References,
     {"references", "bibliography", "works cited", "literature cited",
      "refer\xC3\xAAncias"}},
}};

}  // namespace

// Tries the innermost segment first and moves outwards: with "3 Results" above "3.1 Yield",
// "yield" has no class, so the answer comes from "results".
std::optional<SectionClass> normalize_heading(std::string_view breadcrumb) {
  const std::vector<std::string_view> segments = split_breadcrumb(breadcrumb);
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    // The view s points into this string, so the string has to outlive it.
    const std::string lowered = text::to_lower(trim(*it));
    std::string_view s = trim(lowered);
    // Prefixes can be stacked: "2. a. methods" loses "2." and then "a.". Each success shortens s,
    // so the loop ends.
    while (strip_one_numbering(s)) {
    }
    for (const ClassNames& c : kClassNames)
      for (std::string_view name : c.names)
        if (!name.empty() && text::starts_with(s, name)) return c.cls;
  }
  return std::nullopt;
}

std::optional<MarkdownHeading> parse_markdown_heading(std::string_view line) {
  const std::string_view t = trim(line);
  std::size_t hashes = 0;
  while (hashes < t.size() && t[hashes] == '#') ++hashes;
  // One to four hashes and then a space are required, so "#tag" and a line with five hashes are no
  // headings.
  if (hashes < 1 || hashes > 4 || hashes >= t.size() || t[hashes] != ' ') return std::nullopt;
  std::string_view body = trim(t.substr(hashes + 1));
  while (!body.empty() && body.front() == '*') body.remove_prefix(1);
  while (!body.empty() && body.back() == '*') body.remove_suffix(1);
  // Taking off the asterisks can bare new white space at the ends.
  body = trim(body);
  if (text::count_letters(body) < 2) return std::nullopt;

  // The level from the heading's own numbering.
  const std::vector<std::string_view> words = text::split_white_space(body);
  const std::string_view first_word = words.empty() ? std::string_view() : words.front();
  std::string_view word = first_word;
  while (!word.empty() && word.back() == '.') word.remove_suffix(1);
  auto digits_and_dots = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
  };
  const bool numeric = !word.empty() && word[0] >= '0' && word[0] <= '9' && digits_and_dots(word);
  const bool lettered = word.size() > 2 && word[0] >= 'A' && word[0] <= 'Z' && word[1] == '.' &&
                        digits_and_dots(word.substr(2));
  long level = 0;
  // Numbering outranks the hashes, since the level is the number of non-empty parts between full
  // stops: "2.1.3" gives 3 and "A.1" gives 2, whatever the hash count. A lone "A." has lost its
  // full stop by now and falls through to the hashes.
  if (numeric || lettered) {
    std::size_t start = 0;
    while (start <= word.size()) {
      std::size_t dot = word.find('.', start);
      if (dot == std::string_view::npos) dot = word.size();
      if (dot > start) ++level;
      start = dot + 1;
    }
  } else if (text::ascii_lower(first_word) == "appendix") {
    level = 1;
  } else {
    level = static_cast<long>(hashes);
  }
  if (level < 1) level = 1;
  return MarkdownHeading{static_cast<unsigned>(level), text::truncate_chars_trimmed(body, 120)};
}

std::optional<std::string> find_page_heading(std::string_view page) {
  for (std::string_view line : text::split_lines(page)) {
    auto heading = parse_markdown_heading(line);
    // Numbering counts as a word, so "# Results" is passed over but "# 2 Results" is taken.
    if (heading && text::split_white_space(heading->text).size() >= 2)
      return std::move(heading->text);
  }
  return std::nullopt;
}

std::string outline_breadcrumb(std::span<const records::OutlineEntry> outline,
                               std::uint32_t page_num) {
  std::optional<std::size_t> chosen;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    if (outline[i].page > page_num) continue;
    // With equal pages the later entry wins, so for a page without entries of its own this is the
    // last one begun before it.
    if (!chosen || outline[i].page >= outline[*chosen].page) chosen = i;
  }
  if (!chosen) return {};
  std::size_t at = *chosen;
  // When entries start on the page itself, steps back to the first of that run. With A on page 1
  // and B and C on page 3, page 3 gives B and page 4 gives C.
  if (outline[at].page == page_num)
    while (at > 0 && outline[at - 1].page == page_num) --at;

  std::vector<std::string_view> titles{outline[at].title};
  unsigned depth = outline[at].depth;
  // Walks back to the nearest shallower entry each time and stops at depth 0 or at three titles.
  // They are gathered from the inside out, hence the reversed loop below.
  for (std::size_t i = at; i > 0 && depth > 0 && titles.size() < 3; --i) {
    const records::OutlineEntry& e = outline[i - 1];
    if (e.depth < depth) {
      titles.push_back(e.title);
      depth = e.depth;
    }
  }
  std::string out;
  for (auto it = titles.rbegin(); it != titles.rend(); ++it) {
    if (!out.empty()) out.append(kBreadcrumbSeparator);
    out.append(*it);
  }
  return out;
}

std::string HeadingStack::feed(std::string_view body, bool contents_page) {
  // The headings of a contents page leave the stack alone; the page still gets the path that was
  // open before it.
  if (!contents_page) {
    for (std::string_view line : text::split_lines(body)) {
      auto heading = parse_markdown_heading(line);
      if (!heading) continue;
      // Closes every heading of the same or a deeper level, so levels strictly increase from
      // bottom to top. With levels 1, 2 and 3 open, a new level 2 leaves only the 1 beneath it.
      std::erase_if(entries_, [&](const auto& e) { return e.first >= heading->level; });
      entries_.emplace_back(heading->level, std::move(heading->text));
    }
  }
  std::string out;
  // Keeps the innermost three headings and drops the outer ones.
  const std::size_t from = entries_.size() > 3 ? entries_.size() - 3 : 0;
  for (std::size_t i = from; i < entries_.size(); ++i) {
    if (!out.empty()) out.append(kBreadcrumbSeparator);
    out.append(entries_[i].second);
  }
  return out;
}

// The first line of a context is its breadcrumb. The first non-blank line after it, if there is
// one, is the heading, with the last breadcrumb segment as its parent; otherwise the last two
// segments serve as parent and heading.
HitHeading section_path_from_context(std::string_view context) {
  const std::vector<std::string_view> lines = text::split_lines(context);
  std::vector<std::string_view> segments;
  if (!lines.empty())
    for (std::string_view seg : split_breadcrumb(lines.front()))
      if (!text::is_blank(seg)) segments.push_back(seg);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (text::is_blank(lines[i])) continue;
    return HitHeading{std::string(trim(lines[i])),
                      segments.empty() ? std::string() : std::string(segments.back()), true};
  }
  HitHeading out;
  if (!segments.empty()) out.heading = std::string(segments.back());
  if (segments.size() >= 2) out.parent = std::string(segments[segments.size() - 2]);
  return out;
}

std::string format_heading_breadcrumb(std::span<const records::OutlineEntry> outline,
                                      std::size_t index) {
  if (index >= outline.size()) return {};
  const records::OutlineEntry& entry = outline[index];
  // The nearest earlier entry of smaller depth is the parent. Only this one level is shown, and an
  // entry without a parent gives its bare title.
  for (std::size_t i = index; i > 0; --i) {
    if (outline[i - 1].depth < entry.depth)
      return outline[i - 1].title + std::string(kBreadcrumbSeparator) + entry.title;
  }
  return entry.title;
}

}  // namespace marl_core::cards
