/*
 * Writes the desktop entries that start the program at login and show it in the menu, and finds
 * out whether the desktop prefers a dark theme. For the entries, the executable's path is quoted
 * and escaped into one text that goes to both files; failures there are logged, not returned. For
 * the theme, outside programs are asked in turn and the answer is kept in an atomic that is
 * written only under a mutex, so later calls need not start them again.
 */
#include "appdata/desktop_integration.h"

#include <fcntl.h>
#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "appdata/trusted_path.h"
#include "platform/regular_file.h"
#include "platform/spawn.h"
#include "runtime/logging.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace marl_core::appdata {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An autostart entry is a few hundred bytes; a larger file is not looked into.
constexpr std::uintmax_t kLargestDesktopEntry = 64 * 1024;

// One of these in the path makes desktop_exec_value put it in double quotes. '%' is not among
// them, as it is handled by doubling, with or without quotes.
constexpr std::string_view kQuoteTriggers = " \t\n\"'\\><~|&;$*?#()`";

// String-value escapes of desktop files.
std::string escape_string_value(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case ' ':
        // Only a leading space needs the escape, because readers drop spaces right after the '=';
        // inside the value a plain space survives.
        out += i == 0 ? "\\s" : " ";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// A variable that is empty or holds a relative path is treated as unset and the default below HOME
// is used. HOME must be absolute as well, otherwise there is no folder.
std::optional<fs::path> xdg_base(const char* var, const char* home_default) {
  if (const char* v = std::getenv(var); v != nullptr && v[0] == '/') return fs::path(v);
  if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/')
    return fs::path(h) / home_default;
  return std::nullopt;
}

// Read through the rule, as the entries and the marker are written: what
// another account put in their place is not taken. Far above a desktop
// entry or a path.
constexpr std::size_t kMaxReadBytes = 1u << 20;
std::optional<std::string> read_text(const fs::path& p) {
  auto file = open_trusted_file(p, O_RDONLY);
  if (!file) return std::nullopt;
  std::string text;
  if (!platform::read_up_to(file->fd.get(), kMaxReadBytes, text)) return std::nullopt;
  return text;
}

// nullopt means that this source has no opinion: no gdbus, a failed call or a reply in another
// form.
std::optional<bool> portal_says_dark() {
  auto gdbus = platform::find_on_path("gdbus");
  if (!gdbus) return std::nullopt;
  auto r = platform::run_and_capture(
      {gdbus->string(), "call", "--session", "--timeout", "5", "--dest",
       "org.freedesktop.portal.Desktop", "--object-path", "/org/freedesktop/portal/desktop",
       "--method", "org.freedesktop.portal.Settings.Read", "org.freedesktop.appearance",
       "color-scheme"},
      10s);
  if (!r || r->exit_code != 0) return std::nullopt;
  // The reply reads like "(<<uint32 1>>,)".
  const auto at = r->output.find("uint32 ");
  if (at == std::string::npos) return std::nullopt;
  // "uint32 " is 7 characters long, so the digit sits at at + 7: in "(<<uint32 1>>,)" at is 3 and
  // index 10 holds '1'. A reply that ends right after the space gives '\0' and so no answer.
  const char v = at + 7 < r->output.size() ? r->output[at + 7] : '\0';
  if (v == '1') return true;
  if (v == '2') return false;
  return std::nullopt;  // 0: no preference, ask the next source
}

std::optional<bool> gsettings_says_dark() {
  auto gsettings = platform::find_on_path("gsettings");
  if (!gsettings) return std::nullopt;
  auto r = platform::run_and_capture(
      {gsettings->string(), "get", "org.gnome.desktop.interface", "color-scheme"}, 10s);
  if (!r || r->exit_code != 0) return std::nullopt;
  std::string v = r->output;
  while (!v.empty() && (v.back() == '\n' || v.back() == ' ' || v.back() == '\r')) v.pop_back();
  if (v == "'prefer-dark'") return true;
  // The single quotes are part of what gsettings prints. 'default' counts as light here, whereas
  // the portal's 0 passes the question on.
  if (v == "'prefer-light'" || v == "'default'") return false;
  return std::nullopt;
}

// Whether the autostart entry `entry` is one the user turned off: its
// [Desktop Entry] group says Hidden=true or X-GNOME-Autostart-enabled=false
// (the two switches desktops and their settings tools write).
bool autostart_disabled_by_user(std::string_view entry) {
  bool in_main_group = false;
  std::size_t start = 0;
  while (start < entry.size()) {
    std::size_t end = entry.find('\n', start);
    // A last line without a newline ends at the end of the text; start then moves past it and the
    // loop stops.
    if (end == std::string_view::npos) end = entry.size();
    const std::string_view line = text::trim(entry.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Leaving the main group matters: Hidden=true below another heading, such as an action's,
      // must not count as the user's switch.
      in_main_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = text::trim(line.substr(0, eq));
    const std::string_view value = text::trim(line.substr(eq + 1));
    // The comparison is exact, so "True" or "1" does not count. Either switch is enough, and a
    // later line cannot undo it.
    if (key == "Hidden" && value == "true") return true;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return true;
  }
  return false;
}

}  // namespace

// Applies three layers, innermost first: quoting of the argument, doubling of '%', then string
// escapes, which a reader undoes first. The path /a b/5%$x becomes "/a b/5%\$x", then "/a
// b/5%%\$x", then "/a b/5%%\\$x", quotes included. A backslash in the path ends up as four. An
// empty path gives a pair of quotes, not an empty value.
std::expected<std::string, IoError> desktop_exec_value(const fs::path& exe) {
  const std::string& s = exe.native();
  if (!text::is_valid_utf8(s))
    return std::unexpected(IoError{"path contains invalid UTF-8 characters", 0});
  std::string arg;
  if (s.find_first_of(kQuoteTriggers) != std::string::npos || s.empty()) {
    arg.push_back('"');
    for (char c : s) {
      // Within double quotes these four still have a special meaning; the other trigger characters
      // are covered by the quotes alone.
      if (c == '"' || c == '`' || c == '$' || c == '\\') arg.push_back('\\');
      arg.push_back(c);
    }
    arg.push_back('"');
  } else {
    arg = s;
  }
  // '%' starts a field code anywhere in Exec.
  std::string no_codes;
  for (char c : arg) {
    no_codes.push_back(c);
    if (c == '%') no_codes.push_back('%');
  }
  return escape_string_value(no_codes);
}

// Fails only when the path is not valid UTF-8. The folder in Path= gets string escapes but no
// quotes and no doubled '%', as it is not a command line.
std::expected<std::string, IoError> desktop_entry_text(const fs::path& exe) {
  auto exec = desktop_exec_value(exe);
  if (!exec) return std::unexpected(exec.error());
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Version=1.0\n"
      "Name=MarlPdf\n"
      "Comment={}\n"
      "Exec={}\n"
      "Path={}\n"
      "Terminal=false\n"
      "Categories=Office;Viewer;\n",
      kDesktopEntryComment, *exec, escape_string_value(exe.parent_path().native()));
}

// Both base folders must be known; if one is missing, neither entry gets a place.
std::optional<DesktopFolders> resolve_desktop_folders() {
  auto config = xdg_base("XDG_CONFIG_HOME", ".config");
  auto data = xdg_base("XDG_DATA_HOME", ".local/share");
  if (!config || !data) return std::nullopt;
  return DesktopFolders{*config / "autostart" / "marlpdf.desktop",
                        *data / "applications" / "marlpdf.desktop"};
}

void register_autostart_and_shortcut_for(const std::optional<fs::path>& exe,
                                         const fs::path& data_dir,
                                         const std::optional<DesktopFolders>& folders) {
  auto log = runtime::logger_for("marlpdf::launcher");
  if (!exe) return;
  // An error here is kept, not returned at once, because both steps below report it in their own
  // log line.
  auto entry = desktop_entry_text(*exe);

  // Autostart: rewritten at every start, so it names the executable that ran
  // last; an entry the user turned off stays as it is, off.
  std::error_code ec;
  // An entry that is missing or too large counts as not present. It then takes the writing branch,
  // as does one that read_text cannot deliver, so only an entry that was read and found to be off
  // is spared.
  const bool present = folders && fs::is_regular_file(folders->autostart_file, ec) &&
                       fs::file_size(folders->autostart_file, ec) <= kLargestDesktopEntry && !ec;
  const std::optional<std::string> text =
      present ? read_text(folders->autostart_file) : std::nullopt;
  if (text && autostart_disabled_by_user(*text)) {
    log->debug("Startup entry kept: turned off by the user path={}",
               folders->autostart_file.string());
  } else {
    // Starts as a failure and is cleared by a successful write, so any text left in it is the
    // reason to log.
    std::string why = "no autostart folder";
    if (!entry) {
      why = entry.error().message;
    } else if (folders) {
      auto written = write_file_atomically(folders->autostart_file, *entry, FileAccess::Shared);
      why = written ? "" : written.error().message;
    }
    if (!why.empty()) log->warn("Startup entry not written for {} reason={}", exe->string(), why);
  }

  // Menu entry: once per executable location.
  if (!folders) return;
  // The marker holds the executable path for which the menu entry was last written. While it
  // matches, a menu entry the user deleted is not brought back; moving the program makes the paths
  // differ and writes it again.
  const fs::path marker = data_dir / "start-menu-shortcut";
  if (auto text = read_text(marker); text && *text == exe->native()) return;
  std::string why;
  if (!entry) {
    why = entry.error().message;
  } else if (auto written = write_file_atomically(folders->menu_file, *entry, FileAccess::Shared);
             !written) {
    why = written.error().message;
  } else if (std::error_code ec; !fs::is_regular_file(folders->menu_file, ec)) {
    why = "the entry is not a regular file";
  }
  // Returning before the marker is written makes the next start try again. If only the marker
  // fails to be written, the next start just rewrites the menu entry.
  if (!why.empty()) {
    log->warn("Start menu shortcut not created: {} reason={}", folders->menu_file.string(), why);
    return;
  }
  (void)write_file_atomically(marker, exe->native());
}

void register_autostart_and_shortcut(const fs::path& data_dir) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  register_autostart_and_shortcut_for(ec ? std::nullopt : std::optional<fs::path>(exe), data_dir,
                                      resolve_desktop_folders());
}

// Asks the sources on each call and stores nothing; detect_dark_app_theme is the one that
// remembers. With no answer from either, dark is the default.
bool read_dark_app_theme() {
  if (auto v = portal_says_dark()) return *v;
  if (auto v = gsettings_says_dark()) return *v;
  return true;
}

namespace {
// 0 not known yet, 1 light, 2 dark.
std::atomic<int> known_theme{0};
// Held by the caller that asks; the others wait for its answer.
std::mutex asking_theme;
}  // namespace

bool detect_dark_app_theme() {
  if (auto known = known_dark_app_theme()) return *known;
  const std::lock_guard lock(asking_theme);
  // Checked again under the lock, since another thread may have stored the answer while this one
  // waited; without it each waiting thread would start the programs once more.
  if (auto known = known_dark_app_theme()) return *known;
  const bool dark = read_dark_app_theme();
  known_theme.store(dark ? 2 : 1);
  return dark;
}

// Taking the lock makes this wait for a question in progress and then clear its answer, so an old
// result cannot be stored after the reset.
void forget_dark_app_theme() {
  const std::lock_guard lock(asking_theme);
  known_theme.store(0);
}

// Takes no lock and starts no program, so it returns at once even while another thread is asking.
// The value is loaded once, so a reset between the two tests cannot turn "not known" into "light".
std::optional<bool> known_dark_app_theme() {
  const int known = known_theme.load();
  if (known == 0) return std::nullopt;
  return known == 2;
}

}  // namespace marl_core::appdata
