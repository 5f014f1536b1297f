#pragma once

// The process's QApplication, made only when a step needs it: QApplication
// ends the process when it cannot open a display, so the start first checks
// that a display is configured, and a second launch that needs no clipboard
// never opens one at all.

#include <expected>
#include <memory>
#include <string>
#include <vector>

class QApplication;

namespace marlpdf::controller {

// Text of the error a start without any display ends with.
inline constexpr const char* kNoDisplayError =
    "no display to open the window on: DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are not set";

// True when the application was made with Qt's desktop-portal platform
// theme, which this start asks for whenever QT_QPA_PLATFORMTHEME does not
// name a theme, the theme's plugin is installed and a session bus can be
// reached (the portal answers through it): only that theme opens
// the desktop's own file chooser. It wraps the theme Qt would have chosen,
// so everything else looks the same.
bool portal_theme_requested();

// With no session bus (none named, no socket in the runtime folder), the
// process does without one: it points DBUS_SESSION_BUS_ADDRESS at an address
// nothing answers on, so that neither Qt (the desktop portal, the tray's
// status notifier, the accessibility bridge) nor the helpers it starts
// (gdbus and gsettings for the colour scheme, a file manager's reveal) start
// a bus of their own through dbus-launch: a daemon that would outlive the
// window. The address is the process's alone (platform::set_for_this_process):
// the programs started for the user (the PDF viewer, xdg-open, the build
// started after an update) and the workers get the environment the program
// was started with. Returns whether a bus is there. Call before any thread
// starts.
bool do_without_a_missing_session_bus();

class GuiApplication {
 public:
  explicit GuiApplication(std::string program);
  ~GuiApplication();
  GuiApplication(const GuiApplication&) = delete;
  GuiApplication& operator=(const GuiApplication&) = delete;

  // What a display that is configured but cannot be opened ends with.
  enum class OnFailure : bool {
    Report,  // exit status 1 and an "Error: " line
    Quiet,   // exit status 1 alone: the error was written already
  };
  // The application, made on the first call (the default surface format is
  // set before). Fails without touching Qt when no display is configured or
  // the X display named cannot be opened; another display that is configured
  // but cannot be opened ends the process as `on_failure` says instead of
  // Qt's abort.
  std::expected<QApplication*, std::string> ensure(OnFailure on_failure = OnFailure::Report);
  // The application, or null before ensure() succeeded.
  QApplication* get() const { return app_.get(); }
  // Destroys the application (after every window and tray icon is gone).
  void reset();

 private:
  std::string program_;
  std::string theme_option_ = "-platformtheme";
  std::string theme_name_ = "xdgdesktopportal";
  std::vector<char*> argv_;
  int argc_ = 1;
  std::unique_ptr<QApplication> app_;
};

}  // namespace marlpdf::controller
