#pragma once

// Process and machine memory as Linux reports it in /proc: the working set of
// a process (VmRSS) and the machine's total and available physical memory.

#include <cstdint>
#include <optional>
#include <string_view>
#include <sys/types.h>

namespace marl_core::mem {

// Resident set size of process `pid` in bytes, from /proc/<pid>/status;
// nothing when the process is gone or the file cannot be read.
std::optional<std::uint64_t> process_rss_bytes(pid_t pid);

// The same for the calling process.
std::optional<std::uint64_t> current_rss_bytes();

struct MemoryStatus {
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
};

// MemTotal and MemAvailable from /proc/meminfo; nothing when unreadable.
std::optional<MemoryStatus> machine_memory_status();

// Parses the text of a /proc/<pid>/status or /proc/meminfo file: the value
// of `key` (e.g. "VmRSS") in bytes, the file giving kB. Exposed for tests.
std::optional<std::uint64_t> parse_proc_kb_field(std::string_view text, std::string_view key);

// Logs the working set at info level under "marl_core::mem" as
// "rss {label}: {MiB} MB" when it moved by 8 MiB or more since the last
// logged checkpoint of this process (0 at start). The remembered value moves
// even when the log filter hides the line. Never fails; an unreadable working
// set does nothing. Thread-safe.
void log_memory_checkpoint(std::string_view label);

// The decision behind log_memory_checkpoint, for tests: given the remembered
// and the current working set, whether to log (and remember `current`).
bool memory_checkpoint_moved(std::uint64_t remembered, std::uint64_t current);

}  // namespace marl_core::mem
