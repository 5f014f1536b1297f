#pragma once

// Unpacking a release archive (zip) into a folder.

#include <expected>
#include <filesystem>
#include <string>

namespace marl_core::update {

// Extracts every entry of the zip file `archive` below `into` (created when
// missing), creating folders as it goes and checking each entry's CRC-32.
// Files keep their exec bits from the archive's Unix attributes; links are
// recreated as links. Refuses, and fails the whole unpacking for, an entry
// whose path is absolute or contains "..", an entry whose path leads through
// a link, a link whose target is absolute or leads out of the top folder
// below `into` that holds the link (a release's files live in one top
// folder, which is what gets installed), and an entry
// given twice. On failure returns the reader's text; what was written so far
// stays below `into` and nothing is ever written outside it.
std::expected<void, std::string> unpack_zip(const std::filesystem::path& archive,
                                            const std::filesystem::path& into);

}  // namespace marl_core::update
