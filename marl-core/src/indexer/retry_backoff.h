#pragma once

// A growing wait between tries of work that keeps failing for a cause that
// lies outside the work itself (a disk that takes no writes, an engine that
// cannot be built, a store the index refuses): the first failure makes the
// caller wait `first`, each further one twice as long, up to `longest`; a
// success ends the wait and starts the next run of failures at `first`
// again. Not thread-safe: an owner that is shared guards it.

#include "indexer/clock.h"

#include <optional>

namespace marl_core::indexer {

class RetryBackoff {
 public:
  RetryBackoff(Duration first, Duration longest) : first_(first), longest_(longest), next_(first) {}

  struct Failed {
    bool started = false;  // this failure began a run of failures
    Duration wait{};       // how long the caller now waits
  };
  // Records a failure at `now`.
  Failed fail(Instant now);
  // Records a success; true when it ended a run of failures.
  bool succeed();
  // Whether the caller waits at `now` (the wait has not run out).
  bool waiting(Instant now) const { return failing_ && now < until_; }
  // Whether the last outcome was a failure (also after its wait ran out).
  bool failing() const { return failing_; }
  // When the current wait runs out; none after a success.
  std::optional<Instant> wait_ends() const {
    if (!failing_) return std::nullopt;
    return until_;
  }

 private:
  Duration first_;
  Duration longest_;
  Duration next_;
  bool failing_ = false;
  Instant until_{};
};

}  // namespace marl_core::indexer
