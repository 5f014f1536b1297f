#pragma once

// The handlers on the main window's callbacks. register_window_callbacks is
// the one place they are installed: one connection per callback of
// AppWindowApi, held by the controller; installing again replaces the
// handler the callback had (its captures are released). Handlers run on the
// UI thread, and only while the window's interface object exists.
//
// Captures, smallest first (as each handler's body needs):
//   window_bound(h, fn)  fn(h, window, args...) on the UI thread while the
//                        window exists (a handle copy and the window)
//   handle_only(h, fn)   fn(h, args...) (a handle copy)
//   or a lambda holding only the members it uses.

#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <utility>

#include "controller/handle.h"
#include "ui/api/app_window_api.h"

class QQuickWindow;

namespace marlpdf::controller {

class FolderPicker;

struct Controller;

class WindowCallbacks {
 public:
  explicit WindowCallbacks(ui::AppWindowApi& api)
      : api_(&api), context_(std::make_unique<QObject>()) {}
  WindowCallbacks(const WindowCallbacks&) = delete;
  WindowCallbacks& operator=(const WindowCallbacks&) = delete;

  // Connects `handler` to the interface's `signal`, replacing the handler
  // installed on it before. UI thread.
  template <typename Signal, typename Handler>
  void install(Signal signal, Handler&& handler) {
    if (api_.isNull()) return;
    const int index = QMetaMethod::fromSignal(signal).methodIndex();
    if (auto it = connections_.find(index); it != connections_.end())
      QObject::disconnect(it->second);
    connections_[index] =
        QObject::connect(api_.data(), signal, context_.get(), std::forward<Handler>(handler));
  }

  // Disconnects every handler (dropping its captures).
  void clear() {
    for (auto& [index, connection] : connections_) QObject::disconnect(connection);
    connections_.clear();
  }

  std::size_t size() const { return connections_.size(); }

 private:
  QPointer<ui::AppWindowApi> api_;
  std::unique_ptr<QObject> context_;
  std::map<int, QMetaObject::Connection> connections_;
};

// A handler holding a handle copy that runs fn(h, window, args...) on the UI
// thread while the window exists, and does nothing otherwise.
template <typename Fn>
auto window_bound(const ControllerHandle& h, Fn fn) {
  return [h, fn = std::move(fn)](auto&&... args) {
    if (ui::AppWindowApi* window = window_on_ui_thread(h))
      fn(h, *window, std::forward<decltype(args)>(args)...);
  };
}

// A handler holding a handle copy that runs fn(h, args...).
template <typename Fn>
auto handle_only(const ControllerHandle& h, Fn fn) {
  return [h, fn = std::move(fn)](auto&&... args) { fn(h, std::forward<decltype(args)>(args)...); };
}

// Installs the handlers of the search input, the scope and the result
// cards; "Folder…" asks `folder_picker`. UI thread.
void install_search_handlers(WindowCallbacks& callbacks, const ControllerHandle& h,
                             std::shared_ptr<FolderPicker> folder_picker);

// Installs every handler of the main window on `controller`'s callbacks
// (again: replacing them). UI thread.
void register_window_callbacks(Controller& controller);

// The main window's close request (the window has hidden itself; hidden
// here too): with keep_in_tray on and a tray to come back through, the
// interactive worker is recycled and the application stays in the tray;
// otherwise the event loop is asked to quit.
void on_close_window(const ControllerHandle& h, const QPointer<QQuickWindow>& window,
                     bool has_tray);

}  // namespace marlpdf::controller
