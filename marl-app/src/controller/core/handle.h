#pragma once

// core/ is the controller's bottom layer, on the engine only: the handle
// (this header) and its state records (state.h, locked.h, search_caches.h,
// search_scope.h), posting to the window (ui_post.h), the task runtime
// (task_runtime.h), toasts (toasts.h), the connections of the window's
// callbacks (window_callbacks.h), paths in the window (ui_paths.h), raising a
// window and recycling the idle worker. Every concern folder above it may
// include it; it includes none of them.
//
// The ControllerHandle: the bundle of shared state every controller closure,
// timer and task holds a copy of. Copying it copies shared references (and
// the UI thread's id); no member is replaced after construction, so every
// copy sees the same state. Built once by start_controller.
//
// Locks: `search`, `viewer`, `pins`, `library`, the chunk index and the
// caches are separate mutexes, each held only for a short section, never
// across a wait and never two at a time. `apply_lock` serialises settings
// changes; then the settings lock (inside the indexer). The writer's lock is
// shared with the indexer. `running_generation`, `side_requests` and
// `roots_changed` are atomics.
//
// The window: only the UI thread touches it. Code off the UI thread reaches
// it through post_to_window (ui/api/app_window_api.h) with `window`; code on
// the UI thread checks `ui_thread` and that `window` is still there
// (window_on_ui_thread).

#include <QPointer>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app_services.h"
#include "appdata/app_dirs.h"
#include "appdata/user_files.h"
#include "controller/core/locked.h"
#include "controller/core/search_caches.h"
#include "controller/core/serial_jobs.h"
#include "controller/core/state.h"
#include "controller/core/task_runtime.h"
#include "indexer/indexer.h"
#include "query/semantic.h"
#include "runtime/channel.h"
#include "worker/worker_pool.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {

class ViewerTasks;

// Ends a superseded search on the search connection, from any thread, while
// another thread runs it. sqlite3_interrupt alone reaches only a statement
// that is running: one that came between two statements of the search
// would be lost and the old search would run to its end. So the search's
// generation is also marked ended, and a progress handler on the connection
// ends every later statement while that generation is the one running.
// Created with the connection's reader and the running-generation counter;
// installs the handler through the reader (which keeps it on a connection
// that replaces the damaged index's) and removes it the same way when it
// goes, so both must outlive it (the handle holds them).
class SearchInterrupt {
 public:
  SearchInterrupt(std::shared_ptr<IndexDbReader> reader,
                  std::shared_ptr<const std::atomic<std::uint64_t>> running_generation);
  ~SearchInterrupt();
  SearchInterrupt(const SearchInterrupt&) = delete;
  SearchInterrupt& operator=(const SearchInterrupt&) = delete;

  // Ends the search of `generation`: the statement running now and every
  // statement that search starts later (0 names no search: only the
  // statement running now is interrupted).
  void interrupt(std::uint64_t generation) const;

 private:
  static int on_progress(void* self);

  std::shared_ptr<IndexDbReader> reader_;
  std::shared_ptr<const std::atomic<std::uint64_t>> running_;
  mutable std::atomic<std::uint64_t> ended_{0};
};

// One request counter per viewer side. Opening a page or clearing a side
// takes the next number; work for a side drops its result when the counter
// has moved past the number it started with.
struct SideRequests {
  std::array<std::atomic<std::uint64_t>, 2> counters{};

  // Raises the side's counter and returns the new value.
  std::uint64_t next(int side) { return counters[side_index(side)].fetch_add(1) + 1; }
  std::uint64_t current(int side) const { return counters[side_index(side)].load(); }
  static std::size_t side_index(int side) { return side == 1 ? 1 : 0; }
};

// The search trigger channel: one byte per trigger. Level 2: a query was
// submitted; 1: an option, filter, scope or limit changed; 0: refresh.
using TriggerChannel = marl_core::runtime::Channel<std::uint8_t>;
inline constexpr std::uint8_t kTriggerRefresh = 0;
inline constexpr std::uint8_t kTriggerOptions = 1;
inline constexpr std::uint8_t kTriggerSubmit = 2;

struct ControllerHandle {
  std::thread::id ui_thread;             // the thread that ran start_controller
  QPointer<ui::AppWindowApi> window;     // the main window's interface object
  std::shared_ptr<TaskRuntime> runtime;  // tasks and blocking jobs
  std::shared_ptr<marl_core::indexer::Indexer> indexer;
  std::shared_ptr<marl_core::indexer::SharedSettings> settings;  // the indexer's too
  std::shared_ptr<marl_core::worker::WorkerPool> workers;
  // The whole engine stack; a damaged index is replaced through it.
  std::shared_ptr<AppServices> services;
  std::shared_ptr<marl_core::indexer::IndexDbWriter> index_db;  // shared with the indexer
  std::shared_ptr<IndexDbReader> search_db;                     // searches, pin checks
  std::shared_ptr<IndexDbReader> lookup_db;                     // file lookups for the UI
  std::shared_ptr<IndexDbReader> chunk_db;                      // chunk index refreshes
  std::shared_ptr<const SearchInterrupt> search_interrupt;      // of search_db
  // Generation of the query running on search_db now; 0 when none runs.
  std::shared_ptr<std::atomic<std::uint64_t>> running_generation;
  std::shared_ptr<const marl_core::appdata::AppDirs> dirs;
  std::shared_ptr<std::mutex> apply_lock;  // serialises apply_settings
  std::shared_ptr<Locked<SearchState>> search;
  std::shared_ptr<Locked<ViewerState>> viewer;
  std::shared_ptr<SideRequests> side_requests;
  // Set when applied settings changed the folders to index; taken by the
  // settings page's close.
  std::shared_ptr<std::atomic<bool>> roots_changed;
  std::shared_ptr<TriggerChannel> search_trigger;
  std::shared_ptr<Locked<marl_core::query::ChunkIndex>> chunk_index;
  // Set while a refresh of the chunk index runs on the pool; none: each
  // search by meaning refreshes the index itself before it searches.
  std::shared_ptr<std::atomic<bool>> chunk_refresh_running;
  std::shared_ptr<Locked<std::optional<QueryEmbeddingCache>>> query_vector_cache;
  std::shared_ptr<Locked<std::optional<RerankCache>>> rerank_cache;
  std::shared_ptr<Locked<std::optional<LandingCache>>> landing_cache;
  std::shared_ptr<Locked<std::vector<PinRecord>>> pins;  // at most kMaxPins
  // Held by a pins.json save while it runs: one save at a time.
  std::shared_ptr<std::mutex> pins_save_lock = std::make_shared<std::mutex>();
  // The pins as pins.json holds them: as the start kept them, then as each
  // save wrote them. A failed save puts `pins` back to these.
  std::shared_ptr<Locked<std::vector<PinRecord>>> saved_pins =
      std::make_shared<Locked<std::vector<PinRecord>>>();
  // The saves of settings.json and of history.json made on the pool, each
  // in the order of the actions that asked for them.
  std::shared_ptr<SerialJobs> settings_saves = std::make_shared<SerialJobs>();
  std::shared_ptr<SerialJobs> history_saves = std::make_shared<SerialJobs>();
  std::shared_ptr<Locked<marl_core::appdata::Library>> library;
  // The viewer's render work (zoom and page renders); never null.
  std::shared_ptr<ViewerTasks> viewer_tasks;
};

// Hands the engine to `h`: the stack itself and its parts (indexer,
// settings, workers, the writer and the two read-only connections, which
// `services` must have opened).
// Each part owns the whole stack, so the stack outlives every handle copy
// and its one shutdown runs when the last of them goes.
void share_engine_parts(ControllerHandle& h, const std::shared_ptr<AppServices>& services);

// The window when called on the UI thread while it exists; null otherwise.
ui::AppWindowApi* window_on_ui_thread(const ControllerHandle& h);

// Raises `state.generation` by one and, when a query of another generation
// runs on the search connection, interrupts it. Call with the `search` lock
// held, in the same hold as the change that made the running search stale.
// Returns the new generation.
std::uint64_t bump_search_generation(const ControllerHandle& h, SearchState& state);

// Sends one trigger; never blocks; dropped once the search loop has ended.
void send_search_trigger(const ControllerHandle& h, std::uint8_t level);

// True when `generation` is no longer the search state's current one.
// Takes the `search` lock for the read. Any thread.
bool is_search_superseded(const ControllerHandle& h, std::uint64_t generation);

}  // namespace marlpdf::controller
