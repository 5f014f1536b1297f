#pragma once

// Opening things outside the application: a PDF in a dedicated viewer at a
// page, a file shown in the file manager, a web page in the browser. Programs
// are started with argument vectors (never a shell). A viewer or browser is
// not waited for; xdg-open is watched for a few seconds, since its exit
// status is the only word of a failure (no program for the file): each call
// that may end in xdg-open blocks for up to that long, so run it off the UI
// thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace marl_core::viewer {

struct OpenError {
  std::string message;  // the system's text; the UI puts it in its own sentence
};

// Opens the PDF at `page` (0 is taken as 1) in the first of okular, evince,
// zathura and qpdfview found on PATH; one that is found but cannot be started
// is passed over. Without any, xdg-open opens the file without a page; one
// that is missing or ends with an error status is the failure. The path is
// made absolute first, so a name beginning with '-' is never read as an
// option. Caller shows "Could not open PDF: {}" on failure.
std::expected<void, OpenError> open_in_pdf_viewer(const std::filesystem::path& path,
                                                  std::uint32_t page);

// The arguments (after the program) that open `file` at `page` in `viewer`
// ("okular", "evince", "zathura" or "qpdfview").
std::vector<std::string> viewer_arguments(std::string_view viewer,
                                          const std::filesystem::path& file, std::uint32_t page);

// Shows the file selected in the file manager through the FileManager1 D-Bus
// service (gdbus, else dbus-send); when that does not answer, opens the file's
// folder with xdg-open. Blocks until the D-Bus call ends: run it off the UI
// thread (reveal_in_folder_thread).
std::expected<void, OpenError> reveal_in_folder(const std::filesystem::path& path);

// The body of the short-lived thread the UI starts for a reveal: on failure it
// hands "Could not reveal file: {}" to `post_toast` (which posts it to the UI
// thread).
void reveal_in_folder_thread(std::filesystem::path path,
                             std::function<void(std::string)> post_toast);

// The file:// address of an absolute path, every byte outside A-Z a-z 0-9
// - . _ ~ / percent-encoded.
std::string file_uri(const std::filesystem::path& absolute_path);

// Opens an http or https address: with the program named by BROWSER when set
// (no fallback if it fails), else with xdg-open, which fails as above. Other
// schemes are refused. Caller shows "Could not open the browser: {}" on
// failure.
std::expected<void, OpenError> open_url_in_browser(std::string_view url);

}  // namespace marl_core::viewer
