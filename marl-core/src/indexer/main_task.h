#pragma once

// The indexer's one long-running loop: it owns the file-system watcher and
// in every pass runs a full scan when one is owed, else the watcher paths
// that have settled, else the background passes; it upgrades the schema
// once at start and recycles the background worker when indexing is idle.
// The watches are placed beside the loop, so a full scan that ran before
// they were all in place is followed by one more once they are.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "indexer/indexer.h"
#include "indexer/watcher.h"

namespace marl_core::indexer {

inline constexpr auto kLoopTick = std::chrono::milliseconds(250);
inline constexpr auto kUnwatchedRescanInterval = std::chrono::seconds(900);
inline constexpr std::uint32_t kIdlePassesBeforeRecycle = 8;

// What the loop did, for callers that need to know when a step has
// happened (the self-check, tests). Updated after each pass.
class MainTaskProbe {
 public:
  struct Snapshot {
    std::uint64_t passes = 0;
    std::uint64_t full_scans = 0;
    std::uint64_t incremental_updates = 0;
    std::uint64_t recycles = 0;
    // How often the background passes came to rest (found nothing to do).
    std::uint64_t rests = 0;
    // How often the root lists were worked out from the settings.
    std::uint64_t root_list_builds = 0;
    std::vector<std::string> pending_keys;  // watcher paths waiting to settle
    std::vector<std::filesystem::path> unwatched_roots;
    bool watcher_running = false;
  };

  void update(const std::function<void(Snapshot&)>& change);
  Snapshot snapshot() const;
  // Waits until `pred` holds for a snapshot or `timeout` passed; returns it.
  bool wait_until(const std::function<bool(const Snapshot&)>& pred, std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  Snapshot state_;
};

struct MainTaskOptions {
  WatcherOptions watcher;
  std::shared_ptr<MainTaskProbe> probe;
};

// Runs on the calling thread until a stop is requested (Indexer::request_stop):
// the running step ends at its next check, then the task joins every thread
// it started and returns. A stop requested before the call ends it at once;
// Indexer::clear_stop forgets it.
void indexer_main_task(std::shared_ptr<Indexer> indexer, MainTaskOptions options = {});

// Forgets an earlier stop, then runs the task on a thread of its own.
std::jthread spawn_indexer_main_task(std::shared_ptr<Indexer> indexer, MainTaskOptions options = {});

// The incremental update of one batch of settled watcher paths.
void run_incremental_update(std::vector<SettledPath> settled, Indexer& indexer);

}  // namespace marl_core::indexer
