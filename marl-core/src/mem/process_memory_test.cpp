/*
 * Checks the /proc field parser and the checkpoint decision on fixed tables, then the live readers
 * and the log line against the running process. The table tests need no system state, while the
 * log test depends on the process-wide remembered value still being 0 when it starts; the other
 * tests here never write it.
 */
#include "mem/process_memory.h"

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <regex>
#include <sstream>
#include <vector>

#include "runtime/logging.h"

namespace marl_core::mem {
namespace {

TEST(ProcMemory, ParsesKilobyteFields) {
  const std::string status =
      "Name:\tmarlpdf\nVmPeak:\t  300000 kB\nVmRSS:\t   12345 kB\nRssAnon:\t 1 kB\nThreads:\t4\n";
  const std::string meminfo = "MemTotal:       16318412 kB\nMemFree:  1 kB\nMemAvailable:   9000000 kB\n";
  // The text member is a reference, so both strings above have to outlive the table.
  const struct {
    const char* name;
    const std::string& text;
    const char* key;
    std::optional<std::uint64_t> bytes;
  } rows[] = {
      {"resident set", status, "VmRSS", 12345ull * 1024},
      {"a key that is a prefix of another is matched whole", status, "Vm", std::nullopt},
      {"missing key", status, "VmSwap", std::nullopt},
      {"total memory", meminfo, "MemTotal", 16318412ull * 1024},
      {"available memory", meminfo, "MemAvailable", 9000000ull * 1024},
      {"a field without a kB unit is not a size", status, "Threads", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(parse_proc_kb_field(row.text, row.key), row.bytes);
  }
}

TEST(ProcMemory, ReadsThisProcessAndTheMachine) {
  auto own = process_rss_bytes(::getpid());
  ASSERT_TRUE(own.has_value());
  EXPECT_GT(*own, 0u);
  EXPECT_TRUE(current_rss_bytes().has_value());
  auto machine = machine_memory_status();
  ASSERT_TRUE(machine.has_value());
  EXPECT_GE(machine->total_bytes, machine->available_bytes);
  // Linux has no /proc/0 directory, so this covers the path where the file cannot be opened.
  EXPECT_FALSE(process_rss_bytes(0).has_value());
}

TEST(ProcMemory, CheckpointLogsOnMovesOfEightMiB) {
  constexpr std::uint64_t MiB = 1u << 20;
  // The rows pin both sides of the limit: exactly 8 MiB logs, one byte less does not, and a fall
  // counts like a rise.
  const struct {
    std::uint64_t remembered, current;
    bool logs;
  } rows[] = {
      {0, 8 * MiB, true},          {0, 8 * MiB - 1, false},         {100 * MiB, 92 * MiB, true},
      {100 * MiB, 93 * MiB, false}, {100 * MiB, 100 * MiB, false},   {100 * MiB, 500 * MiB, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.current);
    EXPECT_EQ(memory_checkpoint_moved(row.remembered, row.current), row.logs);
  }
}

TEST(ProcMemory, CheckpointLineCarriesLabelAndMiB) {
  std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  sink->set_pattern("%n %l %v");
  auto logger = runtime::logger_for("marl_core::mem");
  logger->set_level(spdlog::level::info);
  // The sink writes to the local stream `out`, so it has to leave the logger before the test
  // returns.
  logger->sinks().push_back(sink);
  // Make sure the working set is well past the first 8 MiB step.
  std::vector<char> ballast(32u << 20);
  for (std::size_t i = 0; i < ballast.size(); i += 4096) ballast[i] = 1;
  log_memory_checkpoint("worker up");  // the first checkpoint moves from 0
  log_memory_checkpoint("worker after words");  // nothing moved since
  logger->sinks().pop_back();
  const auto rss = current_rss_bytes();
  ASSERT_TRUE(rss.has_value());
  static const std::regex line("marl_core::mem info rss worker up: [0-9]+ MB\n");
  // regex_match has to cover the whole output, so a second line from the repeated checkpoint would
  // fail here too.
  EXPECT_TRUE(std::regex_match(out.str(), line)) << out.str();
}

}  // namespace
}  // namespace marl_core::mem
