/*
 * An idle tick collects its inputs from the handle and the window, lets a rule without side
 * effects decide, and leaves the unloading to a task on the pool.
 */
#include "controller/core/idle_recycle.h"

#include <QWindow>

#include "worker/worker_pool.h"

namespace marlpdf::controller {

namespace worker = marl_core::worker;

bool should_recycle_interactive_worker(const IdleTickInputs& in) {
  if (!in.models_loaded) return false;
  // The cast drops the fraction: 299.9 s idle counts as 299 and keeps the models, 300 s recycles
  // them.
  if (in.window_present && in.window_visible)
    return std::chrono::duration_cast<std::chrono::seconds>(in.idle) >= kIdleLimit;
  return true;
}

void recycle_idle_interactive_worker(const ControllerHandle& h, QWindow* window) {
  IdleTickInputs in;
  in.models_loaded = h.workers->interactive_models_loaded.load();
  if (!in.models_loaded) return;
  in.window_present = window != nullptr && window_on_ui_thread(h) != nullptr;
  in.window_visible = in.window_present && window->isVisible();
  // Read only for a visible window, the one case where the rule looks at idle.
  if (in.window_visible) in.idle = worker::interactive_idle_time(*h.workers);
  if (should_recycle_interactive_worker(in)) recycle_idle_worker_task(h);
}

void recycle_idle_worker_task(const ControllerHandle& h) {
  h.runtime->spawn([workers = h.workers] { worker::recycle_interactive_worker(*workers); });
}

void recycle_interactive_worker_task(const ControllerHandle& h) {
  h.runtime->spawn([workers = h.workers] { worker::recycle_interactive_worker(*workers); });
}

}  // namespace marlpdf::controller
