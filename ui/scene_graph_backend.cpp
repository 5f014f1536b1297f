#include "ui/scene_graph_backend.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

namespace marlpdf::ui {
namespace {

bool env_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// Mesa reads the variable as a boolean.
bool env_true(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return false;
  for (const char* yes : {"1", "true", "yes", "y"})
    if (std::strcmp(value, yes) == 0) return true;
  return false;
}

// What the X server offers for direct rendering: Mesa's hardware drivers
// need DRI3 or DRI2, NVIDIA's own driver brings NV-GLX. The three questions
// go out together and cost one round trip. Without an X connection
// (another platform) nothing is known, so direct rendering is assumed.
bool x_server_renders_directly() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr) return true;
  constexpr const char* kExtensions[] = {"DRI3", "DRI2", "NV-GLX"};
  xcb_query_extension_cookie_t cookies[std::size(kExtensions)];
  for (std::size_t i = 0; i < std::size(kExtensions); ++i)
    cookies[i] = xcb_query_extension(
        connection, static_cast<std::uint16_t>(std::strlen(kExtensions[i])), kExtensions[i]);
  bool present = false;
  for (const auto& cookie : cookies) {
    // Every reply is taken, so none is left queued on Qt's connection.
    std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> reply(
        xcb_query_extension_reply(connection, cookie, nullptr), &std::free);
    present = present || (reply != nullptr && reply->present != 0);
  }
  return present;
}

}  // namespace

bool software_scene_graph_wanted(const DisplayGraphics& graphics) {
  if (graphics.renderer_chosen) return false;
  if (graphics.platform != QLatin1String("xcb")) return false;
  return graphics.software_gl_forced || !graphics.direct_rendering;
}

bool choose_scene_graph_backend() {
  DisplayGraphics graphics;
  graphics.renderer_chosen = env_set("QT_QUICK_BACKEND") || env_set("QSG_RHI_BACKEND");
  graphics.platform = QGuiApplication::platformName();
  graphics.software_gl_forced = env_true("LIBGL_ALWAYS_SOFTWARE");
  if (!graphics.renderer_chosen && graphics.platform == QLatin1String("xcb"))
    graphics.direct_rendering = x_server_renders_directly();
  if (!software_scene_graph_wanted(graphics)) return false;
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  return true;
}

}  // namespace marlpdf::ui
