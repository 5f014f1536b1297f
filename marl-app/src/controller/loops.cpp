#include "controller/loops.h"

#include <chrono>

#include "controller/controller.h"

namespace marlpdf::controller {

// Until the status, refresh and search loops take over: one loop that keeps
// both unbounded channels empty, so that nothing grows while nobody reads.
void start_controller_loops(Controller& controller) {
  controller.loops.emplace_back(
      [events = controller.events, triggers = controller.handle.search_trigger] {
        for (;;) {
          auto event = events->receive_for(std::chrono::milliseconds(250));
          triggers->drain();
          if (!event && events->is_closed()) return;
          events->drain();
        }
      });
}

}  // namespace marlpdf::controller
