#pragma once

// Desktop integration done once per GUI start on the launcher thread: the
// autostart entry and the application-menu entry (both .desktop files written
// directly, no helper program), and the system's light or dark preference.
//
//   autostart  ${XDG_CONFIG_HOME:-$HOME/.config}/autostart/marlpdf.desktop
//   menu       ${XDG_DATA_HOME:-$HOME/.local/share}/applications/marlpdf.desktop
//   marker     <data folder>/start-menu-shortcut: the executable path the menu
//              entry was last made for

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "appdata/app_dirs.h"

namespace marl_core::appdata {

inline constexpr const char* kDesktopEntryComment = "Fast offline PDF search and preview";

// The Exec= value that starts `exe` with no arguments: quoted where the
// Desktop Entry rules ask for it, '%' doubled, then escaped as a string value.
// Fails when the path is not valid UTF-8 (desktop files are UTF-8 text).
std::expected<std::string, IoError> desktop_exec_value(const std::filesystem::path& exe);

// The whole .desktop file for `exe`.
std::expected<std::string, IoError> desktop_entry_text(const std::filesystem::path& exe);

struct DesktopFolders {
  std::filesystem::path autostart_file;
  std::filesystem::path menu_file;
};

// From the XDG base folders; none when neither XDG variables nor $HOME help.
std::optional<DesktopFolders> resolve_desktop_folders();

// The launcher thread's body for the running executable (/proc/self/exe).
// `data_dir` is the application data folder that holds the marker. The
// autostart entry is written at every start, except when the one present was
// turned off by the user (Hidden=true or X-GNOME-Autostart-enabled=false in
// its [Desktop Entry] group): that one is kept unchanged. Never fails:
// problems are logged as warnings under marlpdf::launcher.
void register_autostart_and_shortcut(const std::filesystem::path& data_dir);

// Same with every input given (tests).
void register_autostart_and_shortcut_for(const std::optional<std::filesystem::path>& exe,
                                         const std::filesystem::path& data_dir,
                                         const std::optional<DesktopFolders>& folders);

// True when the application should use its dark look under Theme::System.
// Computed once per process by its first caller (see read_dark_app_theme).
bool detect_dark_app_theme();

// The answer of detect_dark_app_theme once a caller has it; none before
// (also while the first caller still asks). Never waits. Any thread.
std::optional<bool> known_dark_app_theme();

// Forgets the answer (after a caller still asking has it), so that the next
// caller asks again: for tests, which stand for a process each but may share
// one.
void forget_dark_app_theme();

// Asks now, without the cache: the desktop portal's org.freedesktop.appearance
// color-scheme (1 dark, 2 light), then `gsettings get
// org.gnome.desktop.interface color-scheme` ('prefer-dark' dark,
// 'prefer-light' or 'default' light); dark when neither answers.
bool read_dark_app_theme();

}  // namespace marl_core::appdata
