#pragma once

// The background passes that enrich indexed files (OCR of queued pages, the
// language vote with the embedding profile and the chunk embeddings, figure
// detection) and the cycles that take turns between them on the one
// background worker. Each pass does one small unit of work and reports
// whether it found any; a pass never fails, it logs and carries on.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "embed/catalogue.h"
#include "indexer/clock.h"
#include "indexer/engine_backoff.h"
#include "indexer/indexer.h"
#include "worker/protocol.h"
#include "worker/worker_pool.h"

namespace marl_core::indexer {

enum class EnrichmentPhase : std::uint8_t { OcrPass = 0, EmbedPass = 1, FiguresPass = 2 };

inline constexpr int kPhaseCount = 3;
// How long a pass that keeps finding work keeps the worker before the
// following passes are offered it.
inline constexpr auto kPhaseSlice = std::chrono::seconds(90);
inline constexpr auto kDownloadPollInterval = std::chrono::milliseconds(250);

// Kept by the caller from one cycle to the next.
struct PhaseRecord {
  Instant last_switch;
  EnrichmentPhase last_phase = EnrichmentPhase::OcrPass;
};

struct PassTally {
  std::chrono::nanoseconds total{0};
  std::uint32_t runs = 0;
};

struct BackgroundPassStats {
  PassTally info;
  PassTally embed;
  PassTally ocr;
  PassTally figures;
};

// What the passes reach outside the index database. The defaults talk to the
// indexer's background worker and the resource folder; tests replace the
// parts the machine cannot provide (the embedding models, for instance).
struct PassServices {
  std::function<worker::WorkerResult<worker::WorkerResponse>(const worker::WorkerRequest&)>
      send_background;
  std::function<void()> recycle_background;
  // The first OCR model file that is not in place; none when all are.
  std::function<std::optional<std::filesystem::path>()> missing_ocr_model;
  std::function<bool()> layout_model_present;
  // Starts fetching a profile's missing model files; nothing waits for it.
  std::function<void(embed::EmbeddingProfile)> start_model_download;

  // What the engines' files (models, runtime libraries) look like now, as
  // one text that changes when one of them changes; none: never changes.
  std::function<std::string()> engine_files;

  // Failed figure requests per batch (keyed by the batch's first page
  // rowid) whose failure may pass; a batch is given up after its tries.
  std::unordered_map<std::int64_t, int> figure_failures;
  // The OCR and layout engines' holds after they could not be built.
  EngineBackoff ocr_engine;
  EngineBackoff layout_engine;
  // Why OCR cannot start, as last sent in OcrUnavailable; none while it
  // works (or has not been found failing).
  std::optional<std::string> ocr_unavailable_sent;
};

// Services backed by `indexer.workers`, the resource folder and
// `indexer.downloads`.
PassServices default_pass_services(Indexer& indexer);

// One pass of `phase`; true when it did work.
bool enrichment_pass(Indexer& indexer, EnrichmentPhase phase, PassServices& services);

// The rotation of one cycle, apart from what the passes do: runs `run_pass`
// in phase order from the phase the record and the slice give, until one did
// work or all three found nothing (nullopt, record unchanged). `recycle` is
// called when the working phase differs from the record's.
std::optional<EnrichmentPhase> run_pass_rotation(
    PhaseRecord& record, const Clock& clock, const std::function<bool(EnrichmentPhase)>& run_pass,
    const std::function<void()>& recycle);

// One cycle over the indexer's passes.
std::optional<EnrichmentPhase> run_enrichment_round(Indexer& indexer, PhaseRecord& record,
                                                    PassServices& services);

// The hooks for the indexer's main task: a cycle function that keeps its
// own phase record (created when the main task begins, or else at the first
// cycle) and services, and the conditions of those services (their engines'
// files and holds).
BackgroundPasses make_background_passes(
    std::function<PassServices(Indexer&)> services = default_pass_services);

// Runs the document facts pass and the cycles until nothing is left (waiting
// while a model download that has not failed is running) or the index
// cannot be written (indexer.storage holds a pause); for the index
// benchmark.
BackgroundPassStats run_background_passes(Indexer& indexer, PassServices& services,
                                          const std::function<bool(Indexer&)>& info_pass);

// The passes themselves.
bool ocr_queue_pass(Indexer& indexer, PassServices& services);
bool embedding_pass(Indexer& indexer, PassServices& services);
bool figure_pass(Indexer& indexer, PassServices& services);

}  // namespace marl_core::indexer
