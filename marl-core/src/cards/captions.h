#pragma once

// Figure and table captions in page text ("Figure 3: Gain", "TABLE 2-1. Limits")
// and the sentences elsewhere in a document that cite a figure by its label.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marl_core::cards {

// At most three distinct caption lines of one page, in page order, each
// rewritten as "label" + separator + " " + body and cut to 120 characters.
std::vector<std::string> find_caption_lines(std::string_view page);

// At most two distinct sentences of the document (page bodies in page order)
// that cite the caption's figure or table by label and number; none when the
// caption carries no recognised label.
std::vector<std::string> find_figure_mentions(std::string_view caption,
                                              std::span<const std::string> pages);

}  // namespace marl_core::cards
