#pragma once

// The engine stack under the desktop window: the read-write index
// connection, the two worker processes, the indexer with its event channel
// and shared settings, the two read-only connections, and the indexer's main
// loop on a thread of its own.
//
// Built once by start_controller; a start that fails part way releases what
// it built in reverse order, so no worker process is left. The parts are
// shared with the controller's handle copies and live until the last holder
// lets go; stop() ends the main loop and the background worker's current
// request at once, without waiting for the other holders.

#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "appdata/settings.h"
#include "db/connection.h"
#include "indexer/events.h"
#include "indexer/indexer.h"
#include "worker/worker_pool.h"

namespace marlpdf::controller {

// A read-only index connection and the lock that serialises its use.
class IndexDbReader {
 public:
  explicit IndexDbReader(marl_core::db::Connection conn) : conn_(std::move(conn)) {}

  // Runs fn(connection) with the lock held and returns what it returns. fn
  // must not keep the connection past the call. Any thread.
  template <typename Fn>
  decltype(auto) with(Fn&& fn) {
    std::lock_guard lock(mutex_);
    return std::forward<Fn>(fn)(conn_);
  }

 private:
  std::mutex mutex_;
  marl_core::db::Connection conn_;
};

struct EngineConfig {
  std::filesystem::path db_path;
  std::filesystem::path models_dir;
  marl_core::appdata::AppSettings settings;
  // The executable the workers run; empty: this process's own.
  std::filesystem::path worker_exe;
  // How a read-only connection is opened (a test makes one fail).
  std::function<marl_core::db::DbResult<marl_core::db::Connection>(const std::filesystem::path&)>
      open_reader;
};

class Engine {
 public:
  // Builds the stack; the error is the message of the step that failed.
  static std::expected<std::shared_ptr<Engine>, std::string> start(EngineConfig config);
  // Stops and releases everything in reverse order.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  std::shared_ptr<marl_core::indexer::IndexDbWriter> writer() const { return writer_; }
  std::shared_ptr<marl_core::worker::WorkerPool> workers() const { return workers_; }
  std::shared_ptr<marl_core::indexer::SharedSettings> settings() const { return settings_; }
  std::shared_ptr<marl_core::indexer::Indexer> indexer() const { return indexer_; }
  std::shared_ptr<marl_core::indexer::EventChannel> events() const { return events_; }
  std::shared_ptr<IndexDbReader> search_db() const { return search_db_; }
  std::shared_ptr<IndexDbReader> lookup_db() const { return lookup_db_; }

  // Runs the indexer's main loop on its own thread. Once.
  void start_main_task();
  // Sets the indexer's stop flags, ends the background worker's running
  // request (its child process is killed, so the request fails at once)
  // and joins the main loop. UI thread; safe to call again.
  void stop();

 private:
  Engine() = default;

  std::shared_ptr<marl_core::indexer::IndexDbWriter> writer_;
  std::shared_ptr<marl_core::worker::WorkerPool> workers_;
  std::shared_ptr<marl_core::indexer::EventChannel> events_;
  std::shared_ptr<marl_core::indexer::SharedSettings> settings_;
  std::shared_ptr<marl_core::indexer::Indexer> indexer_;
  std::shared_ptr<IndexDbReader> search_db_;
  std::shared_ptr<IndexDbReader> lookup_db_;
  std::jthread main_task_;
  std::future<void> main_task_ended_;
};

}  // namespace marlpdf::controller
