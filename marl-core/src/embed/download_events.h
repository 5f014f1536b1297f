#pragma once

// What a model download reports: the download task sends these to its sink,
// and the indexer's progress channel carries the same messages.

#include <cstdint>
#include <string>

namespace marl_core::embed {

struct ModelDownloadProgress {
  std::uint64_t done_bytes = 0;
  std::uint64_t total_bytes = 0;
  friend bool operator==(const ModelDownloadProgress&, const ModelDownloadProgress&) = default;
};
struct ModelReady {
  friend bool operator==(const ModelReady&, const ModelReady&) = default;
};
struct ModelDownloadFailed {
  std::string message;
  friend bool operator==(const ModelDownloadFailed&, const ModelDownloadFailed&) = default;
};

}  // namespace marl_core::embed
