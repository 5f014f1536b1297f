#pragma once

// Which mode the marlpdf executable runs in, decided once from the whole
// command line (element 0 included). Options are compared as whole,
// case-sensitive arguments and never combine: the first match in this order
// wins: "--worker", "--selfcheck", "--bench-ocr", "--bench-index FOLDER
// [--db PATH]", otherwise the desktop application.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace marlpdf {

struct WorkerMode {
  friend bool operator==(const WorkerMode&, const WorkerMode&) = default;
};
struct SelfCheckMode {
  friend bool operator==(const SelfCheckMode&, const SelfCheckMode&) = default;
};
struct BenchOcrMode {
  friend bool operator==(const BenchOcrMode&, const BenchOcrMode&) = default;
};
struct BenchIndexMode {
  std::string folder;
  std::optional<std::string> db;
  friend bool operator==(const BenchIndexMode&, const BenchIndexMode&) = default;
};
struct GuiMode {
  friend bool operator==(const GuiMode&, const GuiMode&) = default;
};

using Mode = std::variant<WorkerMode, SelfCheckMode, BenchOcrMode, BenchIndexMode, GuiMode>;

// The mode, or the message "Missing folder after --bench-index".
std::expected<Mode, std::string> select_mode(std::span<const std::string> args);

// Runs the program: selects the mode and runs it; returns the exit status.
int app_main(int argc, char** argv);

}  // namespace marlpdf
