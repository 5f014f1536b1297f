/*
 * Calls refresh on the calling thread, giving each call one fixed deadline that bounds the waits
 * for further pokes.
 */
#include "controller/indexing/refresh_loop.h"

namespace marlpdf::controller {

void run_refresh_loop(PokeChannel& pokes, const std::function<void()>& refresh,
                      std::chrono::steady_clock::duration pause) {
  for (;;) {
    if (!pokes.receive()) return;  // closed and empty
    bool pending = true;
    while (pending) {
      refresh();
      pending = false;
      const auto deadline = std::chrono::steady_clock::now() + pause;
      for (auto now = std::chrono::steady_clock::now(); now < deadline;
           now = std::chrono::steady_clock::now()) {
        if (pokes.receive_for(deadline - now)) {
          // Ten pokes in one pause set this flag ten times and still cost one refresh.
          pending = true;
        } else if (pokes.is_closed()) {
          return;
        }
      }
    }
  }
}

}  // namespace marlpdf::controller
