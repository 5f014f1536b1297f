#pragma once

// Stand-ins for external programs (viewers, xdg-open, gdbus, gsettings): small
// shell scripts placed in a test's own PATH folder that record the arguments
// they were started with and answer with fixed output and exit status.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marl_testing {

// Writes the executable script `dir/name`. Every run records its arguments
// (without argv[0]) to `dir/name.argv`, atomically, prints `output` on
// standard output and exits with `exit_code`.
std::filesystem::path write_stub_program(const std::filesystem::path& dir, const std::string& name,
                                         int exit_code = 0, std::string_view output = {});

// The same, but each run waits until the file `release` exists before it
// answers: a stand-in for a program that hangs (a portal that never replies).
std::filesystem::path write_waiting_stub_program(const std::filesystem::path& dir,
                                                 const std::string& name,
                                                 const std::filesystem::path& release,
                                                 int exit_code = 0, std::string_view output = {});

// The arguments of the stub's last run, or none when it has not run.
std::optional<std::vector<std::string>> recorded_argv(const std::filesystem::path& stub);

// Waits for the stub's record to appear (for programs started detached). Gives
// up after `limit`; a test then fails on the missing record, not on time.
std::optional<std::vector<std::string>> wait_for_recorded_argv(
    const std::filesystem::path& stub,
    std::chrono::milliseconds limit = std::chrono::milliseconds(20000));

}  // namespace marl_testing
