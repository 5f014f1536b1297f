/*
 * Waits for a trigger, folds the queued ones into it by maximum and passes the result to a
 * callback, over and over on the calling thread.
 */
#include "controller/search/search_loop.h"

#include <algorithm>
#include <exception>

#include "runtime/logging.h"

namespace marlpdf::controller {

std::optional<std::uint8_t> next_trigger_level(TriggerChannel& triggers) {
  std::optional<std::uint8_t> level = triggers.receive();
  if (!level) return std::nullopt;
  // With 0, 2 and 1 queued, receive takes 0 and the drained 2 raises the level to 2.
  for (std::uint8_t queued : triggers.drain()) level = std::max(*level, queued);
  return level;
}

namespace {

void run_logged(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    marl_core::runtime::logger_for("marlpdf::controller")->warn("task aborted: {}", e.what());
  }
}

}  // namespace

void run_search_loop(TriggerChannel& triggers, const std::function<void(std::uint8_t)>& run) {
  run_search_loop(triggers, run, {});
}

void run_search_loop(TriggerChannel& triggers, const std::function<void(std::uint8_t)>& run,
                     const std::function<void()>& idle, std::chrono::milliseconds idle_after) {
  bool ran = false;
  for (;;) {
    std::optional<std::uint8_t> level;
    // The timed wait applies only while a run has not yet been followed by idle; otherwise the
    // loop blocks without a timeout, so a quiet channel causes no repeated wakeups.
    if (ran && idle) {
      level = triggers.receive_for(idle_after);
      if (!level) {
        if (triggers.is_closed()) return;
        ran = false;
        run_logged(idle);
        continue;
      }
      for (std::uint8_t queued : triggers.drain()) level = std::max(*level, queued);
    } else {
      level = next_trigger_level(triggers);
      if (!level) return;
    }
    run_logged([&] { run(*level); });
    ran = true;
  }
}

}  // namespace marlpdf::controller
