#pragma once

// The engine stack the application runs on, built once in one order and torn
// down in the reverse one. The desktop application, "--selfcheck" and
// "--bench-index" all build theirs here.
//
// Order of construction: the read-write index connection, the worker pool
// (the interactive and the background worker), the indexer's event channel,
// the shared settings, the indexer, and, when asked for, the two read-only
// connections of the desktop application. The indexer's main loop runs only
// between start_main_task() and stop_main_task(), on a thread the services
// own.
//
// Shutdown (shutdown() or the destructor): the main loop is asked to stop
// (its running worker request is ended) and joined; the indexer is released; the event channel is
// closed, so a thread waiting on it wakes with nothing; the workers' pipes are closed (each child
// ends when its input closes); the read-only connections close, and the read-write connection last.
// A start that fails part way releases what it built in the same reverse order, so nothing it
// started keeps running.
//
// Threads: start, start_main_task, stop_main_task and shutdown belong to the
// owning thread. The parts handed out are shared with the main loop and
// carry their own guards (the writer's and readers' locks, the settings
// lock, the pool's per-worker locks); the services must outlive every use
// of them.

#include <cstddef>
#include <cstdint>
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
#include "db/index_db.h"
#include "indexer/indexer.h"
#include "indexer/main_task.h"
#include "worker/worker_pool.h"

namespace marlpdf {

// A read-only index connection and the lock that serialises its use.
class IndexDbReader {
 public:
  explicit IndexDbReader(marl_core::db::Connection conn) : conn_(std::move(conn)) {
    handle_ = conn_.raw();
  }

  // Runs `fn` with the connection while holding the lock and returns what
  // it returns. `fn` must not keep the connection past the call.
  template <typename Fn>
  decltype(auto) with(Fn&& fn) {
    std::lock_guard lock(mutex_);
    return std::forward<Fn>(fn)(conn_);
  }

  // The same for the one caller that replaces the index file: `fn` may
  // assign a new connection (or close it), and the progress handler is set
  // on the one it leaves. Meanwhile interrupt() reaches nothing.
  template <typename Fn>
  decltype(auto) replacing(Fn&& fn) {
    std::lock_guard lock(mutex_);
    set_handle(nullptr);
    struct Adopt {
      IndexDbReader& reader;
      ~Adopt() { reader.adopt_connection(); }
    } adopt{*this};
    return std::forward<Fn>(fn)(conn_);
  }

  // Interrupts the statement running on the connection now, if any (any
  // thread, also while another thread holds the lock).
  void interrupt();
  // Installs SQLite's progress handler (sqlite3_progress_handler) on the
  // connection, and on every connection that replaces it; a null `handler`
  // removes it. Takes the lock.
  void set_progress_handler(int steps, int (*handler)(void*), void* arg);

 private:
  void set_handle(sqlite3* handle);
  // Under the lock: the connection left by `replacing` gets the handler.
  void adopt_connection();

  std::mutex mutex_;
  marl_core::db::Connection conn_;
  // The handle interrupt() reaches, guarded on its own: interrupting must
  // not wait for the statement it ends.
  std::mutex handle_mutex_;
  sqlite3* handle_ = nullptr;
  int progress_steps_ = 0;
  int (*progress_handler_)(void*) = nullptr;
  void* progress_arg_ = nullptr;
};

struct AppServicesError {
  std::string message;
};

struct AppServicesConfig {
  // The index file, opened read-write (created with the full schema when
  // missing; a damaged file is moved aside).
  std::filesystem::path db_path;
  // Where the indexer looks for and downloads its models.
  std::filesystem::path models_dir;
  // The settings the indexer starts with.
  marl_core::appdata::AppSettings settings;
  // The executable the workers are started from; empty: this process's own.
  std::filesystem::path worker_exe;
  marl_core::worker::WorkerPoolOptions worker_options;
  marl_core::indexer::IndexerOptions indexer_options;
  // Opens the search and the lookup connections (the desktop application).
  bool open_readers = false;
  // How a read-only connection is opened (a test makes one fail here).
  std::function<marl_core::db::DbResult<marl_core::db::Connection>(const std::filesystem::path&)>
      open_reader = marl_core::db::open_index_db_read_only;
};

// The worker pool started from `exe`, or from this process's own executable
// when `exe` is empty.
std::expected<std::shared_ptr<marl_core::worker::WorkerPool>, std::string> start_worker_pool(
    const std::filesystem::path& exe = {}, marl_core::worker::WorkerPoolOptions options = {});

class AppServices {
 public:
  // Builds the stack; the error carries the message of the step that failed.
  static std::expected<std::unique_ptr<AppServices>, AppServicesError> start(
      AppServicesConfig config);

  ~AppServices() { shutdown(); }
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  // The parts; valid until shutdown().
  marl_core::indexer::IndexDbWriter& writer() { return *writer_; }
  marl_core::worker::WorkerPool& workers() { return *workers_; }
  marl_core::indexer::SharedSettings& settings() { return *settings_; }
  marl_core::indexer::Indexer& indexer() { return *indexer_; }
  // The receiving end of the indexer's events. Holders keep the channel
  // alive; shutdown closes it.
  std::shared_ptr<marl_core::indexer::EventChannel> event_channel() { return channel_; }
  // The read-only connections; only when opened (`open_readers`).
  IndexDbReader& search_db() { return *search_db_; }
  IndexDbReader& lookup_db() { return *lookup_db_; }
  // Reads the chunk vectors for search by meaning, off the search
  // connection, so that a long read never holds up a search.
  IndexDbReader& chunk_db() { return *chunk_db_; }

  // A damaged index file opens, and then a statement meets the damage
  // (SQLITE_CORRUPT or SQLITE_NOTADB): on the writer, a reader, any thread.
  // The first such failure on the open connections calls `handler` once,
  // from the thread that met it while it still uses its connection (so
  // `handler` must only schedule the work: replace_damaged_index from
  // elsewhere). A failure met before the handler was set calls it at once
  // here. Later failures of the same connections are the same damage and
  // call nothing until the index was replaced. Any thread.
  void on_index_damaged(std::function<void()> handler);

  // The damaged index moved aside and a fresh one in its place, with every
  // connection reopened: holds the writer's lock and then each reader's
  // (the order of every other user, none of which takes the writer while
  // holding a reader), logs the warning of a damaged open, renames the file
  // and its -wal and -shm to their dated names (never replacing an earlier
  // copy), only then closes the old connections (so that nothing they remove
  // on closing can belong to the new file), opens a fresh index with the
  // full schema and the readers on it. When the files cannot be moved
  // nothing changes and the error is returned; when the fresh index cannot
  // be opened the connections stay closed (every statement fails) and its
  // error is returned. Blocks; call it with no index lock held.
  marl_core::db::DbStatus replace_damaged_index();

  // Runs the indexer's main loop on a thread of its own, after clearing the
  // stop of an earlier run. Does nothing while the loop runs.
  void start_main_task(marl_core::indexer::MainTaskOptions options = {});
  // Asks the main loop to stop and joins its thread, promptly: when the loop
  // is not out after a short poll, the background worker's running request
  // is ended (its child is killed, so the request fails at once instead of
  // running for minutes) and both are asked for again until the loop is out
  // (the loop clears the stop flags when it begins); the killed child is
  // then replaced. False when the loop ended by an exception instead of by
  // the stop.
  bool stop_main_task();
  bool main_task_running() const { return main_task_.joinable(); }

  // Stops and releases everything in reverse order of construction. Safe to
  // call again.
  void shutdown();

 private:
  AppServices() = default;

  std::shared_ptr<marl_core::indexer::IndexDbWriter> writer_;
  std::shared_ptr<marl_core::worker::WorkerPool> workers_;
  std::shared_ptr<marl_core::indexer::EventChannel> channel_;
  std::shared_ptr<marl_core::indexer::SharedSettings> settings_;
  std::shared_ptr<marl_core::indexer::Indexer> indexer_;
  std::unique_ptr<IndexDbReader> search_db_;
  std::unique_ptr<IndexDbReader> lookup_db_;
  std::unique_ptr<IndexDbReader> chunk_db_;
  std::filesystem::path db_path_;
  std::function<marl_core::db::DbResult<marl_core::db::Connection>(const std::filesystem::path&)>
      open_reader_;

  // Whether the open connections met damage, and who is told of it.
  struct IndexDamage {
    std::mutex mutex;
    std::uint64_t connections = 0;  // raised with every replacement of the connections
    bool met = false;               // by the current connections
    std::function<void()> handler;
    std::string first_error;        // the failure that showed the damage
    // A statement of `connections` met damage.
    void report(std::uint64_t of_connections, const marl_core::db::DbError& error);
  };
  std::shared_ptr<IndexDamage> damage_ = std::make_shared<IndexDamage>();
  // What a connection of the `of_connections`th set tells of damage.
  std::function<void(const marl_core::db::DbError&)> damage_listener(std::uint64_t of_connections);

  std::jthread main_task_;
  std::future<void> main_task_ended_;  // ready once the loop's thread is done
  bool main_task_failed_ = false;      // written by the loop's thread before it ends
};

}  // namespace marlpdf
