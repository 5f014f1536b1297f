#pragma once

// The start's one pass over the window: the settings copied into the
// window's properties, the lists filled, the index counts, the running
// version stored, the automatic update check, and the start-up notice.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "appdata/settings.h"

namespace marlpdf::controller {

// Extractions older than this version are redone in the background; the
// notice about it is offered while reindex_notice_version is below it, and
// closing the start-up notice stores it.
inline constexpr std::int64_t kReindexNoticeVersion = 3;

struct Controller;

// Runs once on the UI thread inside start_controller, with the settings as
// loaded there. Sets settings_loaded at the end.
void run_startup_checks(Controller& controller, const marl_core::appdata::AppSettings& settings);

// The command that starts a clipboard lookup with the executable at `exe`:
// the path in double quotes (with ", \, ` and $ escaped by a backslash) and
// " --query-clipboard"; "marlpdf --query-clipboard" without a path.
std::string quick_lookup_command_for(const std::optional<std::filesystem::path>& exe);

// "1 PDF indexed", "{} PDFs indexed".
std::string indexed_count_text(std::int64_t count);

}  // namespace marlpdf::controller
