#pragma once

// Indexing pauses while the index cannot be written: a full disk, an I/O
// error or a file system gone read-only would otherwise make every pass
// redo its work (OCR the same page, embed the same batch, extract the next
// file) and fail again at the store, forever. A failed write of that kind
// ends the running cycle; the indexer then waits, first kStoragePauseFirst
// and twice as long after every further failure up to kStoragePauseLongest,
// before it tries again. The first write that succeeds ends the pause;
// nothing was consumed meanwhile, so nothing is lost.

#include <mutex>
#include <optional>
#include <string>

#include "db/connection.h"
#include "indexer/clock.h"
#include "indexer/retry_backoff.h"

namespace marl_core::indexer {

inline constexpr Duration kStoragePauseFirst = std::chrono::seconds(5);
inline constexpr Duration kStoragePauseLongest = std::chrono::minutes(5);

// SQLITE_FULL, SQLITE_IOERR or SQLITE_READONLY (with any extended code).
bool is_storage_failure(const db::DbError& error);

// The status sentence for a storage failure: "Indexing is paused because
// the disk is full." (or "... the disk reported an error.", "... the index
// cannot be written.").
std::string storage_pause_message(const db::DbError& error);

// The pause and its back-off. Thread-safe.
class StoragePause {
 public:
  // `started`: this failure began the pause; `wait`: how long the indexer
  // now waits.
  using Failed = RetryBackoff::Failed;
  // Records a storage failure at `now`.
  Failed fail(Instant now, std::string message);
  // Records a successful write; true when it ended a pause.
  bool succeed();
  // Whether the indexer waits at `now` (the pause's wait has not run out).
  bool waiting(Instant now) const;
  // The status sentence while paused (also after the wait ran out, until a
  // write succeeds).
  std::optional<std::string> message() const;

 private:
  mutable std::mutex mutex_;
  RetryBackoff backoff_{kStoragePauseFirst, kStoragePauseLongest};
  std::string message_;
};

}  // namespace marl_core::indexer
