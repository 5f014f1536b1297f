#include "indexer/storage_pause.h"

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
  message_ = std::move(message);
  return backoff_.fail(now);
}

bool StoragePause::succeed() {
  std::lock_guard lock(mutex_);
  message_.clear();
  return backoff_.succeed();
}

bool StoragePause::waiting(Instant now) const {
  std::lock_guard lock(mutex_);
  return backoff_.waiting(now);
}

std::optional<std::string> StoragePause::message() const {
  std::lock_guard lock(mutex_);
  if (!backoff_.failing()) return std::nullopt;
  return message_;
}

}  // namespace marl_core::indexer
