#include "controller/single_instance.h"

#include <fcntl.h>
#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include <system_error>
#include <thread>

#include "appdata/app_dirs.h"
#include "appdata/trusted_path.h"
#include "controller/start_failure.h"
#include "platform/regular_file.h"
#include "text/utf8.h"

namespace marlpdf::controller {
namespace fs = std::filesystem;

std::expected<void, std::string> write_second_launch_request(const fs::path& data_folder,
                                                             std::optional<std::string_view> text) {
  auto written = marl_core::appdata::write_file_atomically(data_folder / kRequestFileName,
                                                           text.value_or(std::string_view()));
  if (!written) {
    // The window runs: only this launch could not reach it.
    return std::unexpected(fmt::format("{}, but {}: {}", kRunningInstanceLead,
                                       text ? "the search could not be passed to its window"
                                            : "its window could not be asked to come forward",
                                       written.error().message));
  }
  return {};
}

std::expected<void, std::string> await_request_taken(const fs::path& data_folder,
                                                     std::chrono::milliseconds wait) {
  const fs::path request = data_folder / kRequestFileName;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(request, ec))) return {};
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::unexpected(fmt::format(
      "{} but did not answer within {} seconds; if it does not come back, end it and start "
      "MarlPdf again",
      kRunningInstanceLead, std::chrono::duration_cast<std::chrono::seconds>(wait).count()));
}

void remove_stale_request(const fs::path& data_folder) {
  std::error_code ec;
  fs::remove(data_folder / kRequestFileName, ec);
}

std::optional<std::string> claim_second_launch_request(const fs::path& data_folder) {
  const fs::path request = data_folder / kRequestFileName;
  const fs::path taken = data_folder / kTakenFileName;
  // The rename is the claim: a request written after it lands under the
  // request name again and waits for the next poll.
  if (std::rename(request.c_str(), taken.c_str()) != 0) return std::nullopt;
  // Whatever was put there, the UI thread neither blocks on it (a FIFO) nor
  // reads more than a request can hold.
  std::string text;
  bool read = false;
  // Read through the rule, as it was written: another account's file or
  // link in its place is no request of the user's.
  if (auto file = marl_core::appdata::open_trusted_file(taken, O_RDONLY))
    read = marl_core::platform::read_up_to(file->fd.get(), kMaxRequestBytes, text);
  std::error_code ec;
  fs::remove(taken, ec);
  if (!read || !marl_core::text::is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace marlpdf::controller
