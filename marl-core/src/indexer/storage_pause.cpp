#include "indexer/storage_pause.h"

#include <algorithm>

namespace marl_core::indexer {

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

StoragePause::Failed StoragePause::fail(Instant now, std::string message) {
  std::lock_guard lock(mutex_);
  Failed out{!paused_, next_wait_};
  paused_ = true;
  until_ = now + next_wait_;
  next_wait_ = std::min<Duration>(next_wait_ * 2, kStoragePauseLongest);
  message_ = std::move(message);
  return out;
}

bool StoragePause::succeed() {
  std::lock_guard lock(mutex_);
  const bool was = paused_;
  paused_ = false;
  next_wait_ = kStoragePauseFirst;
  message_.clear();
  return was;
}

bool StoragePause::waiting(Instant now) const {
  std::lock_guard lock(mutex_);
  return paused_ && now < until_;
}

std::optional<std::string> StoragePause::message() const {
  std::lock_guard lock(mutex_);
  if (!paused_) return std::nullopt;
  return message_;
}

}  // namespace marl_core::indexer
