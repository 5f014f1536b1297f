#pragma once

// An OCR or layout engine that the background worker cannot build (its
// runtime library missing, a broken model file) fails every request alike,
// at once, and would be asked again at every cycle. The pass holds off
// instead: one WARN line, then a growing wait; it tries again when the wait
// runs out or when the engine's files change. Only after a change is the
// worker replaced first (a worker may keep a library it failed to load, or
// files it found missing, from being tried again): a retry with the same
// files goes to the same worker, which builds the engine anew, so the
// worker is not replaced at every retry while the engine cannot start. A
// restart of the application starts afresh. Not thread-safe: it belongs to
// the pass services of one thread.

#include <string>
#include <string_view>

#include "indexer/retry_backoff.h"
#include "indexer/storage_pause.h"

namespace marl_core::indexer {

class EngineBackoff {
 public:
  // Whether the pass sends nothing at `now`: the wait has not run out and
  // `files` (what the engine's files look like now) are as at the failure.
  bool holding_off(Instant now, std::string_view files) const {
    return backoff_.waiting(now) && files == files_;
  }
  // Whether the next request follows a failure.
  bool after_failure() const { return backoff_.failing(); }
  // Whether the next request follows a failure seen with other files than
  // `files`: the caller replaces the worker first.
  bool files_changed_since_failure(std::string_view files) const {
    return backoff_.failing() && files != files_;
  }
  // Records a failure seen with `files`; `started` is true for the first of
  // a run, which the caller logs at warn level (later ones at debug level).
  RetryBackoff::Failed fail(Instant now, std::string files) {
    files_ = std::move(files);
    return backoff_.fail(now);
  }
  void succeed() { backoff_.succeed(); }
  // When the wait runs out (the pass then tries again); none while the
  // engine has not failed.
  std::optional<Instant> wait_ends() const { return backoff_.wait_ends(); }

 private:
  RetryBackoff backoff_{kStoragePauseFirst, kStoragePauseLongest};
  std::string files_;
};

}  // namespace marl_core::indexer
