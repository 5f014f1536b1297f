#pragma once

// The debug form of a worker's reply, for the messages of the window-less
// modes that stop on a reply they did not expect: the reply's kind and its
// fields in order, as "Kind { field: value, ... }". Strings are quoted and
// escaped (debug_quoted); lists and pixel buffers, which can hold millions
// of entries, show their length ("[3 items]", "[8415000 bytes]").

#include <string>

#include "worker/protocol.h"

namespace marlpdf::cli {

std::string reply_debug(const marl_core::worker::WorkerResponse& reply);

// A value's debug form as a quoted, escaped string.
std::string debug_quoted(const std::string& text);

}  // namespace marlpdf::cli
