#pragma once

// The connections of handlers to the main window's callbacks, and the
// captures a handler holds. Each concern's handlers are installed through
// these (register_window_callbacks in controller/callbacks.h installs them
// all); a handler runs on the UI thread, and only while the window's
// interface object exists.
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

#include "controller/core/handle.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {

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

}  // namespace marlpdf::controller
