#pragma once

// The one state of the model downloads of the application, shared by
// everyone who starts or watches a download: the indexer's embedding pass
// (which starts one when the chosen profile's files are missing), the
// settings page (which shows the progress and offers "Retry download"), the
// self-check and the index benchmark.
//
// At most one download runs at a time. Starting the profile that is already
// downloading joins that download: nothing new is fetched, and every caller
// sees the same progress and the same outcome. A profile whose download
// failed is not tried again until the failure is cleared (clear_failure,
// the user's "Retry download").
//
// Any thread may call every member. Watchers either poll status() or
// subscribe; callbacks run on the download's thread, one at a time and in
// order, so a UI posts what it needs to its own thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "embed/catalogue.h"
#include "embed/download_events.h"
#include "embed/model_download.h"

namespace marl_core::embed {

enum class DownloadPhase : std::uint8_t { Idle, Running, Failed, Ready };

// The latest download: Idle before the first start; Running with the bytes
// done and the total; Failed with its message; Ready when every file of the
// profile is in place.
struct DownloadStatus {
  DownloadPhase phase = DownloadPhase::Idle;
  EmbeddingProfile profile = EmbeddingProfile::None;
  std::uint64_t done_bytes = 0;
  std::uint64_t total_bytes = 0;
  std::string message;  // Failed only
  friend bool operator==(const DownloadStatus&, const DownloadStatus&) = default;
};

enum class StartOutcome : std::uint8_t {
  Started,       // a download of the profile began
  Joined,        // the profile is already downloading
  Busy,          // the other profile is downloading; try again after it
  FailedBefore,  // the profile's last download failed and was not cleared
};

// The progress messages the indexer forwards to the controller: a Running
// status is ModelDownloadProgress, Ready is ModelReady, Failed is
// ModelDownloadFailed; Idle has none.
using DownloadEvent = std::variant<ModelDownloadProgress, ModelReady, ModelDownloadFailed>;
std::optional<DownloadEvent> download_event(const DownloadStatus& status);

// Runs a job on the blocking pool; nobody waits for it.
using BlockingSpawn = std::function<void(std::function<void()>)>;

namespace detail {
struct DownloadShared;
}

// Stops the callbacks when it is destroyed or reset: once that returns, the
// callback is not running and will not run again.
class DownloadSubscription {
 public:
  DownloadSubscription() = default;
  DownloadSubscription(DownloadSubscription&& other) noexcept;
  DownloadSubscription& operator=(DownloadSubscription&& other) noexcept;
  ~DownloadSubscription();
  void reset();

 private:
  friend class DownloadState;
  DownloadSubscription(std::weak_ptr<detail::DownloadShared> shared, std::uint64_t id)
      : shared_(std::move(shared)), id_(id) {}
  std::weak_ptr<detail::DownloadShared> shared_;
  std::uint64_t id_ = 0;
};

class DownloadState {
 public:
  // `spawn` runs each download; none runs it on a thread of its own. The
  // downloads are stopped through settings.http.stop, which the state sets.
  explicit DownloadState(DownloadSettings settings, BlockingSpawn spawn = {});
  // Stops a running download and waits until its job has returned (its
  // subscribers have heard that it failed, "stopped"): no download outlives
  // the state.
  ~DownloadState();
  DownloadState(const DownloadState&) = delete;
  DownloadState& operator=(const DownloadState&) = delete;

  // Starts fetching the profile's missing files (English or Multilingual)
  // and returns at once. The caller has found files missing; this does not
  // test for them (a download with nothing to fetch reports Ready at once).
  StartOutcome start_model_download(EmbeddingProfile profile);

  DownloadStatus status() const;
  bool running() const;
  // The profile whose last download failed; None when there is none.
  EmbeddingProfile failed_profile() const;
  // Lets the failed profile be tried again; the status keeps the failure
  // until the next start.
  void clear_failure();

  // Calls `on_change` with each status a download reports: Running about
  // once per MiB received and once with done == total, then Ready; or
  // Failed. A callback must return quickly and must not subscribe or drop a
  // subscription; it may call the other members.
  [[nodiscard]] DownloadSubscription subscribe(
      std::function<void(const DownloadStatus&)> on_change);

  // Waits until no download runs or `limit` has passed; true when none runs.
  bool wait_until_idle(std::chrono::milliseconds limit) const;

  const DownloadSettings& settings() const;

 private:
  std::shared_ptr<detail::DownloadShared> shared_;
};

}  // namespace marl_core::embed
