/*
 * Checks the parsing of the command line and of the log filter in-process, with tables of inputs
 * and expected results, then runs the built executable once through the shell. The tables call
 * select_mode and parse_log_filter directly, so a failing row points at the parser. The last test
 * shows that a selection error also reaches the exit status and the output.
 */
#include "modes.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "log_setup.h"

namespace marlpdf {
namespace {

using Args = std::vector<std::string>;

// Priority between options decides, not their position: "--selfcheck --worker" gives WorkerMode
// although "--selfcheck" comes first.
TEST(ModeSelection, FirstMatchingOptionWins) {
  const struct {
    const char* name;
    Args args;
    // Holds a mode or the error text, so one comparison covers both outcomes.
    std::expected<Mode, std::string> mode;
  } rows[] = {
      {"no options: the desktop application", {"marlpdf"}, GuiMode{}},
      {"worker", {"marlpdf", "--worker"}, WorkerMode{}},
      {"worker wins over the self-check", {"marlpdf", "--selfcheck", "--worker"}, WorkerMode{}},
      {"self-check", {"marlpdf", "--selfcheck", "--bench-ocr"}, SelfCheckMode{}},
      {"OCR benchmark", {"marlpdf", "--bench-ocr"}, BenchOcrMode{}},
      {"index benchmark with a database", {"marlpdf", "--bench-index", "/docs", "--db", "/tmp/x.db"},
       BenchIndexMode{"/docs", "/tmp/x.db"}},
      {"index benchmark, --db last has no database", {"marlpdf", "--bench-index", "/docs", "--db"},
       BenchIndexMode{"/docs", std::nullopt}},
      {"index benchmark without a folder", {"marlpdf", "--bench-index"},
       std::unexpected(std::string("Missing folder after --bench-index"))},
      {"letter case matters", {"marlpdf", "--Worker"}, GuiMode{}},
      {"extra characters do not match", {"marlpdf", "--worker2", "--selfcheckx"}, GuiMode{}},
      {"element 0 counts too", {"--worker"}, WorkerMode{}},
      {"GUI options are left to the GUI", {"marlpdf", "--wait-for-exit", "-q", "x"}, GuiMode{}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(select_mode(row.args), row.mode);
  }
}

// Text without a bare level keeps the default passed in: "marl_core::db=error" yields warn plus
// one override. One malformed directive rejects the whole text, so "info,=debug" gives nullopt
// despite its valid first part.
TEST(LogFilter, DirectivesOrTheDefault) {
  using spdlog::level::level_enum;
  const struct {
    const char* text;
    std::optional<logs::LogFilter> filter;
  } rows[] = {
      {"warn", logs::LogFilter{level_enum::warn, {}}},
      {"debug", logs::LogFilter{level_enum::debug, {}}},
      {"info,marl_core::worker=trace", logs::LogFilter{level_enum::info, {{"marl_core::worker", level_enum::trace}}}},
      {"marl_core::db=error", logs::LogFilter{level_enum::warn, {{"marl_core::db", level_enum::err}}}},
      {"", std::nullopt},
      {"loud", std::nullopt},
      {"info,=debug", std::nullopt},
      {"info,marl_core::db=", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(logs::parse_log_filter(row.text, spdlog::level::warn), row.filter);
  }
}

// The executable itself: status codes and the error line.
TEST(ModeSelection, ExecutableReportsMissingBenchFolder) {
  // popen pipes only standard output, so 2>&1 is needed to capture the error line.
  const std::string cmd = std::string("'") + MARL_BINARY_DIR + "/marlpdf' --bench-index 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  // pclose returns a wait status, not the exit code, hence the macros below.
  const int status = ::pclose(p);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(out, "Error: \"Missing folder after --bench-index\"\n");
}

}  // namespace
}  // namespace marlpdf
