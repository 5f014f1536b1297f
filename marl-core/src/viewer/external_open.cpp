#include "viewer/external_open.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/spawn.h"
#include "text/utf8.h"

namespace marl_core::viewer {
namespace {

namespace fs = std::filesystem;
using platform::find_on_path;
using platform::spawn_detached;

constexpr std::string_view kViewers[] = {"okular", "evince", "zathura", "qpdfview"};
constexpr auto kDbusLimit = std::chrono::seconds(10);
// How long xdg-open is watched. It ends at once with its verdict when it
// hands the target to the desktop's opener, or when it finds no program for
// it; without a desktop it runs the program itself and ends only when that
// closes, so one still running by then has shown the target.
constexpr auto kHandOverLimit = std::chrono::seconds(3);

OpenError missing_program(std::string_view name) {
  return OpenError{fmt::format("{} was not found ({})", name, std::strerror(ENOENT))};
}

std::expected<void, OpenError> start(const fs::path& program, std::vector<std::string> args) {
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), std::make_move_iterator(args.begin()),
              std::make_move_iterator(args.end()));
  auto r = spawn_detached(argv);
  if (!r) return std::unexpected(OpenError{r.error().message});
  return {};
}

// What xdg-open's exit status says, in a sentence for the user.
std::string xdg_open_failure(int exit_code) {
  switch (exit_code) {
    case -1:
      return "xdg-open was stopped by a signal";
    case 1:
      return "xdg-open did not understand its arguments (exit status 1)";
    case 2:
      return "xdg-open did not find the file (exit status 2)";
    case 3:
      return "xdg-open found no program to open it with (exit status 3)";
    case 4:
      return "the program xdg-open chose could not open it (exit status 4)";
    default:
      return fmt::format("xdg-open ended with exit status {}", exit_code);
  }
}

// xdg-open that cannot be started, or that ends with an error status while
// it is watched, is a failure: it has opened nothing.
std::expected<void, OpenError> xdg_open(const std::string& target) {
  auto program = find_on_path("xdg-open");
  if (!program) return std::unexpected(missing_program("xdg-open"));
  auto started = platform::spawn_watched({program->string(), target}, kHandOverLimit);
  if (!started) return std::unexpected(OpenError{started.error().message});
  if (started->ended && started->exit_code != 0)
    return std::unexpected(OpenError{xdg_open_failure(started->exit_code)});
  return {};
}

fs::path absolute_of(const fs::path& p) {
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  return ec ? p : abs;
}

bool starts_with_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = s[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> viewer_arguments(std::string_view viewer, const fs::path& file,
                                          std::uint32_t page) {
  const std::string n = std::to_string(page == 0 ? 1 : page);
  const std::string f = file.string();
  if (viewer == "okular") return {"-p", n, f};
  if (viewer == "evince") return {"-i", n, f};
  if (viewer == "zathura") return {"-P", n, f};
  if (viewer == "qpdfview") return {f + "#" + n};
  return {f};
}

std::expected<void, OpenError> open_in_pdf_viewer(const fs::path& path, std::uint32_t page) {
  const fs::path file = absolute_of(path);
  for (std::string_view viewer : kViewers) {
    auto program = find_on_path(viewer);
    if (!program) continue;
    // A viewer that is there but will not start is passed over.
    if (start(*program, viewer_arguments(viewer, file, page))) return {};
  }
  return xdg_open(file.string());
}

std::string file_uri(const fs::path& absolute_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (char ch : absolute_path.native()) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::expected<void, OpenError> reveal_in_folder(const fs::path& path) {
  const fs::path file = absolute_of(path);
  // The address holds no quote or comma after encoding, so it is safe inside
  // the GVariant text of gdbus and the comma-split array of dbus-send.
  const std::string uri = file_uri(file);
  std::vector<std::vector<std::string>> calls;
  if (auto gdbus = find_on_path("gdbus")) {
    calls.push_back({gdbus->string(), "call", "--session", "--dest", "org.freedesktop.FileManager1",
                     "--object-path", "/org/freedesktop/FileManager1", "--method",
                     "org.freedesktop.FileManager1.ShowItems", "['" + uri + "']", "''"});
  } else if (auto send = find_on_path("dbus-send")) {
    calls.push_back({send->string(), "--session", "--print-reply",
                     "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                     "org.freedesktop.FileManager1.ShowItems", "array:string:" + uri, "string:"});
  }
  for (const auto& argv : calls) {
    auto r = platform::run_and_capture(argv, kDbusLimit);
    if (r && r->exit_code == 0) return {};
  }
  return xdg_open(file.parent_path().string());
}

void reveal_in_folder_thread(fs::path path, std::function<void(std::string)> post_toast) {
  auto r = reveal_in_folder(path);
  if (!r && post_toast) post_toast(fmt::format("Could not reveal file: {}", r.error().message));
}

std::expected<void, OpenError> open_url_in_browser(std::string_view url) {
  if (!starts_with_ci(url, "http://") && !starts_with_ci(url, "https://"))
    return std::unexpected(OpenError{"only http and https addresses are opened"});
  const std::string address(url);
  if (const char* browser = std::getenv("BROWSER");
      browser != nullptr && browser[0] != '\0' && text::is_valid_utf8(browser)) {
    const std::string name(browser);
    std::optional<fs::path> program;
    if (name.find('/') != std::string::npos) {
      program = fs::path(name);
    } else {
      program = find_on_path(name);
    }
    if (!program) return std::unexpected(missing_program(name));
    return start(*program, {address});
  }
  return xdg_open(address);
}

}  // namespace marl_core::viewer
