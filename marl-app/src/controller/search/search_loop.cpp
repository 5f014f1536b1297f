#include "controller/search/search_loop.h"

#include <algorithm>
#include <exception>

#include "runtime/logging.h"

namespace marlpdf::controller {

std::optional<std::uint8_t> next_trigger_level(TriggerChannel& triggers) {
  std::optional<std::uint8_t> level = triggers.receive();
  if (!level) return std::nullopt;
  for (std::uint8_t queued : triggers.drain()) level = std::max(*level, queued);
  return level;
}

void run_search_loop(TriggerChannel& triggers, const std::function<void(std::uint8_t)>& run) {
  while (const auto level = next_trigger_level(triggers)) {
    try {
      run(*level);
    } catch (const std::exception& e) {
      marl_core::runtime::logger_for("marlpdf::controller")->warn("task aborted: {}", e.what());
    }
  }
}

}  // namespace marlpdf::controller
