#pragma once

// The refresh loop: after index changes, at most once per pause, the index
// counts are read again and the current query runs again quietly (trigger
// level 0). A burst of changes during the pause gives one more refresh at
// its end; the pause's end is never moved by later pokes, so a steady
// stream of changes cannot postpone the refresh.

#include <chrono>
#include <functional>
#include <variant>

#include "controller/core/handle.h"
#include "runtime/channel.h"

namespace marlpdf::controller {

// One empty message per index change, from the status pump.
using PokeChannel = marl_core::runtime::Channel<std::monostate>;

inline constexpr std::chrono::milliseconds kRefreshPause{1500};

// Waits for a poke, runs refresh(), then pauses for `pause`: pokes during the
// pause give one more refresh when it ends. Returns once the channel is
// closed (also during a pause, without a last refresh). Loop thread.
void run_refresh_loop(PokeChannel& pokes, const std::function<void()>& refresh,
                      std::chrono::steady_clock::duration pause = kRefreshPause);

}  // namespace marlpdf::controller
