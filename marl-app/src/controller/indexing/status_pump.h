#pragma once

// indexing/ owns what the window shows of the indexer: the status pump of
// its events (this header), the refresh loop after index changes
// (refresh_loop.h), the index counts (index_counts.h), and the reset of the
// index (index_reset.h).
//
// The status pump: the one reader of the indexer's events. Each event
// becomes one closure on the UI thread that writes the index progress, the
// model download state or the status of search by meaning; index changes
// poke the refresh loop, the end of a text batch refreshes the counts, and
// a model that became ready starts the embedder's warm-up.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "controller/core/handle.h"
#include "controller/indexing/refresh_loop.h"
#include "embed/catalogue.h"
#include "indexer/events.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {

// "OCR could not start: {reason}. Run scripts/setup …": why scanned pages
// wait, and what brings OCR back (the pass finds the files put back by
// itself: no restart is needed).
std::string ocr_unavailable_text(std::string_view reason);

// "Downloading model… {} of {} MB" (whole MiB) and done / total (0 for an
// unknown total; not clamped here).
std::string model_download_text(std::uint64_t done_bytes, std::uint64_t total_bytes);
float model_download_fraction(std::uint64_t done_bytes, std::uint64_t total_bytes);

// The window writes of one event, in order, on the UI thread. IndexChanged
// writes nothing; ModelReady is show_embedding_model's.
void show_indexer_event(ui::AppWindowApi& window, const marl_core::indexer::IndexerEvent& event);

// The model in use: semantic_model_ready (a profile is active), "Using the
// multilingual model" or "Using the English model", no download and no
// download failure.
void show_embedding_model(ui::AppWindowApi& window, marl_core::embed::EmbeddingProfile profile);

// Far more often than a screen shows: the read count and file name change
// at most this often while files are read faster.
inline constexpr std::chrono::milliseconds kFileEventInterval{33};

// The text stage's file events on their way to the UI thread, at most one
// post per `interval`: a file event that comes sooner after the last post is
// held (a newer one replaces it) until flush() or the next event that posts.
// While a posted file event has not been shown yet, a newer one takes its
// place instead of a second post. The window ends on the newest event: a
// held event goes out before any other event is posted (seal) and when the
// pump flushes it at due(). Events reach the window in their order.
// Pump thread; the posted closures take the event on the UI thread.
class FileEventMailbox {
 public:
  explicit FileEventMailbox(std::chrono::steady_clock::duration interval = kFileEventInterval)
      : interval_(interval) {}

  void post(const ControllerHandle& h, const marl_core::indexer::event::TextStageFile& event);
  // Posts the held event, if any.
  void flush(const ControllerHandle& h);
  // Before another event is posted: the held event goes first, and the next
  // file event posts anew.
  void seal(const ControllerHandle& h);
  // When the held event is due; nothing when no event is held.
  std::optional<std::chrono::steady_clock::time_point> due() const;

 private:
  struct Slot {
    std::mutex mutex;
    std::optional<marl_core::indexer::event::TextStageFile> event;  // empty once shown
  };
  void post_new(const ControllerHandle& h, marl_core::indexer::event::TextStageFile event);

  std::chrono::steady_clock::duration interval_;
  std::shared_ptr<Slot> slot_;
  std::optional<marl_core::indexer::event::TextStageFile> held_;
  std::optional<std::chrono::steady_clock::time_point> last_post_;  // none before the first
};

// The pump's step for one event (its own steps first: ScanStarted clears
// roots_changed before posting; TextStageFinished refreshes the counts, then
// posts, so the end of reading never shows before the pages it left for OCR;
// ModelReady reads the profile, starts the warm-up, then posts;
// TextStageFile goes through `files`). Pump thread.
void handle_indexer_event(const ControllerHandle& h, const marl_core::indexer::IndexerEvent& event,
                          PokeChannel& pokes, FileEventMailbox& files);

// Handles the events one after the other (a held file event is posted when
// due, even while no event comes) until the channel is closed and empty,
// then closes `pokes` (which ends the refresh loop). Runs on the
// pump's own thread.
void run_status_pump(marl_core::indexer::EventChannel& events, const ControllerHandle& h,
                     PokeChannel& pokes);

// Loads the active profile's query embedder into the interactive worker by
// embedding "warm up" (its answer and failure are dropped), then records the
// memory checkpoint "embedder warm". Nothing without an active profile.
// Blocks; run it on the task pool (spawn_embedder_warm_up).
void warm_up_embedder(const ControllerHandle& h);

// Starts the warm-up of the query embedder on the task pool; the task
// decides whether there is anything to warm up. Any thread.
void spawn_embedder_warm_up(const ControllerHandle& h);

}  // namespace marlpdf::controller
