#pragma once

// A sentence embedder that the workers cannot load although its files are
// the ones a download verified (a model the runtime refuses, a tokenizer it
// cannot read): every Embed request would fail alike, at once, and the
// embedding pass would send one at every cycle. Search by meaning is held
// instead: the failure is reported once, the pass tries again only when the
// wait of EngineBackoff has run out or when the files change, and searches
// leave meaning out meanwhile. "Retry download" and a restart start afresh.
// Thread-safe: the embedding pass and the controller's searches share it.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "embed/embedding_profile.h"
#include "indexer/engine_backoff.h"

namespace marl_core::indexer {

class EmbedderHold {
 public:
  // Whether the pass sends nothing for `profile` at `now`, its files being
  // as `files` say now.
  bool holding_off(embed::EmbeddingProfile profile, Instant now, std::string_view files) const {
    std::lock_guard lock(mutex_);
    return profile_ == profile && backoff_ && backoff_->holding_off(now, files);
  }
  // Whether `profile`'s embedder failed with its files as `files` say now
  // and has not worked since: searches leave meaning out.
  bool held(embed::EmbeddingProfile profile, std::string_view files) const {
    std::lock_guard lock(mutex_);
    return profile_ == profile && backoff_ && backoff_->after_failure() && files_ == files;
  }
  // Records a failure of `profile` with its files as `files`.
  RetryBackoff::Failed fail(embed::EmbeddingProfile profile, Instant now, std::string files) {
    std::lock_guard lock(mutex_);
    if (profile_ != profile || !backoff_) backoff_.emplace();
    profile_ = profile;
    files_ = files;
    return backoff_->fail(now, std::move(files));
  }
  // An embedding worked: true when that ended a hold of `profile`.
  bool succeed(embed::EmbeddingProfile profile) {
    std::lock_guard lock(mutex_);
    if (profile_ != profile || !backoff_ || !backoff_->after_failure()) return false;
    backoff_.reset();
    return true;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    backoff_.reset();
  }
  // When the hold's wait runs out; none without a hold.
  std::optional<Instant> wait_ends() const {
    std::lock_guard lock(mutex_);
    if (!backoff_) return std::nullopt;
    return backoff_->wait_ends();
  }

  // Held by whoever checks a failed embedder's files: one check at a time.
  std::mutex& checks() { return checks_; }

 private:
  mutable std::mutex mutex_;
  embed::EmbeddingProfile profile_ = embed::EmbeddingProfile::None;
  std::optional<EngineBackoff> backoff_;
  std::string files_;
  std::mutex checks_;
};

}  // namespace marl_core::indexer
