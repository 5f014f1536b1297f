#include "indexer/main_task.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <unordered_set>

#include <fmt/format.h>

#include "db/failed_files.h"
#include "db/migrate.h"
#include "db/schema.h"
#include "embed/catalogue.h"
#include "indexer/extraction.h"
#include "indexer/full_scan.h"
#include "indexer/roots.h"
#include "runtime/logging.h"

namespace marl_core::indexer {
namespace fs = std::filesystem;

namespace {

std::shared_ptr<spdlog::logger> log() { return runtime::logger_for("marl_core::indexer"); }

struct RootLists {
  std::vector<fs::path> roots;
  std::vector<paths::PathRecord> excluded;
};

RootLists read_roots(Indexer& ix) {
  auto [roots, excludes] = ix.settings->read(
      [](const appdata::AppSettings& s) { return std::pair(s.roots, s.exclude_roots); });
  // Worked out outside the settings lock: the lists look at the folders.
  RootLists lists;
  lists.roots = normalize_root_list(roots);
  lists.excluded = root_path_keys(excludes, lists.roots);
  return lists;
}

// The rows at or below a folder; nothing (logged) when they cannot be read.
std::optional<KnownRows> rows_under(Indexer& ix, const paths::PathRecord& folder) {
  auto rows = ix.db_writer->with(
      [&](db::Connection& conn) { return db::list_files_under_folder(conn, folder); });
  if (!rows) {
    log()->warn("reading the index rows under {} failed: {}", paths::path_display_text(folder.path),
                rows.error().message);
    return std::nullopt;
  }
  return std::move(*rows);
}

bool has_rows_under(Indexer& ix, const paths::PathRecord& folder) {
  const auto rows = rows_under(ix, folder);
  return rows && !rows->empty();
}

// The row of a path; logged and nothing when it cannot be read.
std::optional<db::FileRowFacts> indexed_row(db::Connection& conn, const paths::PathRecord& record) {
  auto row = db::find_indexed_file(conn, record);
  if (!row) {
    log()->warn("reading the index row of {} failed: {}", paths::path_display_text(record.path),
                row.error().message);
    return std::nullopt;
  }
  return *row;
}

void run_schema_upgrade(Indexer& ix) {
  auto version =
      ix.db_writer->with([](db::Connection& conn) { return db::read_user_version(conn); });
  if (!version) {
    log()->warn("reading the index version failed: {}", version.error().message);
    return;
  }
  if (*version >= db::kSchemaVersion) return;
  ix.events.send(event::IndexUpgrade{true});
  const Instant start = ix.clock->now();
  // The lock is held for the whole upgrade.
  const db::DbStatus result =
      ix.db_writer->with([](db::Connection& conn) { return db::migrate_index_schema(conn); });
  ix.events.send(event::IndexUpgrade{false});
  if (result) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(ix.clock->now() - start).count();
    log()->info("index upgraded in {} ms", ms);
    ix.events.send(event::IndexChanged{});
  } else {
    log()->warn("index upgrade failed; keeping the current index: {}", result.error().message);
  }
}

std::optional<fs::path> canonical_or_none(const fs::path& root) {
  std::error_code ec;
  fs::path canon = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  return canon;
}

}  // namespace

void MainTaskProbe::update(const std::function<void(Snapshot&)>& change) {
  {
    std::lock_guard lock(mutex_);
    change(state_);
  }
  cv_.notify_all();
}

MainTaskProbe::Snapshot MainTaskProbe::snapshot() const {
  std::lock_guard lock(mutex_);
  return state_;
}

bool MainTaskProbe::wait_until(const std::function<bool(const Snapshot&)>& pred,
                               std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [&] { return pred(state_); });
}

void run_incremental_update(std::vector<SettledPath> settled, Indexer& ix) {
  if (ix.cancel_requested()) return;
  const RootLists lists = read_roots(ix);

  std::vector<paths::PathRecord> unavailable;
  for (const auto& root : lists.roots) {
    if (!dir_has_entries(root)) unavailable.push_back(paths::make_path_key(root));
  }

  std::vector<FoundFile> to_extract;
  std::vector<paths::PathRecord> vanished_candidates;
  std::vector<SettledPath> folder_entries;

  for (auto& s : settled) {
    if (!path_is_under_roots(s.record.path, lists.roots, lists.excluded)) continue;
    fs::path path = s.record.path;
    const fs::path target = placeholder_target_path(path);
    if (target != path) {
      if (!path_is_missing(target)) {
        path = target;
      } else if (!path_is_missing(path)) {
        continue;  // only the placeholder exists: a cloud-only PDF, left alone
      } else {
        vanished_candidates.push_back(paths::make_path_key(target));
        continue;
      }
    }
    if (!is_pdf_path(path)) {
      // A folder that is gone still takes its rows along.
      if (s.gone) {
        folder_entries.push_back(SettledPath{paths::make_path_key(path), true});
        continue;
      }
      // The folder itself meets the skip rules as the walk's entries do
      // (path_is_under_roots judged only the folders above it): a new
      // node_modules or .git is not indexed only for the next scan to
      // delete it again. The roots it is or holds are walked all the same,
      // as a full scan walks them: the walk of the folder does not reach a
      // root behind a skipped folder (R/node_modules/manuals beside R).
      const bool skipped =
          is_real_directory(path) &&
          dir_is_skipped(path, is_drive_root(trim_trailing_separators(path).parent_path()));
      paths::PathRecord folder = paths::make_path_key(path);
      for (const fs::path& root : roots_at_or_under(path, lists.roots)) {
        paths::PathRecord rec = paths::make_path_key(root);
        if (!skipped && paths::path_key_has_prefix(folder, rec)) continue;  // the folder itself
        folder_entries.push_back(SettledPath{std::move(rec), false});
      }
      if (!skipped) folder_entries.push_back(SettledPath{std::move(folder), false});
      continue;
    }
    auto cls = classify_event_path(path);
    if (!cls) {
      const int err = cls.error().value();
      if (err == ENOENT || err == ENOTDIR)
        vanished_candidates.push_back(paths::make_path_key(path));
      continue;
    }
    if (cls->kind == EntryClass::LocalPdf) {
      paths::PathRecord rec = paths::make_path_key(path);
      const std::optional<db::FileRowFacts> row =
          ix.db_writer->with([&](db::Connection& conn) { return indexed_row(conn, rec); });
      if (!row || !file_is_unchanged(*row, cls->mtime_secs, cls->size_bytes)) {
        const std::uint32_t priority = folder_priority_key(path);
        to_extract.push_back(FoundFile{std::move(rec), cls->mtime_secs, cls->size_bytes, priority});
      }
    } else if (cls->kind == EntryClass::Descend) {
      folder_entries.push_back(SettledPath{paths::make_path_key(path), false});
    }
  }

  if (!folder_entries.empty()) {
    std::vector<ChangedDir> items;
    for (auto& entry : folder_entries) {
      auto found = rows_under(ix, entry.record);
      if (!found) continue;
      KnownRows rows = std::move(*found);
      if (entry.gone) {
        for (const auto& [rec, facts] : rows) vanished_candidates.push_back(rec);
      } else {
        items.push_back(ChangedDir{entry.record, std::move(rows)});
      }
    }
    if (!items.empty()) {
      auto walked =
          walk_changed_dirs_blocking(items, lists.excluded, ix.events, ix.cancel_flag(), ix.clock);
      if (!walked) {
        log()->warn("incremental walk failed: {}", walked.error());
      } else {
        for (auto& f : walked->found) to_extract.push_back(std::move(f));
        for (auto& v : walked->vanished) vanished_candidates.push_back(std::move(v));
      }
    }
  }

  std::sort(vanished_candidates.begin(), vanished_candidates.end(),
            [](const paths::PathRecord& a, const paths::PathRecord& b) { return a.key < b.key; });
  vanished_candidates.erase(std::unique(vanished_candidates.begin(), vanished_candidates.end()),
                            vanished_candidates.end());
  std::erase_if(vanished_candidates, [&](const paths::PathRecord& rec) {
    if (!path_is_gone(rec, {})) return true;
    return std::any_of(unavailable.begin(), unavailable.end(), [&](const paths::PathRecord& root) {
      return paths::path_key_has_prefix(rec, root);
    });
  });

  std::vector<VanishedRow> vanished_rows;
  std::vector<paths::PathRecord> removal;
  ix.db_writer->with([&](db::Connection& conn) {
    for (const auto& rec : vanished_candidates) {
      if (auto row = indexed_row(conn, rec)) {
        vanished_rows.push_back(VanishedRow{rec, *row});
        removal.push_back(rec);
      }
    }
  });

  dedupe_found(to_extract);
  MoveOutcome moves = apply_file_move(std::move(to_extract), ix, vanished_rows, removal, unavailable);
  delete_rows_in_chunks(ix, removal);
  const bool batch_changed = index_file_batch(std::move(moves.to_extract), ix);
  if ((moves.moved || !removal.empty()) && !batch_changed) ix.events.send(event::IndexChanged{});
}

namespace {

// What the background passes last found nothing to do over. Until one of
// these changes they would find nothing again, so they are not run: every
// write to the index, the controller's too, goes through the one read-write
// connection, whose count of changed rows SQLite keeps without reading the
// file; settings, downloads and rescans wake the indexer; the engines' files
// are looked at on disk; and a pass that holds off an engine or a write
// tries again when its wait runs out. An index at rest is therefore not
// read at all, whatever its size, instead of being asked four times a
// second what the passes would do.
struct RestMark {
  const void* connection = nullptr;
  std::int64_t changes = 0;
  std::uint64_t wakes = 0;
  bool embeddings_wanted = false;
  std::string files;
  // The downloaded models' folder, where the embedding pass looks for its
  // models: files copied in by hand after a failed download are seen.
  std::string models;

  bool operator==(const RestMark&) const = default;
};

// Name, size and modification time of every file in the models folder and
// its profile folders (a download's ".tmp" files left out: a finished one is
// renamed, which is seen).
std::string models_folder_stamp(const fs::path& dir) {
  constexpr int kMaxEntries = 4096;
  std::vector<std::string> lines;
  std::error_code ec;
  int seen = 0;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end && seen < kMaxEntries;
       it.increment(ec), ++seen) {
    if (it.depth() > 2) it.disable_recursion_pending();
    const std::string name = it->path().filename().native();
    if (name.starts_with(".tmp")) continue;
    std::error_code e;
    const auto st = it->symlink_status(e);
    if (e || !fs::is_regular_file(st)) continue;
    const auto size = it->file_size(e);
    const auto time = it->last_write_time(e);
    if (e) continue;
    lines.push_back(fmt::format("{}:{}:{}", it->path().lexically_relative(dir).native(), size,
                                time.time_since_epoch().count()));
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const auto& line : lines) out += line + '\n';
  return out;
}

// The loop's state from one pass to the next, and its steps. Lives on the
// task's thread. It owns every thread it starts (the clean-up of the models
// folder, the start of the watcher, the watcher itself) and joins them when
// it ends, so that a stop leaves none running.
class MainTask {
 public:
  MainTask(std::shared_ptr<Indexer> indexer, MainTaskOptions options);
  ~MainTask();
  MainTask(const MainTask&) = delete;
  MainTask& operator=(const MainTask&) = delete;

  // Passes until a stop is requested.
  void run();

 private:
  // The root lists of the current settings. They are worked out again only
  // when the settings' folder lists changed: a settings file may name
  // thousands of folders, and the loop passes every 250 ms. Whether they
  // changed.
  bool refresh_roots();
  // A new list of included folders: the watcher starts again for it and a
  // full scan is owed.
  void follow_roots(const RootLists& lists);
  // Starts the watches of `roots` on a helper thread (adding watches to a
  // large tree takes a while); a start still running for earlier roots is
  // stopped first.
  void start_watching(std::vector<fs::path> roots);
  void stop_watch_start();
  // Takes the watcher started for the current roots, if it is ready.
  void take_watcher_start();
  // Turns the watcher's reports into pending paths (or an owed full scan).
  void take_watch_events(const RootLists& lists);
  void upgrade_schema_once();

  // One step of work, the first that is owed: a full scan, the settled
  // watcher paths, or the background passes. Whether it did work.
  bool work_step();
  bool full_scan_due();
  void full_scan();
  // The document facts pass and one cycle of the other passes, unless they
  // found nothing to do and nothing they depend on changed since (see
  // RestMark). Whether they did work.
  bool background_step();
  RestMark rest_mark_now();
  // Counts idle passes and recycles the background worker once per idle
  // stretch; whether it recycled.
  bool note_idle(bool did_work);
  void report(bool recycled);
  // Until the next pending path settles, a wake-up or one tick; one tick
  // while indexing waits for storage.
  void wait_for_work();

  std::shared_ptr<Indexer> owner_;
  Indexer& ix_;
  MainTaskOptions options_;
  std::shared_ptr<MainTaskProbe> probe_;

  std::shared_ptr<WatchEventChannel> watch_events_ = std::make_shared<WatchEventChannel>();
  std::shared_ptr<runtime::Channel<WatchStartResult>> watch_starts_ =
      std::make_shared<runtime::Channel<WatchStartResult>>();
  std::jthread watch_start_thread_;
  std::unique_ptr<FsWatcher> watcher_;
  std::jthread prune_thread_;

  // The settings' folder lists the root lists were worked out from.
  std::vector<fs::path> settings_roots_;
  std::vector<fs::path> settings_excludes_;
  bool have_lists_ = false;
  RootLists lists_;
  std::vector<fs::path> previous_roots_;
  bool have_previous_ = false;
  std::uint64_t roots_generation_ = 0;
  std::vector<std::optional<fs::path>> canonical_roots_;
  std::vector<fs::path> unwatched_roots_;
  // Set by the start of the current roots' watches once they are all in
  // place; none when no start is awaited. A full scan that began before
  // then may read a folder before its watch is there, and a file saved in
  // between reaches neither the scan nor the watcher: one more scan is owed
  // once the watches are set.
  std::shared_ptr<std::atomic<bool>> watches_placed_;
  bool scanned_before_watches_ = false;
  PendingMap pending_;
  Instant last_full_scan_;
  bool scan_pending_ = true;
  std::uint32_t idle_passes_ = 0;
  bool recycled_this_idle_ = false;
  bool upgrade_done_ = false;
  // Set while the background passes are at rest: what they found nothing
  // to do over, and when the first hold among them runs out.
  std::optional<RestMark> rest_;
  std::optional<Instant> rest_hold_ends_;
};

MainTask::MainTask(std::shared_ptr<Indexer> indexer, MainTaskOptions options)
    : owner_(std::move(indexer)),
      ix_(*owner_),
      options_(std::move(options)),
      probe_(options_.probe ? options_.probe : std::make_shared<MainTaskProbe>()),
      last_full_scan_(ix_.clock->now()) {
  // The models folder clean-up runs beside the loop; its outcome does not matter.
  prune_thread_ = std::jthread([dir = ix_.models_dir] { embed::prune_model_dirs(dir); });
}

MainTask::~MainTask() {
  stop_watch_start();
  watcher_.reset();
  watch_events_->close();
  watch_starts_->close();
  // Watchers started but never taken end here, with their threads.
  watch_starts_->drain();
  if (prune_thread_.joinable()) prune_thread_.join();
}

void MainTask::run() {
  ix_.passes.begin(ix_);
  while (!ix_.stop_requested()) {
    if (refresh_roots()) follow_roots(lists_);
    take_watcher_start();
    take_watch_events(lists_);
    upgrade_schema_once();
    const bool did_work = work_step();
    report(note_idle(did_work));
    if (!did_work) wait_for_work();
  }
}

bool MainTask::refresh_roots() {
  const auto same = [](const std::vector<fs::path>& a, const std::vector<fs::path>& b) {
    return std::ranges::equal(a, b, [](const fs::path& x, const fs::path& y) {
      return x.native() == y.native();
    });
  };
  const bool changed = ix_.settings->read([&](const appdata::AppSettings& s) {
    if (have_lists_ && same(s.roots, settings_roots_) && same(s.exclude_roots, settings_excludes_))
      return false;
    settings_roots_ = s.roots;
    settings_excludes_ = s.exclude_roots;
    return true;
  });
  if (!changed) return false;
  have_lists_ = true;
  lists_.roots = normalize_root_list(settings_roots_);
  lists_.excluded = root_path_keys(settings_excludes_, lists_.roots);
  probe_->update([](MainTaskProbe::Snapshot& s) { ++s.root_list_builds; });
  return true;
}

void MainTask::follow_roots(const RootLists& lists) {
  if (have_previous_ && same_path_list(lists.roots, previous_roots_)) return;
  watcher_.reset();
  previous_roots_ = lists.roots;
  have_previous_ = true;
  ++roots_generation_;
  canonical_roots_.clear();
  for (const auto& r : lists.roots) canonical_roots_.push_back(canonical_or_none(r));
  unwatched_roots_ = lists.roots;
  scan_pending_ = true;
  idle_passes_ = 0;
  recycled_this_idle_ = false;
  if (lists.roots.empty()) {
    stop_watch_start();
    watches_placed_.reset();
    unwatched_roots_.clear();
  } else {
    start_watching(lists.roots);
  }
}

void MainTask::start_watching(std::vector<fs::path> roots) {
  stop_watch_start();
  watches_placed_ = std::make_shared<std::atomic<bool>>(false);
  scanned_before_watches_ = false;
  watch_start_thread_ =
      std::jthread([roots = std::move(roots), events = watch_events_, starts = watch_starts_,
                    generation = roots_generation_, placed = watches_placed_,
                    watcher_options = options_.watcher](std::stop_token stop) {
        WatchStartResult r = start_fs_watcher(roots, events, watcher_options, stop);
        placed->store(true, std::memory_order_release);
        r.generation = generation;
        starts->send(std::move(r));
      });
}

void MainTask::stop_watch_start() {
  if (!watch_start_thread_.joinable()) return;
  watch_start_thread_.request_stop();
  watch_start_thread_.join();
}

void MainTask::take_watcher_start() {
  for (auto& result : watch_starts_->drain()) {
    if (result.generation != roots_generation_) continue;
    if (!result.watcher) log()->warn("filesystem watcher unavailable; rescanning periodically");
    // Cheap when nothing changed: the scan skips files of unchanged size
    // and modification time.
    const bool watches_something =
        result.watcher && result.unwatched.size() < previous_roots_.size();
    if (scanned_before_watches_ && watches_something) scan_pending_ = true;
    watches_placed_.reset();
    scanned_before_watches_ = false;
    watcher_ = std::move(result.watcher);
    unwatched_roots_ = std::move(result.unwatched);
  }
}

void MainTask::take_watch_events(const RootLists& lists) {
  for (auto& ev : watch_events_->drain()) {
    if (ev.rescan) {
      scan_pending_ = true;
      continue;
    }
    fs::path path = ev.path;
    if (!path_is_under_roots(path, lists.roots, lists.excluded)) {
      auto mapped = map_to_configured_root(path, lists.roots, canonical_roots_);
      if (!mapped || !path_is_under_roots(*mapped, lists.roots, lists.excluded)) continue;
      path = std::move(*mapped);
    }
    const bool gone = path_is_gone_or_removed(path, ev.removed);
    bool is_directory = false;
    bool has_index_rows = false;
    if (!path_event_is_pdf(path)) {
      if (gone) {
        // A removed file that is no PDF has no rows: the index is asked
        // only about a removed folder (a browser's .part files come and go
        // in a watched Downloads folder while the library is at rest).
        if (ev.directory) has_index_rows = has_rows_under(ix_, paths::make_path_key(path));
      } else {
        is_directory = is_real_directory(path);
      }
    }
    if (!path_event_is_relevant(path, gone, lists.roots, lists.excluded, is_directory,
                                has_index_rows))
      continue;
    paths::PathRecord rec = paths::make_path_key(path);
    std::string key = rec.key;
    pending_[key] = PendingEntry{std::move(rec), gone, ix_.clock->now()};
  }
}

void MainTask::upgrade_schema_once() {
  if (upgrade_done_) return;
  upgrade_done_ = true;
  run_schema_upgrade(ix_);
}

bool MainTask::full_scan_due() {
  // The request is taken whatever else makes the scan due.
  const bool requested = ix_.take_rescan_request();
  return requested || scan_pending_ ||
         (!unwatched_roots_.empty() &&
          ix_.clock->now() - last_full_scan_ >= kUnwatchedRescanInterval);
}

void MainTask::full_scan() {
  scan_pending_ = false;
  if (watches_placed_ && !watches_placed_->load(std::memory_order_acquire))
    scanned_before_watches_ = true;
  pending_.clear();
  last_full_scan_ = ix_.clock->now();
  auto r = plan_and_scan(ix_);
  if (!r) log()->warn("rescan failed: {}", r.error());
  ix_.events.send(event::ScanFinished{});
  probe_->update([](MainTaskProbe::Snapshot& s) { ++s.full_scans; });
}

bool MainTask::work_step() {
  // While the index cannot be written nothing that writes runs: scans,
  // settled paths and passes wait, with whatever they owe, for the pause's
  // wait to run out (see storage_pause.h).
  if (ix_.storage_waits(ix_.clock->now())) return false;
  if (full_scan_due()) {
    full_scan();
    return true;
  }
  if (auto settled = take_settled_paths(pending_, ix_.clock->now()); !settled.empty()) {
    run_incremental_update(std::move(settled), ix_);
    probe_->update([](MainTaskProbe::Snapshot& s) { ++s.incremental_updates; });
    return true;
  }
  return background_step();
}

RestMark MainTask::rest_mark_now() {
  RestMark mark;
  ix_.db_writer->with([&](db::Connection& conn) {
    mark.connection = conn.raw();
    mark.changes = conn ? sqlite3_total_changes64(conn.raw()) : 0;
  });
  mark.wakes = ix_.wake_count();
  mark.embeddings_wanted = ix_.embeddings_wanted();
  mark.files = ix_.passes.conditions(ix_).files;
  mark.models = models_folder_stamp(ix_.models_dir);
  return mark;
}

bool MainTask::background_step() {
  // Taken before the passes run, so that a change made while they run
  // (a write of the controller's, a wake-up) is seen at the next tick.
  RestMark mark = rest_mark_now();
  if (rest_ && *rest_ == mark && !(rest_hold_ends_ && ix_.clock->now() >= *rest_hold_ends_))
    return false;
  rest_.reset();
  if (read_document_info_pass(ix_) || ix_.passes.enrichment_round(ix_)) return true;
  // A hold whose wait ran out already was tried in this round.
  const Instant now = ix_.clock->now();
  std::optional<Instant> ends;
  for (const auto& hold : {ix_.passes.conditions(ix_).hold_ends, ix_.facts_retry.wait_ends(),
                           ix_.embedder_hold.wait_ends()}) {
    if (hold && *hold > now && (!ends || *hold < *ends)) ends = hold;
  }
  rest_ = std::move(mark);
  rest_hold_ends_ = ends;
  probe_->update([](MainTaskProbe::Snapshot& s) { ++s.rests; });
  return false;
}

bool MainTask::note_idle(bool did_work) {
  if (did_work) {
    idle_passes_ = 0;
    recycled_this_idle_ = false;
    return false;
  }
  if (idle_passes_ < UINT32_MAX) ++idle_passes_;
  if (idle_passes_ < kIdlePassesBeforeRecycle || recycled_this_idle_) return false;
  if (ix_.workers) worker::recycle_background_worker(*ix_.workers);
  recycled_this_idle_ = true;
  return true;
}

void MainTask::report(bool recycled) {
  probe_->update([&](MainTaskProbe::Snapshot& s) {
    ++s.passes;
    if (recycled) ++s.recycles;
    s.pending_keys.clear();
    for (const auto& [key, entry] : pending_) s.pending_keys.push_back(key);
    std::sort(s.pending_keys.begin(), s.pending_keys.end());
    if (s.unwatched_roots != unwatched_roots_) s.unwatched_roots = unwatched_roots_;
    s.watcher_running = watcher_ != nullptr;
  });
}

void MainTask::wait_for_work() {
  const Instant now = ix_.clock->now();
  // Settled paths wait for the storage pause like everything else that
  // writes: they must not end the wait at once, or the loop spins until the
  // pause runs out.
  ix_.wait_for_wake(ix_.storage_waits(now) ? kLoopTick
                                           : time_until_next_settle(pending_, now, kLoopTick));
}

}  // namespace

void indexer_main_task(std::shared_ptr<Indexer> indexer, MainTaskOptions options) {
  MainTask(std::move(indexer), std::move(options)).run();
}

std::jthread spawn_indexer_main_task(std::shared_ptr<Indexer> indexer, MainTaskOptions options) {
  indexer->clear_stop();
  return std::jthread([indexer = std::move(indexer), options = std::move(options)]() mutable {
    indexer_main_task(std::move(indexer), std::move(options));
  });
}

}  // namespace marl_core::indexer
