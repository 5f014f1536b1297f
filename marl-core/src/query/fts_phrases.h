#pragma once

// The phrases of a full-text expression as the index numbers them (in order
// of appearance), each with the columns it is searched in: the key under
// which a phrase's page count can be kept, since the count depends on
// nothing else.
//
// Only the expression forms this program writes are read: quoted phrases
// with an optional prefix star, AND, OR, NOT, parentheses, NEAR groups and
// column filters in braces (nested filters intersect). Anything else gives
// nothing, and the caller counts as usual.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marl_core::query {

std::optional<std::vector<std::string>> fts_phrase_keys(std::string_view match);

}  // namespace marl_core::query
