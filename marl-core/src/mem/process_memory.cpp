/*
 * Turns the text of files under /proc into byte counts and decides when a change in resident
 * memory deserves a log line. The readers load a whole file into a string and pass it to one field
 * parser; a failure at either step comes out as an empty optional. The checkpoint logger compares
 * a fresh reading with a process-wide remembered value and replaces that value just when it logs.
 */
#include "mem/process_memory.h"

#include <atomic>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <fmt/format.h>

#include "runtime/logging.h"

namespace marl_core::mem {
namespace {

constexpr std::uint64_t kCheckpointStep = 8u << 20;  // 8 MiB

std::optional<std::string> read_small_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(ss).str();
}

std::atomic<std::uint64_t> g_last_checkpoint{0};

}  // namespace

std::optional<std::uint64_t> parse_proc_kb_field(std::string_view text, std::string_view key) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // Without a final newline this passes the end of the text, and the loop condition then stops
    // the scan.
    pos = end + 1;
    // The colon must follow the key directly, so "Vm" does not match "VmRSS:". The length test
    // comes first to keep line[key.size()] in range.
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':') continue;
    std::string_view rest = line.substr(key.size() + 1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    std::uint64_t kb = 0;
    auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), kb);
    // from_chars skips no blanks, hence the trimming above; a number too large for 64 bits also
    // ends here.
    if (ec != std::errc() || ptr == rest.data()) return std::nullopt;
    std::string_view unit = rest.substr(static_cast<std::size_t>(ptr - rest.data()));
    while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
    if (unit != "kB") return std::nullopt;
    if (kb > UINT64_MAX / 1024) return std::nullopt;
    return kb * 1024;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> process_rss_bytes(pid_t pid) {
  auto text = read_small_file(fmt::format("/proc/{}/status", pid));
  if (!text) return std::nullopt;
  return parse_proc_kb_field(*text, "VmRSS");
}

std::optional<std::uint64_t> current_rss_bytes() {
  auto text = read_small_file("/proc/self/status");
  if (!text) return std::nullopt;
  return parse_proc_kb_field(*text, "VmRSS");
}

std::optional<MemoryStatus> machine_memory_status() {
  auto text = read_small_file("/proc/meminfo");
  if (!text) return std::nullopt;
  auto total = parse_proc_kb_field(*text, "MemTotal");
  auto avail = parse_proc_kb_field(*text, "MemAvailable");
  if (!total || !avail) return std::nullopt;
  return MemoryStatus{*total, *avail};
}

bool memory_checkpoint_moved(std::uint64_t remembered, std::uint64_t current) {
  // Subtracting the smaller from the larger avoids unsigned wrap-around when memory shrinks: 100
  // to 92 MiB gives 8 MiB and counts as a move.
  const std::uint64_t diff = current > remembered ? current - remembered : remembered - current;
  return diff >= kCheckpointStep;
}

void log_memory_checkpoint(std::string_view label) {
  auto rss = current_rss_bytes();
  if (!rss) return;
  std::uint64_t remembered = g_last_checkpoint.load(std::memory_order_relaxed);
  // Leaving the remembered value alone lets slow growth add up: readings of 3, 6 and 9 MiB after 0
  // log at the third.
  if (!memory_checkpoint_moved(remembered, *rss)) return;
  g_last_checkpoint.store(*rss, std::memory_order_relaxed);
  runtime::logger_for("marl_core::mem")->info("rss {}: {} MB", label, *rss >> 20);
}

}  // namespace marl_core::mem
