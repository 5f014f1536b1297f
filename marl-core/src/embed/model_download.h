#pragma once

// Downloads of a profile's model files from the model hub.
//
// `start_model_download` is called by the embedding pass when a profile's
// files are missing; it hands `download_model_files_task` to the blocking
// pool and returns at once. The task fetches every missing file over HTTPS
// into a temporary file of the profile folder, hashing it on the way, refuses
// a body larger than the catalogue size, compares the SHA-256 with the
// catalogue and only then renames the file into place, so a failure never
// leaves a partial file under a catalogue name. It reports through events.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "embed/catalogue.h"
#include "embed/download_events.h"
#include "update/http_get.h"

namespace marl_core::embed {

using DownloadEvent = std::variant<ModelDownloadProgress, ModelReady, ModelDownloadFailed>;

// Delivers one event to the controller; an event nobody receives any more is
// dropped by the sender.
using DownloadEventSink = std::function<void(DownloadEvent)>;

// Runs a job on the blocking pool; nobody waits for it.
using BlockingSpawn = std::function<void(std::function<void()>)>;

// The state the indexer shares with its download task.
struct DownloadShared {
  std::atomic<bool> download_running{false};
  std::mutex failed_mutex;
  EmbeddingProfile failed_download_profile = EmbeddingProfile::None;
  std::function<void()> wake;  // the indexer's wake-up signal
};

struct DownloadSettings {
  std::filesystem::path models_dir;
  std::string hub_base;  // model_hub_base() in the application
  update::HttpOptions http = default_http_options();
  // The rows to fetch, embedder rows first; empty means the catalogue's.
  std::vector<ModelFile> files;

  static update::HttpOptions default_http_options();
};

// Starts the task unless the profile's last download failed or a download
// is running. Returns whether a task was started.
bool start_model_download(const std::shared_ptr<DownloadShared>& shared, EmbeddingProfile profile,
                          DownloadSettings settings, DownloadEventSink events, const BlockingSpawn& spawn);

// The body of the task: fetches, reports, sets the failure mark, wakes the
// indexer after a success and clears download_running at the end.
void download_model_files_task(const std::shared_ptr<DownloadShared>& shared, EmbeddingProfile profile,
                               const DownloadSettings& settings, const DownloadEventSink& events);

}  // namespace marl_core::embed
