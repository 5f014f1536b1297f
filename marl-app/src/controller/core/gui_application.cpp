#include "controller/core/gui_application.h"

#include <sys/stat.h>

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <atomic>
#include <cstdlib>
#include <string>

#include "mode_error.h"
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

// Whether a session bus can be reached the way libdbus looks for one: the
// variable names it, the runtime folder holds the standard socket, or an X
// display lets one be started. Without one the portal theme has nobody to
// ask, and Qt's theme keeps its unanswerable question until the end.
bool session_bus_reachable() {
  if (is_set("DBUS_SESSION_BUS_ADDRESS")) return true;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && run[0] != '\0') {
    struct stat st {};
    const std::string socket = std::string(run) + "/bus";
    if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
  }
  return is_set("DISPLAY");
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

GuiApplication::GuiApplication(std::string program) : program_(std::move(program)) {
  // Only the program name: the GUI's own options are not Qt's.
  argv_ = {program_.data(), nullptr};
}

GuiApplication::~GuiApplication() { reset(); }

std::expected<QApplication*, std::string> GuiApplication::ensure(OnFailure on_failure) {
  if (app_) return app_.get();
  if (!is_set("QT_QPA_PLATFORM") && !is_set("WAYLAND_DISPLAY") && !is_set("DISPLAY"))
    return std::unexpected(std::string(kNoDisplayError));
  ui::set_default_surface_format();
  // Qt reads the theme only while the application is made. An option
  // rather than the variable, so that programs started later (a PDF viewer)
  // keep their own choice.
  if (!is_set("QT_QPA_PLATFORMTHEME") && portal_theme_installed() && session_bus_reachable()) {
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
