// The embedding pass: the language vote of new files, the choice of the
// embedding profile (with its model download and the clearing of vectors of
// the other profile), then one batch of page chunks embedded by the
// background worker and stored as signed bytes.

#include "indexer/pass_embed.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "db/embeddings.h"
#include "db/language.h"
#include "embed/download_state.h"
#include "embed/model_check.h"
#include "indexer/pass_cycles.h"
#include "paths/path_key.h"
#include "runtime/logging.h"
#include "text/word_windows.h"

namespace marl_core::indexer {

namespace {

// Cuts the character out without putting a space in its place, so a word split by it becomes whole
// again: "vol", the character, "tage" gives "voltage". The result can be shorter than the input,
// so offsets into the original text do not fit it.
std::string without_zwsp(std::string_view text) {
  static constexpr std::string_view kZwsp = "\xE2\x80\x8B";
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto hit = text.find(kZwsp, pos);
    if (hit == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, hit - pos));
    pos = hit + kZwsp.size();
  }
  return out;
}

// The profile's embedder rows as the indexer's downloads fetch them.
std::vector<embed::ModelFile> embedder_rows(const Indexer& ix, embed::EmbeddingProfile profile) {
  if (ix.downloads) return embed::downloaded_embedder_rows(profile, ix.downloads->settings());
  const auto rows = embed::embedder_files(profile);
  return {rows.begin(), rows.end()};
}

// Must use the same folder and rows as note_embedder_failure: a hold is recognised by this text,
// and a different set of files would make it look outdated.
std::string embedder_files_stamp(const Indexer& ix, embed::EmbeddingProfile profile) {
  return embed::model_files_stamp(embed::model_dir_for_profile(profile, ix.models_dir),
                                  embedder_rows(ix, profile));
}

void send_embedding_counts(Indexer& ix,
                           const db::DbResult<std::pair<std::int64_t, std::int64_t>>& counts) {
  if (!counts) return;
  ix.events.send(event::EmbeddingProgress{static_cast<std::uint64_t>(counts->first),
                                          static_cast<std::uint64_t>(counts->second)});
}

// Embeds and stores the next batch of pages; whether it did work.
bool embedding_step(Indexer& ix, PassServices& services, embed::EmbeddingProfile profile,
                    std::uint64_t remembered_cursor, bool language_batch_full) {
  auto log = runtime::logger_for("marl_core::indexer");
  std::vector<db::PageToEmbed> batch;
  ix.db_writer->with([&](db::Connection& conn) {
    const auto cursor = ix.embedding_cursor();
    auto listed =
        db::list_pages_to_embed(conn, static_cast<std::int64_t>(cursor), kEmbedBatchPages);
    if (listed) batch = std::move(*listed);
    // Nothing is left from the cursor on, so the listing starts over once from the beginning. With
    // the cursor at 500 and a page still waiting at rowid 120, the first listing is empty and the
    // second finds it.
    if (batch.empty() && cursor > 0) {
      listed = db::list_pages_to_embed(conn, 0, kEmbedBatchPages);
      if (listed) batch = std::move(*listed);
    }
    if (!listed) log->warn("listing pages to embed failed: {}", listed.error().message);
    // Moved on before the batch is embedded; the failure paths below put remembered_cursor back so
    // that the pages are not passed over.
    ix.set_embedding_cursor(batch.empty() ? 0 : static_cast<std::uint64_t>(batch.back().rowid));
  });

  if (batch.empty()) {
    // Sent without asking for a progress slot, so the final counts go out even if the last batches
    // were given none.
    send_embedding_counts(ix, ix.db_writer->with([](db::Connection& conn) {
      return db::count_embedded_pages(conn);
    }));
    // There is nothing to embed, but a full language batch means more files may await their vote,
    // so the pass still reports work.
    return language_batch_full;
  }

  // embedding_pass may have cleared this flag just before. A batch was found, so another may
  // follow, and the next pass has to look.
  ix.set_embeddings_wanted(true);
  std::vector<std::string> passages;
  // owners[k] tells which page and which byte span passages[k] came from. Two chunks on page 0 and
  // one on page 1 give the page indexes 0, 0, 1. Both vectors must grow together.
  std::vector<std::pair<std::size_t, std::pair<std::size_t, std::size_t>>> owners;
  // A page without words adds no passage but keeps its entry here, and is handed to the store with
  // an empty chunk list.
  std::vector<db::PageChunkVectors> pages(batch.size());
  for (std::size_t i = 0; i < batch.size(); ++i) {
    pages[i].page_rowid = batch[i].rowid;
    const std::string_view body = batch[i].body;
    for (const auto& span : text::split_word_spans(body)) {
      std::string chunk = without_zwsp(body.substr(span.first, span.second - span.first));
      // The prefix and the removal of zero-width spaces affect only the text that is embedded; the
      // span kept in `owners` still refers to the stored body.
      passages.push_back(batch[i].prefix.empty() ? std::move(chunk)
                                                 : batch[i].prefix + "\n" + chunk);
      owners.push_back({i, span});
    }
  }

  if (!passages.empty()) {
    worker::request::Embed req;
    req.profile = profile;
    req.model_dir = embed::model_dir_for_profile(profile, ix.models_dir);
    // Copied and not moved, because the number of passages is compared with the reply below.
    req.texts = passages;
    req.is_query = false;
    auto reply = services.send_background(worker::WorkerRequest{std::move(req)});
    std::string failure;
    bool refused = false;  // the worker could not do it (not a lost worker)
    if (!reply) {
      failure = reply.error().message;
    } else if (auto* err = std::get_if<worker::response::Error>(&*reply)) {
      failure = err->message;
      refused = true;
    } else if (auto* done = std::get_if<worker::response::Embedded>(&*reply);
               !done || done->vectors.size() != passages.size()) {
      // With a different number of vectors they could not be matched to their chunks. `refused`
      // stays false, so an odd reply does not put the embedder on hold.
      failure = "unexpected worker response";
    } else {
      for (std::size_t k = 0; k < passages.size(); ++k) {
        const auto& [page_index, span] = owners[k];
        pages[page_index].chunks.push_back(db::ChunkVector{static_cast<std::int64_t>(span.first),
                                                           static_cast<std::int64_t>(span.second),
                                                           quantize_vector(done->vectors[k])});
      }
    }
    if (!failure.empty()) {
      log->warn("embedding failed: {}", failure);
      ix.set_embedding_cursor(remembered_cursor);
      // Only an error reported by the worker itself counts against the model; a lost worker says
      // nothing about its files. Whether the files are fetched again or the embedder is held, this
      // step is over, so the result is dropped.
      if (refused) (void)note_embedder_failure(ix, profile, failure);
      return false;
    }
    // A held embedder works again (its wait ran out): search by meaning
    // uses it again.
    if (ix.embedder_hold.succeed(profile)) ix.events.send(event::ModelReady{});
  }

  db::DbResult<std::pair<std::int64_t, std::int64_t>> counts;
  auto stored = ix.db_writer->with([&](db::Connection& conn) -> db::DbStatus {
    // The writer was let go while the worker worked: only pages still as
    // listed take their vectors. A page whose rowid a re-extraction gave to
    // new text meanwhile waits for vectors of its own.
    auto current = db::pages_still_listed(conn, batch);
    if (!current) return std::unexpected(current.error());
    std::vector<db::PageChunkVectors> keep;
    for (std::size_t i = 0; i < pages.size(); ++i)
      if ((*current)[i]) keep.push_back(std::move(pages[i]));
    auto r = db::store_page_embeddings(conn, embed::model_id(profile), keep);
    if (r) counts = db::count_embedded_pages(conn);
    return r;
  });
  if (!stored) {
    ix.set_embedding_cursor(remembered_cursor);
    // A storage failure ends the cycle: the batch is embedded again once
    // the pause is over.
    if (pause_on_storage_failure(ix, stored.error())) return true;
    log->warn("storing embeddings failed: {}", stored.error().message);
    return false;
  }
  note_index_written(ix);

  // Progress is announced only when a slot is given, so quick batches need not each make listeners
  // refresh.
  if (ix.take_embedding_progress_slot(ix.clock->now())) {
    send_embedding_counts(ix, counts);
    ix.events.send(event::IndexChanged{});
  }
  return true;
}

}  // namespace

// The stored profile decides which threshold the share of other files has to reach. With 30
// English and 10 other files the share is 10 / 40 = 0.25; it is compared with
// kStayMultilingualShare if the index is already multilingual, else with kMultilingualShare.
// Meeting the threshold exactly is enough.
embed::EmbeddingProfile choose_embedding_profile(std::int64_t english_files,
                                                 std::int64_t other_files,
                                                 embed::EmbeddingProfile stored) {
  using embed::EmbeddingProfile;
  const std::int64_t voted = english_files + other_files;
  // Also keeps the division below from dividing by zero. Without votes a stored multilingual
  // profile stays, and everything else, None included, becomes English.
  if (voted <= 0) {
    return stored == EmbeddingProfile::Multilingual ? EmbeddingProfile::Multilingual
                                                    : EmbeddingProfile::English;
  }
  const double share = static_cast<double>(other_files) / static_cast<double>(voted);
  const double threshold =
      stored == EmbeddingProfile::Multilingual ? kStayMultilingualShare : kMultilingualShare;
  return share >= threshold ? EmbeddingProfile::Multilingual : EmbeddingProfile::English;
}

// 0.5 gives 63.5 and rounds to 64, -0.5 gives -64, and 1.2 gives 152, which is cut to 127. The
// range is symmetric, so -128 does not occur. NaN has to be caught before the cast, where
// converting it would be undefined.
std::int8_t quantize_component(float value) {
  const double scaled = std::round(static_cast<double>(value) * 127.0);  // half away from zero
  if (std::isnan(scaled)) return 0;
  return static_cast<std::int8_t>(std::clamp(scaled, -127.0, 127.0));
}

// Each byte holds the bits of a signed value: -1 is stored as 255, so a reader has to convert back
// to a signed byte before calculating.
std::vector<std::uint8_t> quantize_vector(std::span<const float> vector) {
  std::vector<std::uint8_t> out;
  out.reserve(vector.size());
  for (float v : vector) out.push_back(static_cast<std::uint8_t>(quantize_component(v)));
  return out;
}

embed::EmbeddingProfile chosen_embedding_profile(Indexer& ix) { return ix.profile_in_use(); }

// Forgets the failed download and the embedder's hold, then sets the flag before the wake-up, so
// that the cycle it starts does not turn back at the flag.
void reset_embedding_profile(Indexer& ix) {
  ix.downloads->clear_failure();
  ix.embedder_hold.clear();
  ix.set_embeddings_wanted(true);
  ix.wake_up();
}

// Tells damaged files from a model that will not load. Files that differ from their digest are
// deleted to be fetched again; if there are none, or none could be deleted, the embedder is put on
// hold.
EmbedderCheck note_embedder_failure(Indexer& ix, embed::EmbeddingProfile profile,
                                    std::string_view message) {
  auto log = runtime::logger_for("marl_core::indexer");
  // Held to the end, so two failures reported at once cannot both compare and delete the same
  // files.
  std::lock_guard checking(ix.embedder_hold.checks());
  const auto dir = embed::model_dir_for_profile(profile, ix.models_dir);
  const auto rows = embedder_rows(ix, profile);
  std::string files = embed::model_files_stamp(dir, rows);
  // While a hold for these same files stands, the digest comparison is skipped, because it was
  // made when the hold began.
  if (!ix.embedder_hold.held(profile, files)) {
    const std::vector<std::string> unlike = embed::files_unlike_their_digest(dir, rows);
    bool removed = false;
    for (const std::string& name : unlike) {
      std::error_code ec;
      std::filesystem::remove(dir / name, ec);
      log->warn("the model file {} is not as it was downloaded ({}); downloading it again",
                paths::path_display_text(dir / name), message);
      removed = removed || !ec;
    }
    if (removed) {
      // The hold belonged to the old files; the fetched ones should be tried without waiting. The
      // next embedding pass finds the files missing and starts the download.
      ix.embedder_hold.clear();
      ix.set_embeddings_wanted(true);
      ix.wake_up();
      return EmbedderCheck::Refetch;
    }
  }
  const auto held = ix.embedder_hold.fail(profile, ix.clock->now(), std::move(files));
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(held.wait).count();
  // Only the failure that starts a hold is logged as a warning and announced; repeats go to the
  // debug log.
  if (held.started) {
    log->warn("the model {} cannot be loaded: {}; search by meaning waits {} s",
              embed::model_id(profile), message, secs);
    ix.events.send(event::ModelLoadFailed{std::string(message)});
  } else {
    log->debug("the model {} cannot be loaded: {}; search by meaning waits {} s",
               embed::model_id(profile), message, secs);
  }
  return EmbedderCheck::Held;
}

bool embedder_held(Indexer& ix, embed::EmbeddingProfile profile) {
  return ix.embedder_hold.held(profile, embedder_files_stamp(ix, profile));
}

bool embedding_pass(Indexer& ix, PassServices& services) {
  if (!ix.settings->read([](const appdata::AppSettings& s) { return s.semantic_enabled; }))
    return false;
  if (!ix.embeddings_wanted()) return false;

  auto log = runtime::logger_for("marl_core::indexer");
  std::int64_t voted = 0;
  std::pair<std::int64_t, std::int64_t> flags{0, 0};
  std::optional<std::string> stored_model;
  // The vote comes first, so the counts read after it include the files just voted on. If it
  // fails, `voted` stays 0 and the choice rests on the earlier flags.
  ix.db_writer->with([&](db::Connection& conn) {
    if (auto n = db::detect_file_languages(conn, kLanguageBatchFiles)) {
      voted = *n;
    } else {
      log->warn("the language vote failed: {}", n.error().message);
    }
    if (auto f = db::count_language_flags(conn)) flags = *f;
    if (auto m = db::stored_embedding_model(conn)) stored_model = std::move(*m);
  });
  // A full batch suggests more files are waiting. If it happened to be the last one, the next pass
  // votes on none and this becomes false.
  const bool language_batch_full = voted == kLanguageBatchFiles;
  const auto stored_profile =
      stored_model ? embed::parse_model_id(*stored_model) : embed::EmbeddingProfile::None;
  const auto chosen = choose_embedding_profile(flags.first, flags.second, stored_profile);

  if (!embed::embedding_model_files(chosen, ix.models_dir)) {
    if (services.start_model_download) services.start_model_download(chosen);
    // embeddings_wanted is still set at this point, so later cycles come back and check for the
    // files again.
    return false;
  }
  // A missing reranker is fetched as well, but embedding does not need it and goes on.
  if (!embed::reranker_model_files(chosen, ix.models_dir)) {
    if (services.start_model_download) services.start_model_download(chosen);
  }

  // Vectors of different models cannot be compared, so the old ones must go before new ones are
  // stored. This comes after the check of the model files: the old vectors stay in the index while
  // the new model is still downloading.
  if (stored_model && *stored_model != embed::model_id(chosen)) {
    auto cleared =
        ix.db_writer->with([](db::Connection& conn) { return db::clear_all_embeddings(conn); });
    if (!cleared) {
      if (pause_on_storage_failure(ix, cleared.error())) return true;
      log->warn("clearing embeddings failed: {}", cleared.error().message);
      return false;
    }
    ix.set_embedding_cursor(0);
  }

  if (ix.set_profile_in_use(chosen)) ix.events.send(event::ModelReady{});
  // An embedder that could not be loaded is not asked again until its wait
  // ran out or its files changed.
  if (ix.embedder_hold.holding_off(chosen, ix.clock->now(), embedder_files_stamp(ix, chosen)))
    return false;

  // Taken before the step, which moves the cursor as soon as it lists its batch.
  const std::uint64_t remembered = ix.embedding_cursor();
  // Cleared before the step and not after it, so a request made by another thread meanwhile, as in
  // reset_embedding_profile, is not wiped out.
  ix.set_embeddings_wanted(language_batch_full);
  return embedding_step(ix, services, chosen, remembered, language_batch_full);
}

}  // namespace marl_core::indexer
