#include "controller/core/ui_post.h"

#include <thread>

#include "ui/api/app_window_api.h"

namespace marlpdf::controller {

void post_on_ui(const ControllerHandle& h, std::function<void(ui::AppWindowApi&)> fn) {
  ui::post_to_window(h.window, [ui_thread = h.ui_thread, fn = std::move(fn)](ui::AppWindowApi& w) {
    if (std::this_thread::get_id() == ui_thread) fn(w);
  });
}

}  // namespace marlpdf::controller
