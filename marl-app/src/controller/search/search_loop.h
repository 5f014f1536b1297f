#pragma once

// The search loop: the one reader of the search trigger channel. Nothing
// that should cause a search runs it; the sender changes the search state
// and sends a trigger level, and the loop folds whatever has queued up into
// one run at the highest level. So searches never run side by side, and a
// burst of triggers costs one search.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "controller/core/handle.h"

namespace marlpdf::controller {

// Waits for a trigger, then takes every trigger already queued; returns the
// highest level, or none once the channel is closed and empty.
std::optional<std::uint8_t> next_trigger_level(TriggerChannel& triggers);

// Runs run(level) for each batch of triggers until the channel is closed
// and empty. Triggers sent during a run wait for the next batch. A run that
// throws is logged as "task aborted: {}" and the loop goes on. Runs on the
// loop's own thread.
void run_search_loop(TriggerChannel& triggers, const std::function<void(std::uint8_t)>& run);

// How long the loop waits after a run for another trigger before it counts
// the searching as done.
inline constexpr std::chrono::milliseconds kSearchIdleAfter{2000};

// The same, and once the runs are done (no trigger came within `idle_after`
// of the last run's end) calls idle() once, on the loop's thread, before it
// waits for the next trigger: what the searches left behind (the reader's
// page cache, the allocator's free room) is given back there, not after
// each run of a burst. Not called when the channel closes, nor again until
// another run. An idle() that throws is logged like a run.
void run_search_loop(TriggerChannel& triggers, const std::function<void(std::uint8_t)>& run,
                     const std::function<void()>& idle,
                     std::chrono::milliseconds idle_after = kSearchIdleAfter);

}  // namespace marlpdf::controller
