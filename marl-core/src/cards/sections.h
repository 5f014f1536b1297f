#pragma once

// Section context of a page: the breadcrumb (at most three segments joined
// with " › ", top-most first) from the PDF outline or, without one, from the
// Markdown-style heading lines carried from page to page; and the canonical
// section class of a breadcrumb. Pure functions.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/records.h"

namespace marl_core::cards {

inline constexpr std::string_view kBreadcrumbSeparator = " \xE2\x80\xBA ";  // " › "

enum class SectionClass : std::uint8_t {
  Abstract = 0,
  Introduction = 1,
  Methods = 2,
  Results = 3,
  Discussion = 4,
  Conclusion = 5,
  References = 6,
};

// The class of the deepest breadcrumb segment that names one, after numbering
// ("2.1", "IV.", "a.") is stripped from its front.
std::optional<SectionClass> normalize_heading(std::string_view breadcrumb);

struct MarkdownHeading {
  unsigned level = 1;
  std::string text;  // at most 120 characters
  friend bool operator==(const MarkdownHeading&, const MarkdownHeading&) = default;
};

// A line "# Text" to "#### Text" with at least two letters; the level follows
// the heading's numbering ("2.1" is level 2) when it has one.
std::optional<MarkdownHeading> parse_markdown_heading(std::string_view line);

// The first heading line of the text whose heading has at least two words.
std::optional<std::string> find_page_heading(std::string_view text);

// The breadcrumb of a page from the document outline: the entry in force on
// the page (the first of several that begin on it) and up to two ancestors.
std::string outline_breadcrumb(std::span<const records::OutlineEntry> outline,
                               std::uint32_t page_num);

// Headings carried across the pages of a document without an outline. Feed
// the pages in page order.
class HeadingStack {
 public:
  // Adds the page's headings (none for a contents page) and returns the
  // page's breadcrumb: the top three entries joined with " › ".
  std::string feed(std::string_view body, bool contents_page);

 private:
  std::vector<std::pair<unsigned, std::string>> entries_;
};

struct HitHeading {
  std::string heading;
  std::string parent;
  bool from_caption = false;
  friend bool operator==(const HitHeading&, const HitHeading&) = default;
};

// The heading line of a hit from its stored context (U+200B already removed):
// the first caption line when there is one, else the deepest breadcrumb level.
HitHeading section_path_from_context(std::string_view context);

// The viewer's label of an outline entry: "parent › title", or the title alone
// for a top-level entry; empty for an index outside the outline.
std::string format_heading_breadcrumb(std::span<const records::OutlineEntry> outline,
                                      std::size_t index);

}  // namespace marl_core::cards
