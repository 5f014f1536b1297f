#pragma once

// The window-less end-to-end self-check ("--selfcheck"): a throw-away index
// in a temporary folder, the real worker processes, a synthetic two-page
// PDF, and hard checks on indexing, search, OCR, preview and, with
// "--semantic", search by meaning. Ends with "SELFCHECK OK".

#include <expected>
#include <span>
#include <string>

#include "mode_error.h"

namespace marlpdf::cli {

// `args` is the whole command line; "--semantic" anywhere runs the search
// by meaning step.
std::expected<void, ModeError> run_selfcheck(std::span<const std::string> args);

}  // namespace marlpdf::cli
