/*
 * Turns the indexer's events into window updates and refresh pokes. The pump takes events one at a
 * time on its own thread and hands each to handle_indexer_event: an index change becomes a poke, a
 * text-stage file event goes through the mailbox, and the rest are posted to the UI thread, mostly
 * to be written by show_indexer_event. The mailbox shares a locked slot with its latest post, so a
 * burst of file events doesn't flood the UI thread. It must be sealed before another kind of event
 * is posted, or the window could see them out of order.
 */
#include "controller/indexing/status_pump.h"

#include <fmt/format.h>

#include <algorithm>
#include <type_traits>

#include "controller/core/ui_paths.h"
#include "controller/core/ui_post.h"
#include "controller/indexing/index_counts.h"
#include "controller/indexing/ocr_counts.h"
#include "controller/library/pin_list.h"
#include "controller/viewer/viewer_open.h"
#include "controller/search/search_meaning.h"
#include "controller/search/search_run.h"
#include "mem/process_memory.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {

namespace ev = marl_core::indexer::event;
namespace embed = marl_core::embed;

namespace {

// The window's ints hold the low 32 bits of the events' counts.
int low32(std::uint64_t value) { return static_cast<int>(static_cast<std::uint32_t>(value)); }

QString qstr(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

std::string model_download_text(std::uint64_t done_bytes, std::uint64_t total_bytes) {
  // The shift by 20 divides by 1,048,576 and drops the rest, so 1,572,864 bytes read as 1 MB.
  return fmt::format("Downloading model\u2026 {} of {} MB", done_bytes >> 20, total_bytes >> 20);
}

// Strips a trailing mix of stops, spaces and newlines, so "No model. " becomes "No model" and the
// sentence goes on with a single full stop.
std::string ocr_unavailable_text(std::string_view reason) {
  // The reason is one clause of the sentence: its own full stop goes.
  while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ' || reason.back() == '\n'))
    reason.remove_suffix(1);
  return fmt::format(
      "OCR could not start: {}. Run scripts/setup to put the OCR models back; OCR starts by itself "
      "once the files are in place.",
      reason);
}

float model_download_fraction(std::uint64_t done_bytes, std::uint64_t total_bytes) {
  // A total of 0 would divide by zero, so it counts as no progress. More bytes done than the total
  // gives a value above 1, which the caller clamps.
  if (total_bytes == 0) return 0;
  return static_cast<float>(done_bytes) / static_cast<float>(total_bytes);
}

// Must run on the UI thread. A branch writes just the fields its event changes and the others keep
// what an earlier event left, so the order in which events arrive matters.
void show_indexer_event(ui::AppWindowApi& w, const marl_core::indexer::IndexerEvent& event) {
  std::visit(
      [&w](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ev::ScanStarted>) {
          w.write_scanning(true);
          w.write_index_current_file(QString());
          w.write_index_detail_count(0);
          w.write_scan_folders_searched(0);
          w.write_scan_pdfs_found(0);
        } else if constexpr (std::is_same_v<E, ev::ScanProgress>) {
          w.write_scan_folders_searched(low32(e.folders_searched));
          w.write_scan_pdfs_found(low32(e.pdfs_found));
        } else if constexpr (std::is_same_v<E, ev::ScanFinished>) {
          w.write_scanning(false);
        } else if constexpr (std::is_same_v<E, ev::TextStageStarted>) {
          // Ends the scan display here too, so the two stages don't show together if no
          // ScanFinished came first.
          w.write_scanning(false);
          w.write_reading_text(true);
          w.write_read_text_done(0);
          w.write_read_text_total(low32(e.total));
          w.write_index_current_file(QString());
          w.write_index_detail_count(0);
        } else if constexpr (std::is_same_v<E, ev::TextStageFile>) {
          // Sets the flag again with each file, so a file event shown after TextStageFinished
          // would reopen the stage; FileEventMailbox::seal prevents that.
          w.write_reading_text(true);
          w.write_read_text_done(low32(e.done));
          w.write_read_text_total(low32(e.total));
          w.write_index_current_file(shown_name(e.file_name));
          w.write_index_detail_count(0);
        } else if constexpr (std::is_same_v<E, ev::TextStageFinished>) {
          w.write_reading_text(false);
          // A pause (the index cannot be written) ends the stage short: the
          // files not read then are not counted as read.
          if (w.indexing_paused_text().isEmpty()) w.write_read_text_done(low32(e.total));
          // Written during a pause as well: a stage stopped after 3 of 10 files stays at 3 of 10.
          w.write_read_text_total(low32(e.total));
          // The name of the last file read is no page of the OCR pass.
          w.write_index_current_file(QString());
          w.write_index_detail_count(0);
        } else if constexpr (std::is_same_v<E, ev::OcrProgress>) {
          w.write_scanning(false);
          show_ocr_counts(w, static_cast<std::int64_t>(e.pages_done),
                          static_cast<std::int64_t>(e.pages_queued));
          w.write_index_current_file(shown_name(e.file_name));
          w.write_index_detail_count(low32(e.page));
        } else if constexpr (std::is_same_v<E, ev::IndexUpgrade>) {
          w.write_indexer_busy(e.in_progress);
        } else if constexpr (std::is_same_v<E, ev::ModelDownloadProgress>) {
          w.write_model_status_text(qstr(model_download_text(e.done_bytes, e.total_bytes)));
          w.write_model_download_failed(false);
          w.write_model_downloading(true);
          w.write_model_download_progress(
              std::clamp(model_download_fraction(e.done_bytes, e.total_bytes), 0.0f, 1.0f));
        } else if constexpr (std::is_same_v<E, ev::ModelDownloadFailed>) {
          w.write_model_status_text(qstr(fmt::format("Download failed: {}", e.message)));
          w.write_model_download_failed(true);
          w.write_model_downloading(false);
        } else if constexpr (std::is_same_v<E, ev::ModelLoadFailed>) {
          // As a failed download: the reason, and "Retry download".
          w.write_semantic_model_ready(false);
          w.write_model_status_text(qstr(fmt::format("Model could not be loaded: {}", e.message)));
          w.write_model_download_failed(true);
          w.write_model_downloading(false);
        } else if constexpr (std::is_same_v<E, ev::EmbeddingProgress>) {
          w.write_model_status_text(qstr(fmt::format("{} of {} pages ready for meaning search",
                                                     e.embedded_pages, e.total_pages)));
          w.write_embedding_done(low32(e.embedded_pages));
          w.write_embedding_total(low32(e.total_pages));
          // Stops once the counts meet: 39 of 40 is running, 40 of 40 and 0 of 0 are not.
          w.write_embedding_running(e.embedded_pages < e.total_pages);
        } else if constexpr (std::is_same_v<E, ev::FigurePagesPending>) {
          w.write_figure_pages_left(low32(e.pages));
        } else if constexpr (std::is_same_v<E, ev::IndexingPaused>) {
          // This text is also state: the TextStageFinished branch reads it to tell whether the
          // stage was cut short.
          w.write_indexing_paused_text(qstr(e.message));
        } else if constexpr (std::is_same_v<E, ev::IndexingResumed>) {
          w.write_indexing_paused_text(QString());
        } else if constexpr (std::is_same_v<E, ev::OcrUnavailable>) {
          w.write_ocr_unavailable_text(qstr(ocr_unavailable_text(e.reason)));
        } else if constexpr (std::is_same_v<E, ev::OcrAvailable>) {
          w.write_ocr_unavailable_text(QString());
        }
        // IndexChanged and ModelReady: nothing here (see handle_indexer_event).
      },
      event);
}

void show_embedding_model(ui::AppWindowApi& w, embed::EmbeddingProfile profile) {
  w.write_semantic_model_ready(profile != embed::EmbeddingProfile::None);
  w.write_model_status_text(profile == embed::EmbeddingProfile::Multilingual
                                ? QStringLiteral("Using the multilingual model")
                                : QStringLiteral("Using the English model"));
  // ModelReady has no branch in show_indexer_event, so a download or failure shown earlier is
  // cleared here.
  w.write_model_download_failed(false);
  w.write_model_downloading(false);
}

void FileEventMailbox::post(const ControllerHandle& h, const ev::TextStageFile& event) {
  if (slot_) {
    const std::lock_guard lock(slot_->mutex);
    // An event still in the slot means the UI thread hasn't run that post yet. Replacing it needs
    // no new post: if 50 files finish while the UI is busy, the one waiting post shows the last of
    // them.
    if (slot_->event) {
      *slot_->event = event;
      return;
    }
  }
  if (last_post_ && std::chrono::steady_clock::now() - *last_post_ < interval_) {
    held_ = event;
    return;
  }
  post_new(h, event);
}

// Posts the held event without regard to the interval. It is taken out first, so due() has nothing
// to report and the pump goes back to waiting without a deadline.
void FileEventMailbox::flush(const ControllerHandle& h) {
  if (!held_) return;
  ev::TextStageFile event = std::move(*held_);
  held_.reset();
  post_new(h, std::move(event));
}

void FileEventMailbox::seal(const ControllerHandle& h) {
  flush(h);
  // Later file events can no longer slip into a post queued ahead of the event that follows. The
  // queued post has its own reference to the slot, so its event is still shown.
  slot_.reset();
}

std::optional<std::chrono::steady_clock::time_point> FileEventMailbox::due() const {
  if (!held_ || !last_post_) return std::nullopt;
  return *last_post_ + interval_;
}

void FileEventMailbox::post_new(const ControllerHandle& h, ev::TextStageFile event) {
  slot_ = std::make_shared<Slot>();
  slot_->event = std::move(event);  // not shared with the UI thread before the post
  last_post_ = std::chrono::steady_clock::now();
  // Captures the slot and not the mailbox, which is local to run_status_pump and may be gone when
  // this runs.
  post_on_ui(h, [slot = slot_](ui::AppWindowApi& w) {
    std::optional<ev::TextStageFile> newest;
    {
      const std::lock_guard lock(slot->mutex);
      // The swap leaves the slot empty, which tells post() that this post is used up. The window
      // is updated after the lock is released, so the pump never waits for that.
      newest.swap(slot->event);
    }
    if (newest) show_indexer_event(w, *newest);
  });
}

void handle_indexer_event(const ControllerHandle& h, const marl_core::indexer::IndexerEvent& event,
                          PokeChannel& pokes, FileEventMailbox& files) {
  if (const auto* file = std::get_if<ev::TextStageFile>(&event)) {
    files.post(h, *file);
    return;
  }
  // Returns before the seal, since a poke posts nothing to the window and file events may go on
  // sharing their slot.
  if (std::holds_alternative<ev::IndexChanged>(event)) {
    pokes.send({});
    return;
  }
  files.seal(h);  // every event below posts
  if (std::holds_alternative<ev::ModelReady>(event)) {
    // Read on the pump's thread and captured by value, so the UI thread only displays it.
    const embed::EmbeddingProfile profile = active_embedding_profile(h);
    spawn_embedder_warm_up(h);
    post_on_ui(h, [profile](ui::AppWindowApi& w) { show_embedding_model(w, profile); });
    return;
  }
  if (std::holds_alternative<ev::ScanStarted>(event)) h.roots_changed->store(false);
  // The counts the end of the text stage asks for reach the window before
  // it: the end shown first would leave the index idle for a moment while
  // pages still wait for OCR (the progress panel would close and open again).
  if (std::holds_alternative<ev::TextStageFinished>(event)) update_status_counts(h);
  // The event is copied into the post because the reference points at the pump's local, which is
  // gone by the next turn of its loop.
  post_on_ui(h, [event](ui::AppWindowApi& w) { show_indexer_event(w, event); });
  if (std::holds_alternative<ev::ScanFinished>(event)) resolve_waiting_files_after_scan(h);
}

void run_status_pump(marl_core::indexer::EventChannel& events, const ControllerHandle& h,
                     PokeChannel& pokes) {
  FileEventMailbox files;
  for (;;) {
    std::optional<marl_core::indexer::IndexerEvent> event;
    if (const auto due = files.due()) {
      event = events.receive_for(*due - std::chrono::steady_clock::now());
      if (!event) {  // due (or the channel closed): the held event goes out now
        files.flush(h);
        // If the channel was closed, nothing is held any more, so the next turn calls receive(),
        // gets nothing and leaves the loop.
        continue;
      }
    } else {
      event = events.receive();
    }
    if (!event) break;  // closed and empty; nothing is held here
    handle_indexer_event(h, *event, pokes, files);
  }
  // Ends run_refresh_loop, which would otherwise wait for a poke for ever.
  pokes.close();
}

void warm_up_embedder(const ControllerHandle& h) {
  const embed::EmbeddingProfile profile = active_embedding_profile(h);
  if (profile == embed::EmbeddingProfile::None) return;
  // The resulting vector is dropped; only a failure is noted, for the profile that was tried.
  if (auto warmed = embed_query_text(h, profile, "warm up"); !warmed)
    note_query_embedding_failure(h, profile, warmed.error());
  marl_core::mem::log_memory_checkpoint("embedder warm");
}

void spawn_embedder_warm_up(const ControllerHandle& h) {
  // Runs as a task so that the pump can go on receiving events during the embedding; the task
  // holds its own handle copy.
  h.runtime->spawn([h] { warm_up_embedder(h); });
}

}  // namespace marlpdf::controller
