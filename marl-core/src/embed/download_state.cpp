/*
 * Runs model downloads one at a time and tells both pollers and subscribers how they go.
 * Everything lives in one shared block, which the state object and each running job own together
 * and which subscriptions watch weakly, so each of the three may go first. A start claims the slot
 * under the state lock and hands a job to the spawner; the job copies its progress into the status
 * and passes the copies to the callbacks. Two locks split the work: one for the callbacks, one for
 * the status, taken in that order when both are needed.
 */
#include "embed/download_state.h"

#include <fmt/format.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace marl_core::embed {

namespace detail {

struct DownloadShared {
  DownloadSettings settings;
  BlockingSpawn spawn;

  // Held while callbacks run, so they run one at a time and in order, and
  // a dropped subscription is never called again. Taken before `mutex`.
  std::mutex subscribers_mutex;
  std::map<std::uint64_t, std::function<void(const DownloadStatus&)>> subscribers;
  // Ids begin at 1, so the 0 held by an empty or moved-from subscription matches no entry in the
  // map.
  std::uint64_t next_id = 1;

  mutable std::mutex mutex;
  std::condition_variable idle;
  DownloadStatus status;
  bool running = false;
  // Holds a single profile, so a failure of the other profile replaces it.
  EmbeddingProfile failed = EmbeddingProfile::None;
  // Downloads begun on their job's thread and not ended yet, and that thread.
  int jobs = 0;
  std::thread::id job_thread;
  // Set when the state goes: the running download ends ("stopped").
  std::atomic<bool> stop = false;

  // Caller holds subscribers_mutex.
  void notify(const DownloadStatus& now) const {
    for (const auto& [id, on_change] : subscribers) on_change(now);
  }

  // An explicit file list in the settings takes the place of the catalogue's total: rows of 100
  // and 50 bytes give 150.
  std::uint64_t total_for(EmbeddingProfile profile) const {
    if (settings.files.empty()) return total_model_bytes(profile);
    std::uint64_t total = 0;
    for (const auto& row : settings.files) total += row.size;
    return total;
  }
};

}  // namespace detail

namespace {

using detail::DownloadShared;

// Does the whole download on the job's thread. A returned message and a thrown std::exception both
// become `failure`, and both end in the same final status and callback round.
void run_download(const std::shared_ptr<DownloadShared>& shared, EmbeddingProfile profile) {
  std::optional<std::string> failure;
  try {
    failure = download_model_files(profile, shared->settings,
                                   [&](std::uint64_t done, std::uint64_t total, bool report) {
                                     // A quiet update changes only what status() returns. It
                                     // leaves the subscribers' lock alone, so it does not wait for
                                     // a slow callback.
                                     if (!report) {
                                       std::lock_guard lock(shared->mutex);
                                       shared->status.done_bytes = done;
                                       shared->status.total_bytes = total;
                                       return;
                                     }
                                     // Taken before the status is copied and kept through the
                                     // callbacks, so that copies reach the subscribers in the
                                     // order they were made. The inner lock is released first,
                                     // which lets a callback call status() without deadlock.
                                     std::lock_guard subscribers(shared->subscribers_mutex);
                                     DownloadStatus now;
                                     {
                                       std::lock_guard lock(shared->mutex);
                                       shared->status.done_bytes = done;
                                       shared->status.total_bytes = total;
                                       now = shared->status;
                                     }
                                     shared->notify(now);
                                   });
  } catch (const std::exception& e) {
    failure = e.what();
  }
  std::lock_guard subscribers(shared->subscribers_mutex);
  DownloadStatus now;
  {
    std::lock_guard lock(shared->mutex);
    auto& s = shared->status;
    if (failure) {
      shared->failed = profile;
      s.phase = DownloadPhase::Failed;
      s.message = std::move(*failure);
    } else {
      s.phase = DownloadPhase::Ready;
      // Byte counts may lag behind the last file, so a Ready status is made to show done equal to
      // total.
      s.done_bytes = s.total_bytes;
    }
    // Cleared before the callbacks run, so a callback that receives Ready or Failed already sees
    // running() as false.
    shared->running = false;
    now = s;
  }
  shared->idle.notify_all();
  shared->notify(now);
}

}  // namespace

std::optional<DownloadEvent> download_event(const DownloadStatus& status) {
  switch (status.phase) {
    case DownloadPhase::Running:
      return ModelDownloadProgress{status.done_bytes, status.total_bytes};
    case DownloadPhase::Ready:
      return ModelReady{};
    case DownloadPhase::Failed:
      return ModelDownloadFailed{status.message};
    case DownloadPhase::Idle:
      break;
  }
  return std::nullopt;
}

DownloadSubscription::DownloadSubscription(DownloadSubscription&& other) noexcept
    : shared_(std::move(other.shared_)), id_(std::exchange(other.id_, 0)) {}

DownloadSubscription& DownloadSubscription::operator=(DownloadSubscription&& other) noexcept {
  // Without this test a self-move would reset the subscription and lose its callback.
  if (this != &other) {
    reset();
    shared_ = std::move(other.shared_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

DownloadSubscription::~DownloadSubscription() { reset(); }

void DownloadSubscription::reset() {
  // The lock fails when the shared block is already gone; then there is nothing to erase, and a
  // subscription may outlive its state. Waiting for the subscribers' lock also waits for a
  // callback round in progress.
  if (auto shared = shared_.lock()) {
    std::lock_guard lock(shared->subscribers_mutex);
    shared->subscribers.erase(id_);
  }
  shared_.reset();
  id_ = 0;
}

DownloadState::DownloadState(DownloadSettings settings, BlockingSpawn spawn)
    : shared_(std::make_shared<DownloadShared>()) {
  shared_->settings = std::move(settings);
  // The flag sits in the shared block, not in the state object, so the pointer stays good for a
  // job that still holds the block.
  shared_->settings.http.stop = &shared_->stop;
  shared_->spawn = spawn ? std::move(spawn)
                         : [](std::function<void()> job) { std::thread(std::move(job)).detach(); };
}

// A download thread left running would go on into the process's exit, where
// the network and TLS libraries it is inside are torn down under it.
DownloadState::~DownloadState() {
  std::unique_lock lock(shared_->mutex);
  // Set under the same mutex under which a job reads the flag and counts itself: a job is either
  // counted before the wait below or sees the flag and returns.
  shared_->stop.store(true);
  // (Dropped by its own download's callback, the state cannot wait for it.)
  if (shared_->job_thread == std::this_thread::get_id()) return;
  // Waits on `jobs` and not on `running`, because `running` turns false while the last callbacks
  // are still to come.
  shared_->idle.wait(lock, [&] { return shared_->jobs == 0; });
}

StartOutcome DownloadState::start_model_download(EmbeddingProfile profile) {
  {
    std::lock_guard lock(shared_->mutex);
    // Tested before `running`, so a profile that failed gets FailedBefore even while the other one
    // is downloading.
    if (shared_->failed == profile) return StartOutcome::FailedBefore;
    if (shared_->running) {
      return shared_->status.profile == profile ? StartOutcome::Joined : StartOutcome::Busy;
    }
    // Claimed under the lock that covered the tests above, so two callers at once cannot both
    // start a download.
    shared_->running = true;
    shared_->status =
        DownloadStatus{DownloadPhase::Running, profile, 0, shared_->total_for(profile), {}};
  }
  try {
    // The job owns a reference to the shared block, which keeps the locks and the status alive if
    // the state is dropped from its own callback.
    shared_->spawn([shared = shared_, profile] {
      {
        // A job that begins after the state has gone fetches nothing.
        std::lock_guard lock(shared->mutex);
        if (shared->stop.load()) return;
        ++shared->jobs;
        shared->job_thread = std::this_thread::get_id();
      }
      run_download(shared, profile);
      {
        std::lock_guard lock(shared->mutex);
        --shared->jobs;
        shared->job_thread = {};
      }
      shared->idle.notify_all();
    });
  } catch (const std::exception& e) {
    // No thread for the download: it failed before it began, and the
    // subscribers hear of it as of any other failed download.
    std::lock_guard subscribers(shared_->subscribers_mutex);
    DownloadStatus now;
    {
      std::lock_guard lock(shared_->mutex);
      shared_->failed = profile;
      shared_->status.phase = DownloadPhase::Failed;
      shared_->status.message = fmt::format("cannot start the download: {}", e.what());
      shared_->running = false;
      now = shared_->status;
    }
    shared_->idle.notify_all();
    shared_->notify(now);
  }
  // Also returned when the spawner threw; the caller learns of that failure from the status or a
  // callback.
  return StartOutcome::Started;
}

DownloadStatus DownloadState::status() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->status;
}

bool DownloadState::running() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->running;
}

EmbeddingProfile DownloadState::failed_profile() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->failed;
}

void DownloadState::clear_failure() {
  std::lock_guard lock(shared_->mutex);
  shared_->failed = EmbeddingProfile::None;
}

DownloadSubscription DownloadState::subscribe(
    std::function<void(const DownloadStatus&)> on_change) {
  // The new callback is not given the current status; its first call comes with the next report.
  std::lock_guard lock(shared_->subscribers_mutex);
  const std::uint64_t id = shared_->next_id++;
  shared_->subscribers.emplace(id, std::move(on_change));
  return DownloadSubscription(shared_, id);
}

bool DownloadState::wait_until_idle(std::chrono::milliseconds limit) const {
  std::unique_lock lock(shared_->mutex);
  // False means that the limit passed with a download still running.
  return shared_->idle.wait_for(lock, limit, [&] { return !shared_->running; });
}

const DownloadSettings& DownloadState::settings() const { return shared_->settings; }

}  // namespace marl_core::embed
