#pragma once

// The kind, statistics flag and tag words of a page, derived from its body
// (chrome removed), and the drawing-view labels of a drawing page.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cards/cards.h"
#include "cards/sections.h"

namespace marl_core::cards {

// Nearly empty, contents, references, drawing, table or text; the first rule
// that holds decides.
PageKind classify_page_kind(std::string_view body);

// True when at least two statistics cues ("p <", "odds ratio", "r =", ...)
// occur in the body.
bool has_statistics_cues(std::string_view body);

// The page's tag words, separated by single spaces.
std::string build_page_tags(PageKind kind, std::span<const std::string> captions,
                            std::optional<SectionClass> section, bool statistics);

// The drawing views a page names ("TOP VIEW · SECTION A-A"), at most five;
// nothing when it names none.
std::optional<std::string> collect_drawing_views(std::string_view page);

}  // namespace marl_core::cards
