#pragma once

// Names shown beside other text. A file name may hold the characters that
// steer the direction of text (embeddings, overrides, isolates): a
// right-to-left override makes "report\u202Efdp.exe" read "reportexe.pdf", so
// a name could pass for another. Shown names keep those characters, but
// each one's reach ends where it stands, and the whole name is one isolate,
// so it neither reorders itself nor the text around it.

#include <string>
#include <string_view>

namespace marl_core::text {

// `utf8` for showing: unchanged when it holds no direction control; else
// wrapped in FIRST STRONG ISOLATE ... POP DIRECTIONAL ISOLATE, each
// embedding or override followed by POP DIRECTIONAL FORMATTING, each isolate
// initiator by POP DIRECTIONAL ISOLATE, and its own POP DIRECTIONAL ISOLATEs
// dropped (they could only end the outer isolate early).
std::string isolate_direction_controls(std::string_view utf8);

// Whether one of those characters (an embedding, override, isolate or pop)
// starts at byte `i` of `utf8`; each is three bytes long.
bool direction_control_at(std::string_view utf8, std::size_t i);

}  // namespace marl_core::text
