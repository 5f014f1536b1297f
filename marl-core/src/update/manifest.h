#pragma once

// Reading the release manifest served by the update host.

#include <expected>
#include <string_view>

#include "update/update_types.h"

namespace marl_core::update {

// Parses one JSON value, optionally surrounded by white space, as `Latest`.
// Records may be JSON objects (keys in any order, unknown keys ignored, a key
// given twice is an error) or arrays of their values in field order with
// trailing optional values left out. A failure's text ends with the position
// where it was found: "missing field `sha256` at line 1 column 52".
std::expected<Latest, UpdateError> parse_latest(std::string_view text);

}  // namespace marl_core::update
