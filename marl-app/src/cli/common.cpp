/*
 * Gives the window-less modes a private temporary folder and two fixed worker requests, one to
 * render a page and one to recognize it. The folder object owns its directory from the moment it
 * exists until it is destroyed, so files handed to a worker must be used within its lifetime.
 * Failures come back as text, and outcome_debug puts a failed exchange and an unexpected reply
 * into one printable form.
 */
#include "cli/common.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <random>
#include <system_error>

#include "appdata/trusted_path.h"
#include "cli/reply_debug.h"
#include "cli/synthetic_pdf.h"

namespace marlpdf::cli {

namespace worker = marl_core::worker;
namespace fs = std::filesystem;

std::expected<CliTempFolder, std::string> CliTempFolder::create() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) return std::unexpected(fmt::format("no temporary folder: {}", ec.message()));
  // The index and the PDFs the worker reads are made here: a TMPDIR that
  // other accounts may change (not sticky) is not used.
  auto base = marl_core::appdata::trusted_folder(temp);
  if (!base) return std::unexpected(fmt::format("no temporary folder: {}", base.error().message));
  std::random_device rd;
  std::mt19937_64 gen(rd());
  // Both ends are included: 0..61 covers the 62 letters and digits and leaves out the terminating
  // null of kChars.
  std::uniform_int_distribution<int> pick(0, 61);
  // Only a name that already exists leads to another attempt; any other mkdir error ends the
  // search at once.
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::string name = ".tmp";
    for (int i = 0; i < 6; ++i) name.push_back(kChars[pick(gen)]);
    const fs::path p = *base / name;
    // Exactly 0700 whatever the umask: under umask 000 the folder would be
    // 0777, which the rule for the index refuses.
    if (::mkdir(p.c_str(), 0700) == 0) {
      // Takes ownership before the chmod, so a failure there still removes the new folder on
      // return.
      CliTempFolder made(p);
      // mkdir's mode is reduced by the umask: 0277 would leave 0500, and the owner could not
      // write. chmod is not subject to the umask.
      if (::chmod(p.c_str(), 0700) != 0)
        return std::unexpected(fmt::format("cannot create {}: {}", p.string(), std::strerror(errno)));
      return made;
    }
    if (errno != EEXIST)
      return std::unexpected(fmt::format("cannot create {}: {}", p.string(), std::strerror(errno)));
  }
  return std::unexpected(std::string("cannot create a temporary folder: every name was taken"));
}

CliTempFolder::~CliTempFolder() {
  // An empty path marks an object that was moved from; the folder now belongs to the other one.
  if (path_.empty()) return;
  std::error_code ec;
  // The error_code overload reports failure without throwing, as a destructor must; the result is
  // ignored.
  fs::remove_all(path_, ec);
}

std::string outcome_debug(const worker::WorkerResult<worker::WorkerResponse>& outcome) {
  if (!outcome) return debug_quoted(outcome.error().message);
  return reply_debug(*outcome);
}

std::expected<RgbPage, std::string> cli_render_page(worker::WorkerPool& pool, const fs::path& pdf) {
  // The 2200 limit matters only for large pages: the benchmark's page comes out as 1275 x 1650 at
  // 150 dpi, below it.
  auto outcome = worker::request_page_render(pool, pdf, 1, 150.0f, 2200.0f, {}, false);
  if (outcome) {
    if (auto* r = std::get_if<worker::response::Rendered>(&*outcome))
      return RgbPage{r->width, r->height, rgba_to_rgb(r->rgba)};
  }
  // Reached for a failed exchange and for any reply other than Rendered, an Error reply included.
  return std::unexpected(outcome_debug(outcome));
}

worker::WorkerResult<worker::WorkerResponse> cli_ocr_request(worker::WorkerPool& pool,
                                                             const fs::path& pdf) {
  worker::request::Ocr req;
  req.path = pdf;
  req.pages = {1};
  req.dpi = 150.0f;
  return worker::send_worker_request(*pool.background, worker::WorkerRequest{std::move(req)});
}

}  // namespace marlpdf::cli
