/*
 * Picks one mode from the command line, sets up the logging that fits it and turns its outcome
 * into an exit status. Logging comes before the mode's work, except for the GUI, which is handed
 * on without any set-up here.
 */
#include "modes.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "cli/bench_index.h"
#include "cli/bench_ocr.h"
#include "cli/selfcheck.h"
#include "gui_library.h"
#include "log_setup.h"
#include "worker/worker_main.h"

namespace marlpdf {
namespace {

bool has(std::span<const std::string> args, std::string_view opt) {
  return std::find(args.begin(), args.end(), opt) != args.end();
}

int fail(const std::string& message) { return print_mode_error(message); }

// A window-less mode's outcome as the exit status.
int finish(const std::expected<void, ModeError>& r) {
  if (r) return 0;
  if (r.error().check_failed) {
    // Flushed first so that buffered results come before the error when both streams share one
    // destination.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", r.error().message.c_str());
    return 101;
  }
  std::fflush(stdout);
  const int status = fail(r.error().message);
  // fail has already printed the message and returned 1; a refusal only changes the number to 2.
  return r.error().refused ? 2 : status;
}

}  // namespace

// The order of the tests is the precedence: "--worker --selfcheck" selects the worker. Unknown
// arguments fall through to the GUI.
std::expected<Mode, std::string> select_mode(std::span<const std::string> args) {
  if (has(args, "--worker")) return WorkerMode{};
  if (has(args, "--selfcheck")) return SelfCheckMode{};
  if (has(args, "--bench-ocr")) return BenchOcrMode{};
  if (auto it = std::find(args.begin(), args.end(), "--bench-index"); it != args.end()) {
    if (std::next(it) == args.end())
      return std::unexpected(std::string("Missing folder after --bench-index"));
    // "--bench-index docs --db x" gives folder "docs" and db "x"; without a value after --db, db
    // stays empty.
    BenchIndexMode mode{*std::next(it), std::nullopt};
    if (auto db = std::find(args.begin(), args.end(), "--db");
        db != args.end() && std::next(db) != args.end())
      mode.db = *std::next(db);
    return mode;
  }
  return GuiMode{};
}

int app_main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  auto mode = select_mode(args);
  if (!mode) return fail(mode.error());
  if (std::holds_alternative<WorkerMode>(*mode)) {
    logs::init_worker_logging();
    return marl_core::worker::worker_main();
  }
  if (!std::holds_alternative<GuiMode>(*mode)) logs::init_silent_logging();
  if (std::holds_alternative<SelfCheckMode>(*mode)) return finish(cli::run_selfcheck(args));
  if (std::holds_alternative<BenchOcrMode>(*mode)) return finish(cli::run_ocr_benchmark());
  if (const auto* bench = std::get_if<BenchIndexMode>(&*mode))
    return finish(cli::run_index_benchmark(bench->folder, bench->db));
  return run_gui_library(argc, argv);
}

}  // namespace marlpdf
