#pragma once

// The one application version of this build: the update check reports and
// compares it, and the OCR device guard keys its attempt count on it.

#include <string_view>

namespace marl_core::runtime {

inline constexpr std::string_view application_version = "0.5.1";

}  // namespace marl_core::runtime
