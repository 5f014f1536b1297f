#pragma once

// Progress messages of the indexer and the model download. The kind number
// (the variant index) is what the status pump selects its action by.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "embed/download_events.h"
#include "runtime/channel.h"

namespace marl_core::indexer {

namespace event {
struct ScanStarted {
  friend bool operator==(const ScanStarted&, const ScanStarted&) = default;
};
struct ScanProgress {
  std::uint64_t folders_searched = 0;
  std::uint64_t pdfs_found = 0;
  friend bool operator==(const ScanProgress&, const ScanProgress&) = default;
};
struct ScanFinished {
  friend bool operator==(const ScanFinished&, const ScanFinished&) = default;
};
struct TextStageStarted {
  std::uint64_t total = 0;
  friend bool operator==(const TextStageStarted&, const TextStageStarted&) = default;
};
struct TextStageFile {
  std::string file_name;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  friend bool operator==(const TextStageFile&, const TextStageFile&) = default;
};
struct TextStageFinished {
  std::uint64_t total = 0;
  friend bool operator==(const TextStageFinished&, const TextStageFinished&) = default;
};
struct OcrProgress {
  std::string file_name;
  std::uint64_t pages_done = 0;
  std::uint64_t pages_queued = 0;
  std::uint32_t page = 0;
  friend bool operator==(const OcrProgress&, const OcrProgress&) = default;
};
struct IndexChanged {
  friend bool operator==(const IndexChanged&, const IndexChanged&) = default;
};
struct IndexUpgrade {
  bool in_progress = false;
  friend bool operator==(const IndexUpgrade&, const IndexUpgrade&) = default;
};
// The download task's own messages, forwarded as they are.
using embed::ModelDownloadProgress;
using embed::ModelReady;
using embed::ModelDownloadFailed;
// The embedder of the profile in use cannot be loaded although its files
// are as downloaded; search by meaning is off until it changes.
struct ModelLoadFailed {
  std::string message;
  friend bool operator==(const ModelLoadFailed&, const ModelLoadFailed&) = default;
};
struct EmbeddingProgress {
  std::uint64_t embedded_pages = 0;
  std::uint64_t total_pages = 0;
  friend bool operator==(const EmbeddingProgress&, const EmbeddingProgress&) = default;
};
struct FigurePagesPending {
  std::uint64_t pages = 0;
  friend bool operator==(const FigurePagesPending&, const FigurePagesPending&) = default;
};
// The index cannot be written (see storage_pause.h); `message` is the status
// sentence, e.g. "Indexing is paused because the disk is full."
struct IndexingPaused {
  std::string message;
  friend bool operator==(const IndexingPaused&, const IndexingPaused&) = default;
};
// A write succeeded again after a pause.
struct IndexingResumed {
  friend bool operator==(const IndexingResumed&, const IndexingResumed&) = default;
};
// The background worker cannot build its OCR engine (a model file missing,
// damaged or refused by the runtime): scanned pages wait. `reason` says
// why. Sent when the reason first shows or changes.
struct OcrUnavailable {
  std::string reason;
  friend bool operator==(const OcrUnavailable&, const OcrUnavailable&) = default;
};
// A page was read by OCR again after OcrUnavailable.
struct OcrAvailable {
  friend bool operator==(const OcrAvailable&, const OcrAvailable&) = default;
};
}  // namespace event

using IndexerEvent =
    std::variant<event::ScanStarted, event::ScanProgress, event::ScanFinished,
                 event::TextStageStarted, event::TextStageFile, event::TextStageFinished,
                 event::OcrProgress, event::IndexChanged, event::IndexUpgrade,
                 event::ModelDownloadProgress, event::ModelReady, event::ModelDownloadFailed,
                 event::EmbeddingProgress, event::FigurePagesPending, event::IndexingPaused,
                 event::IndexingResumed, event::ModelLoadFailed, event::OcrUnavailable,
                 event::OcrAvailable>;

using EventChannel = runtime::Channel<IndexerEvent>;

// The sending end every sender clones. Sending never blocks and never fails
// for the sender: once the receiver has closed the channel, messages are
// dropped.
class EventSender {
 public:
  EventSender() = default;
  explicit EventSender(std::shared_ptr<EventChannel> channel) : channel_(std::move(channel)) {}

  void send(IndexerEvent ev) const {
    if (channel_) channel_->send(std::move(ev));
  }

 private:
  std::shared_ptr<EventChannel> channel_;
};

}  // namespace marl_core::indexer
