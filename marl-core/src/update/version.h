#pragma once

// Version texts of releases: reading them as lists of numbers and comparing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marl_core::update {

// Reads "v1.4.0-beta.2" as {1, 4, 0}: white space around the text and leading
// lower-case "v"s are dropped, anything from the first "-" or "+" is ignored,
// and every "."-separated piece must be an unsigned 64-bit decimal number.
// Returns nothing when the text cannot be read that way.
std::optional<std::vector<std::uint64_t>> parse_version_numbers(std::string_view text);

// True when `candidate` is a greater version than `current` (the shorter list
// padded with zeros). False when either text cannot be read.
bool is_newer_version(std::string_view candidate, std::string_view current);

// The form of a version text sent in the check's query: only ASCII letters,
// digits, "-" and ".", at most 24 of them.
std::string version_query_form(std::string_view version);

}  // namespace marl_core::update
