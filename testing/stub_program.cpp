/*
 * Generates shell scripts that log how they were called, and reads those logs back. Both script
 * writers go through one helper and differ only in the shell fragment placed between recording and
 * answering. Scripts and readers share just a naming rule, the script path plus ".argv", and a
 * format in which a NUL byte ends each argument.
 */
#include "testing/stub_program.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace marl_testing {

namespace fs = std::filesystem;

namespace {

fs::path write_stub(const fs::path& dir, const std::string& name, const std::string& wait,
                    int exit_code, std::string_view output) {
  fs::create_directories(dir);
  const fs::path script = dir / name;
  const fs::path record = dir / (name + ".argv");
  const fs::path out = dir / (name + ".stdout");
  std::ofstream(out, std::ios::binary) << output;
  // The record is built under a name holding the shell's process id and then renamed, so a reader
  // finds a whole record or none.
  std::ofstream s(script, std::ios::binary | std::ios::trunc);
  // Test folders hold no single quotes, so plain quoting is enough here.
  s << "#!/bin/sh\n"
    << "printf '%s\\0' \"$@\" > '" << record.string() << ".part.'$$\n"
    << "/bin/mv -f '" << record.string() << ".part.'$$ '" << record.string() << "'\n"
    << wait
    << "/bin/cat '" << out.string() << "'\n"
    << "exit " << exit_code << "\n";
  // Closing flushes the text and drops the write handle; Linux refuses to execute a file still
  // open for writing.
  s.close();
  ::chmod(script.c_str(), 0755);
  return script;
}

}  // namespace

fs::path write_stub_program(const fs::path& dir, const std::string& name, int exit_code,
                            std::string_view output) {
  return write_stub(dir, name, {}, exit_code, output);
}

fs::path write_waiting_stub_program(const fs::path& dir, const std::string& name,
                                    const fs::path& release, int exit_code,
                                    std::string_view output) {
  // This loop runs after the record is in place, so a test can read the arguments while the stub
  // still hangs.
  const std::string wait =
      "while [ ! -e '" + release.string() + "' ]; do /bin/sleep 0.05; done\n";
  return write_stub(dir, name, wait, exit_code, output);
}

std::optional<std::vector<std::string>> recorded_argv(const fs::path& stub) {
  fs::path record = stub;
  record += ".argv";
  std::ifstream in(record, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string all = ss.str();
  std::vector<std::string> args;
  std::size_t start = 0;
  // The bytes "a\0bc\0" give "a" (0, length 1) and "bc" (2, length 2).
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == '\0') {
      args.push_back(all.substr(start, i - start));
      start = i + 1;
    }
  }
  return args;
}

std::optional<std::vector<std::string>> wait_for_recorded_argv(const fs::path& stub,
                                                               std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  // The record is tried before the clock, so even a zero limit gets one look.
  for (;;) {
    if (auto r = recorded_argv(stub)) return r;
    if (std::chrono::steady_clock::now() > until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace marl_testing
