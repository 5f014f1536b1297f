/*
 * Decides which database errors pause indexing and keeps the state of that pause. A failure sets
 * the message, the free-space reading and the back-off together under one mutex, a success clears
 * them together, and the queries take the same lock. Time and readings come from the caller.
 */
#include "indexer/storage_pause.h"

#include <sys/statvfs.h>

namespace marl_core::indexer {

FreeSpaceProbe free_space_probe_of(std::filesystem::path path) {
  return [path = std::move(path)]() -> std::optional<std::uint64_t> {
    // statvfs follows links: a file that is a link to another disk is
    // measured there, where its writes go.
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
    // Both factors are widened first, so the product is computed in 64 bits.
    return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
  };
}

bool is_storage_failure(const db::DbError& error) {
  if (error.kind != db::DbErrorKind::Sqlite) return false;
  const int code = error.primary_code();
  return code == SQLITE_FULL || code == SQLITE_IOERR || code == SQLITE_READONLY;
}

std::string storage_pause_message(const db::DbError& error) {
  switch (error.primary_code()) {
    case SQLITE_FULL:
      return "Indexing is paused because the disk is full.";
    case SQLITE_READONLY:
      return "Indexing is paused because the index cannot be written.";
    default:
      return "Indexing is paused because the disk reported an error.";
  }
}

StoragePause::Failed StoragePause::fail(Instant now, std::string message,
                                        std::optional<std::uint64_t> free_bytes) {
  std::lock_guard lock(mutex_);
  message_ = std::move(message);
  // A failure without a reading clears the earlier one, which also ends the watching.
  free_at_failure_ = free_bytes;
  return backoff_.fail(now);
}

bool StoragePause::succeed() {
  std::lock_guard lock(mutex_);
  message_.clear();
  free_at_failure_.reset();
  return backoff_.succeed();
}

bool StoragePause::watches_free_space() const {
  std::lock_guard lock(mutex_);
  return free_at_failure_.has_value();
}

bool StoragePause::room_came_back(std::uint64_t free_bytes) const {
  std::lock_guard lock(mutex_);
  // The comparison comes first because the unsigned subtraction would wrap if space had shrunk.
  // With 5 MiB free at the failure, 6 MiB is enough.
  return free_at_failure_ && free_bytes >= *free_at_failure_ &&
         free_bytes - *free_at_failure_ >= kRoomToResume;
}

bool StoragePause::waiting(Instant now) const {
  std::lock_guard lock(mutex_);
  return backoff_.waiting(now);
}

std::optional<std::string> StoragePause::message() const {
  std::lock_guard lock(mutex_);
  // Goes by the back-off's failing state, not by whether the wait still runs.
  if (!backoff_.failing()) return std::nullopt;
  return message_;
}

}  // namespace marl_core::indexer
