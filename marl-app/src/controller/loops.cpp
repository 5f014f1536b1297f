#include "controller/loops.h"

#include <memory>

#include "controller/controller.h"
#include "controller/indexing/refresh_loop.h"
#include "controller/search/search_loop.h"
#include "controller/search/search_run.h"
#include "controller/indexing/status_pump.h"

namespace marlpdf::controller {

// Each loop holds a handle copy and its channels. The controller's drop
// closes the event channel (the pump ends and closes the pokes, which ends
// the refresh loop) and the trigger channel (the search loop ends).
void start_controller_loops(Controller& controller) {
  const ControllerHandle& h = controller.handle;
  auto pokes = std::make_shared<PokeChannel>();
  controller.loops.emplace_back([h, pokes] {
    run_refresh_loop(*pokes, [&h] {
      update_status_counts(h);
      send_search_trigger(h, kTriggerRefresh);
    });
  });
  controller.loops.emplace_back(
      [h, events = controller.events, pokes] { run_status_pump(*events, h, *pokes); });
  controller.loops.emplace_back([h] {
    run_search_loop(*h.search_trigger, [&h](std::uint8_t level) { run_search(h, level); });
  });
}

}  // namespace marlpdf::controller
