#include "controller/core/gui_application.h"

#include <sys/stat.h>

#include <fmt/format.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <atomic>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mode_error.h"
#include "platform/spawn.h"
#include "ui/main_window.h"

namespace marlpdf::controller {
namespace {

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

QtMessageHandler previous_handler = nullptr;
std::atomic<bool> portal_theme{false};
std::atomic<bool> quiet_construction{false};

// What DBUS_SESSION_BUS_ADDRESS is set to when there is no session bus: an
// address that libdbus and GLib fail to connect to at once, where an unset
// variable would make them start a bus of their own.
constexpr const char* kNoSessionBus = "unix:path=/dev/null";

// Whether a session bus is there, where libdbus and GLib look for one: the
// variable names it, or the runtime folder holds the standard socket.
bool session_bus_present() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
      address != nullptr && address[0] != '\0')
    return std::string_view(address) != kNoSessionBus;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && run[0] != '\0') {
    struct stat st {};
    const std::string socket = std::string(run) + "/bus";
    if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
  }
  return false;
}

// Whether Qt would open the X display named by DISPLAY: asked for xcb, or
// choosing by itself without a Wayland display.
bool x_display_is_the_platform() {
  if (!is_set("DISPLAY")) return false;
  if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform != nullptr && platform[0] != '\0')
    return std::string_view(platform) == "xcb";
  return !is_set("WAYLAND_DISPLAY");
}

// Whether the X display opens as Qt's xcb platform opens it (the server
// there, its authorisation accepted). A display that is named but gone would
// otherwise end the process inside Qt.
bool x_display_opens() {
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screen);
  const bool opened = connection != nullptr && xcb_connection_has_error(connection) == 0;
  if (connection != nullptr) xcb_disconnect(connection);
  return opened;
}

bool portal_theme_installed() {
  return QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                           QStringLiteral("/platformthemes/libqxdgdesktopportal.so"));
}

// Active only while the application object is being made: Qt's fatal
// message there means the platform could not be opened.
void construction_message_handler(QtMsgType type, const QMessageLogContext& context,
                                  const QString& message) {
  if (type == QtFatalMsg) {
    if (!quiet_construction.load()) print_mode_error(message.toStdString());
    std::_Exit(1);
  }
  if (previous_handler != nullptr) previous_handler(type, context, message);
}

}  // namespace

bool portal_theme_requested() { return portal_theme.load(); }

bool do_without_a_missing_session_bus() {
  if (session_bus_present()) return true;
  // The programs started for the user (the PDF viewer, xdg-open) and the
  // workers get the environment the program was started with.
  marl_core::platform::set_for_this_process("DBUS_SESSION_BUS_ADDRESS", kNoSessionBus);
  return false;
}

GuiApplication::GuiApplication(std::string program) : program_(std::move(program)) {
  // Only the program name: the GUI's own options are not Qt's.
  argv_ = {program_.data(), nullptr};
}

GuiApplication::~GuiApplication() { reset(); }

std::expected<QApplication*, std::string> GuiApplication::ensure(OnFailure on_failure) {
  if (app_) return app_.get();
  if (!is_set("QT_QPA_PLATFORM") && !is_set("WAYLAND_DISPLAY") && !is_set("DISPLAY"))
    return std::unexpected(std::string(kNoDisplayError));
  if (x_display_is_the_platform() && !x_display_opens())
    return std::unexpected(fmt::format("cannot open the display {} to show the window on",
                                       std::getenv("DISPLAY")));
  ui::set_default_surface_format();
  // Qt reads the theme only while the application is made. An option
  // rather than the variable, so that programs started later (a PDF viewer)
  // keep their own choice.
  // Without a bus the portal theme has nobody to ask, and Qt's theme would
  // keep its unanswerable question until the end.
  if (!is_set("QT_QPA_PLATFORMTHEME") && portal_theme_installed() && session_bus_present()) {
    argv_ = {program_.data(), theme_option_.data(), theme_name_.data(), nullptr};
    argc_ = 3;
    portal_theme.store(true);
  }
  quiet_construction.store(on_failure == OnFailure::Quiet);
  previous_handler = qInstallMessageHandler(construction_message_handler);
  app_ = std::make_unique<QApplication>(argc_, argv_.data());
  qInstallMessageHandler(previous_handler);
  return app_.get();
}

void GuiApplication::reset() { app_.reset(); }

}  // namespace marlpdf::controller
