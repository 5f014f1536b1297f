#pragma once

// Pieces shared by the window-less modes: their temporary folder and the
// requests they send.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "worker/worker_pool.h"

namespace marlpdf::cli {

// A new folder ".tmp" + 6 random letters and digits in the system's
// temporary folder (one that passes the trust rule), made exactly 0700
// whatever the umask, removed with its contents when the object goes away.
class CliTempFolder {
 public:
  static std::expected<CliTempFolder, std::string> create();
  CliTempFolder(CliTempFolder&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
  }
  CliTempFolder& operator=(CliTempFolder&&) = delete;
  ~CliTempFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit CliTempFolder(std::filesystem::path p) : path_(std::move(p)) {}
  std::filesystem::path path_;
};

// A rendered page with its pixels as RGB.
struct RgbPage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;
};

// Renders page 1 of `pdf` at 150 dpi, at most 2200 pixels on the longer
// side, on the interactive worker. Anything but a Rendered reply gives the
// debug text of the whole outcome.
std::expected<RgbPage, std::string> cli_render_page(marl_core::worker::WorkerPool& pool,
                                                    const std::filesystem::path& pdf);

// The OCR request the indexer sends for a scanned page: page 1 at 150 dpi,
// the whole page, on the background worker.
marl_core::worker::WorkerResult<marl_core::worker::WorkerResponse> cli_ocr_request(
    marl_core::worker::WorkerPool& pool, const std::filesystem::path& pdf);

// The debug text of a worker outcome: the reply's (reply_debug), or the
// request's error message quoted (a missed deadline, a failed exchange).
std::string outcome_debug(
    const marl_core::worker::WorkerResult<marl_core::worker::WorkerResponse>& outcome);

}  // namespace marlpdf::cli
