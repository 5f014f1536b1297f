/*
 * Doubles a stored wait on failure and resets it on success, using the caller's clock.
 */
#include "indexer/retry_backoff.h"

#include <algorithm>

namespace marl_core::indexer {

RetryBackoff::Failed RetryBackoff::fail(Instant now) {
  // Captured before the updates below, so the wait reported is the one `until_` uses, not the
  // doubled one.
  Failed out{!failing_, next_};
  failing_ = true;
  until_ = now + next_;
  next_ = std::min<Duration>(next_ * 2, longest_);
  return out;
}

bool RetryBackoff::succeed() {
  const bool was = failing_;
  // `until_` stays stale; its readers check `failing_` first.
  failing_ = false;
  next_ = first_;
  return was;
}

}  // namespace marl_core::indexer
