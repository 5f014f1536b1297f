#pragma once

// Indexing pauses while the index cannot be written: a full disk, an I/O
// error or a file system gone read-only would otherwise make every pass
// redo its work (OCR the same page, embed the same batch, extract the next
// file) and fail again at the store, forever. A failed write of that kind
// ends the running cycle; the indexer then waits, first kStoragePauseFirst
// and twice as long after every further failure up to kStoragePauseLongest,
// before it tries again. The first write that succeeds ends the pause;
// nothing was consumed meanwhile, so nothing is lost.
//
// A full disk can also be watched: the free space where the index lives is
// read at the failure and again at every idle tick of the pause, and once
// kRoomToResume more bytes are free the wait ends at once instead of at the
// back-off's next step (up to five minutes later). A reading that is no
// larger, an I/O error and a read-only index keep the back-off, which no
// probe can see past.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "db/connection.h"
#include "indexer/clock.h"
#include "indexer/retry_backoff.h"

namespace marl_core::indexer {

inline constexpr Duration kStoragePauseFirst = std::chrono::seconds(5);
inline constexpr Duration kStoragePauseLongest = std::chrono::minutes(5);
// How many more bytes than at the failure must be free to try again before
// the wait ran out. A try that still fails reads the space anew, so the next
// early try needs that much more again: a disk that stays full is not asked
// at every tick.
inline constexpr std::uint64_t kRoomToResume = std::uint64_t{1} << 20;

// The bytes an unprivileged writer may still use on the file system that
// holds the index; none when it cannot be read.
using FreeSpaceProbe = std::function<std::optional<std::uint64_t>()>;

// The probe of the file system that holds the file or folder `path`, links
// followed (statvfs: available blocks times fragment size).
FreeSpaceProbe free_space_probe_of(std::filesystem::path path);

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
  // Records a storage failure at `now`; `free_bytes`, read just after a
  // full disk refused the write, lets room_came_back end the wait early.
  Failed fail(Instant now, std::string message,
              std::optional<std::uint64_t> free_bytes = std::nullopt);
  // Records a successful write; true when it ended a pause.
  bool succeed();
  // Whether the indexer waits at `now` (the pause's wait has not run out).
  bool waiting(Instant now) const;
  // Whether the last failure was a full disk read with free space, so that
  // room_came_back can tell.
  bool watches_free_space() const;
  // Whether `free_bytes`, read now, is kRoomToResume more than at the last
  // failure: a write may succeed, and the wait ends. False when the failure
  // was not watched.
  bool room_came_back(std::uint64_t free_bytes) const;
  // The status sentence while paused (also after the wait ran out, until a
  // write succeeds).
  std::optional<std::string> message() const;

 private:
  mutable std::mutex mutex_;
  RetryBackoff backoff_{kStoragePauseFirst, kStoragePauseLongest};
  std::string message_;
  std::optional<std::uint64_t> free_at_failure_;
};

}  // namespace marl_core::indexer
