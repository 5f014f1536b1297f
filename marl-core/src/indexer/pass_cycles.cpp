/*
 * Shares one background worker between three kinds of work by trying them in a ring, and stops at
 * the first that reports some. The phase record is the rotation's only memory and is changed in
 * place, so the same record has to be passed from one round to the next. Two drivers use the
 * rotation: hooks for the indexer's main task, which keep their record and services in a shared
 * state, and a blocking loop that keeps a record of its own and times each pass.
 */
#include "indexer/pass_cycles.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "runtime/resource_dir.h"
#include "worker/figures.h"
#include "worker/ocr_engine.h"

namespace marl_core::indexer {

namespace {

// Wraps the ring: with FiguresPass (2) last and its slice over, the indexes 3, 4 and 5 give
// OcrPass, EmbedPass and FiguresPass. This relies on the enumerators counting from 0 without gaps.
EnrichmentPhase phase_at(int index) { return static_cast<EnrichmentPhase>(index % kPhaseCount); }

bool slice_over(const PhaseRecord& record, Instant now) {
  // A switch instant in the future counts as a slice that has just begun.
  return now >= record.last_switch && now - record.last_switch >= kPhaseSlice;
}

// Name, size and modification time of the resource folder's libraries and
// models: enough to see a model or library put in place or replaced.
std::string resource_files_stamp() {
  namespace fs = std::filesystem;
  const fs::path dir = runtime::find_resource_dir();
  std::string out;
  const auto add = [&out](const fs::path& p) {
    std::error_code ec;
    const auto size = fs::file_size(p, ec);
    const auto time = fs::last_write_time(p, ec);
    // A file that is not there adds no line, so its arrival later changes the text.
    if (ec) return;
    out += p.filename().native();
    out += ':' + std::to_string(size) + ':' +
           std::to_string(time.time_since_epoch().count()) + '\n';
  };
  add(dir / "libonnxruntime.so.1");
  add(dir / "libpdfium.so");
  std::error_code ec;
  std::vector<fs::path> models;
  for (fs::directory_iterator it(dir / "models", ec), end; !ec && it != end; it.increment(ec))
    models.push_back(it->path());
  // Directory order is unspecified; unsorted, an unchanged folder could give a different text and
  // look changed.
  std::sort(models.begin(), models.end());
  for (const auto& m : models) add(m);
  return out;
}

}  // namespace

PassServices default_pass_services(Indexer& indexer) {
  PassServices s;
  // The lambdas keep copies of the indexer's pointers, so they go on using these workers and
  // downloads even if the indexer is given others later.
  auto workers = indexer.workers;
  s.send_background =
      [workers](const worker::WorkerRequest& req) -> worker::WorkerResult<worker::WorkerResponse> {
    if (!workers || !workers->background) {
      // An absent worker becomes an ordinary call error, which the passes handle like a lost
      // worker.
      return std::unexpected(worker::WorkerCallError{"no background worker"});
    }
    return worker::send_worker_request(*workers->background, req);
  };
  s.recycle_background = [workers] {
    if (workers) worker::recycle_background_worker(*workers);
  };
  s.missing_ocr_model = [] { return worker::first_missing_ocr_model(worker::ocr_models_dir()); };
  s.layout_model_present = [] { return worker::layout_model_present(); };
  s.engine_files = resource_files_stamp;
  s.start_model_download = [downloads = indexer.downloads](embed::EmbeddingProfile profile) {
    downloads->start_model_download(profile);
  };
  return s;
}

bool enrichment_pass(Indexer& indexer, EnrichmentPhase phase, PassServices& services) {
  switch (phase) {
    case EnrichmentPhase::OcrPass:
      return ocr_queue_pass(indexer, services);
    case EnrichmentPhase::EmbedPass:
      return embedding_pass(indexer, services);
    case EnrichmentPhase::FiguresPass:
      return figure_pass(indexer, services);
  }
  return false;
}

std::optional<EnrichmentPhase> run_pass_rotation(
    PhaseRecord& record, const Clock& clock, const std::function<bool(EnrichmentPhase)>& run_pass,
    const std::function<void()>& recycle) {
  // Example: EmbedPass (1) with its slice over starts at 2, so the order is figures, OCR,
  // embedding. The phase that used up its slice is still tried, but last.
  const int start = static_cast<int>(record.last_phase) + (slice_over(record, clock.now()) ? 1 : 0);
  for (int tries = 0; tries < kPhaseCount; ++tries) {
    const EnrichmentPhase phase = phase_at(start + tries);
    if (!run_pass(phase)) continue;
    if (phase == record.last_phase) {
      const Instant now = clock.now();
      // Work that ends inside the slice leaves its start alone, so being busy does not extend it.
      if (slice_over(record, now)) record.last_switch = now;
    } else {
      // The pass ran with the previous pass's models still loaded; the
      // recycle frees them before the next request.
      if (recycle) recycle();
      // Read after the recycle, so neither the pass nor the worker's restart counts against the
      // new slice.
      record.last_switch = clock.now();
      record.last_phase = phase;
    }
    return phase;
  }
  return std::nullopt;
}

std::optional<EnrichmentPhase> run_enrichment_round(Indexer& indexer, PhaseRecord& record,
                                                    PassServices& services) {
  return run_pass_rotation(
      record, *indexer.clock,
      [&](EnrichmentPhase phase) { return enrichment_pass(indexer, phase, services); },
      services.recycle_background);
}

BackgroundPasses make_background_passes(std::function<PassServices(Indexer&)> make_services) {
  // Held by a shared pointer because the hooks are separate function objects, and copies of them
  // must see the same record and services.
  struct State {
    std::optional<PhaseRecord> record;
    std::optional<PassServices> services;
  };
  auto state = std::make_shared<State>();
  BackgroundPasses passes;
  // The first slice began when the main task did: after a long start-up
  // scan it is over by the first cycle.
  passes.begin = [state](Indexer& ix) {
    state->record = PhaseRecord{ix.clock->now(), EnrichmentPhase::OcrPass};
  };
  passes.enrichment_round = [state, make_services = std::move(make_services)](Indexer& ix) {
    if (!state->record) state->record = PhaseRecord{ix.clock->now(), EnrichmentPhase::OcrPass};
    // Built once and kept: the services carry the failure counts and engine holds, which a fresh
    // set each cycle would forget.
    if (!state->services) state->services = make_services(ix);
    return run_enrichment_round(ix, *state->record, *state->services).has_value();
  };
  passes.conditions = [state](Indexer&) {
    PassConditions now;
    if (!state->services) return now;
    const PassServices& s = *state->services;
    if (s.engine_files) now.files = s.engine_files();
    // The earlier end wins: with OCR held for 60 s more and layout for 20 s, hold_ends is the
    // layout engine's.
    for (const auto& ends : {s.ocr_engine.wait_ends(), s.layout_engine.wait_ends()}) {
      if (ends && (!now.hold_ends || *ends < *now.hold_ends)) now.hold_ends = ends;
    }
    return now;
  };
  return passes;
}

BackgroundPassStats run_background_passes(Indexer& indexer, PassServices& services,
                                          const std::function<bool(Indexer&)>& info_pass) {
  BackgroundPassStats stats;
  PhaseRecord record{indexer.clock->now(), EnrichmentPhase::OcrPass};
  auto add = [](PassTally& tally, std::chrono::steady_clock::time_point since) {
    tally.runs += 1;
    tally.total += std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now() - since);
  };
  while (true) {
    // Nothing frees the disk while the benchmark runs: a storage pause ends
    // it, and the caller reports why.
    if (indexer.storage.message()) return stats;
    auto noted = std::chrono::steady_clock::now();
    if (info_pass && info_pass(indexer)) {
      add(stats.info, noted);
      // Starting over checks storage again and lets the enrichment passes run only once the facts
      // pass finds nothing.
      continue;
    }
    // Restarted so that the idle facts call is not charged to a pass. Passes that found nothing
    // earlier in the same round do count towards the one that worked.
    noted = std::chrono::steady_clock::now();
    if (auto phase = run_enrichment_round(indexer, record, services)) {
      switch (*phase) {
        case EnrichmentPhase::OcrPass:
          add(stats.ocr, noted);
          break;
        case EnrichmentPhase::EmbedPass:
          add(stats.embed, noted);
          break;
        case EnrichmentPhase::FiguresPass:
          add(stats.figures, noted);
          break;
      }
      continue;
    }
    // A recorded failure ends the wait even while running() is true.
    const bool download_pending =
        indexer.downloads->running() &&
        indexer.downloads->failed_profile() == embed::EmbeddingProfile::None;
    if (!download_pending) return stats;
    std::this_thread::sleep_for(kDownloadPollInterval);
  }
}

}  // namespace marl_core::indexer
