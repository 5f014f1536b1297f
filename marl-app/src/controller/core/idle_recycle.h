#pragma once

// Unloading the interactive worker's models: every 30 s when they are loaded
// while the window is hidden (or gone), or after 300 s without a request;
// and at once when the window hides to the tray.

#include <chrono>
#include <memory>

#include "controller/core/handle.h"

class QWindow;

namespace marlpdf::controller {

inline constexpr auto kIdleTimerPeriod = std::chrono::seconds(30);
inline constexpr auto kIdleLimit = std::chrono::seconds(300);

// What a tick knows.
struct IdleTickInputs {
  bool models_loaded = false;
  // The tick runs on the UI thread and the window exists.
  bool window_present = false;
  bool window_visible = false;
  std::chrono::steady_clock::duration idle{};  // since the last request
};

// Whether the tick recycles: never without models; with the window present
// and visible only after kIdleLimit (in whole seconds); otherwise yes.
bool should_recycle_interactive_worker(const IdleTickInputs& in);

// The idle timer's body. UI thread.
void recycle_idle_interactive_worker(const ControllerHandle& h, QWindow* window);

// Recycles the interactive worker on the task pool (only while its models
// are loaded). Any thread.
void recycle_idle_worker_task(const ControllerHandle& h);
void recycle_interactive_worker_task(const ControllerHandle& h);

}  // namespace marlpdf::controller
