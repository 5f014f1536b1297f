#include "indexer/main_task.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <shared_mutex>
#include <unordered_set>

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
  std::shared_lock lock(ix.settings->mutex);
  return {normalize_root_list(ix.settings->value.roots), root_path_keys(ix.settings->value.exclude_roots)};
}

bool has_rows_under(Indexer& ix, const paths::PathRecord& folder) {
  std::lock_guard lock(ix.db_writer->mutex);
  auto rows = db::list_files_under_folder(ix.db_writer->conn, folder);
  return rows && !rows->empty();
}

bool is_real_directory(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void run_schema_upgrade(Indexer& ix) {
  std::optional<std::int64_t> version;
  {
    std::lock_guard lock(ix.db_writer->mutex);
    auto v = db::read_user_version(ix.db_writer->conn);
    if (v) version = *v;
  }
  if (!version || *version >= db::kSchemaVersion) return;
  ix.events.send(event::IndexUpgrade{true});
  const Instant start = ix.clock->now();
  db::DbStatus result;
  {
    std::lock_guard lock(ix.db_writer->mutex);  // held for the whole upgrade
    result = db::migrate_index_schema(ix.db_writer->conn);
  }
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
  if (ix.cancel_requested.load()) return;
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
      folder_entries.push_back(SettledPath{paths::make_path_key(path), s.gone});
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
      std::optional<db::FileRowFacts> row;
      {
        std::lock_guard lock(ix.db_writer->mutex);
        auto r = db::find_indexed_file(ix.db_writer->conn, rec);
        if (r) row = *r;
      }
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
      KnownRows rows;
      {
        std::lock_guard lock(ix.db_writer->mutex);
        auto r = db::list_files_under_folder(ix.db_writer->conn, entry.record);
        if (!r) continue;
        rows = std::move(*r);
      }
      if (entry.gone) {
        for (const auto& [rec, facts] : rows) vanished_candidates.push_back(rec);
      } else {
        items.push_back(ChangedDir{entry.record, std::move(rows)});
      }
    }
    if (!items.empty()) {
      auto walked = walk_changed_dirs_blocking(items, lists.excluded, ix.events, ix.cancel_requested, ix.clock);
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
  {
    std::lock_guard lock(ix.db_writer->mutex);
    for (const auto& rec : vanished_candidates) {
      auto r = db::find_indexed_file(ix.db_writer->conn, rec);
      if (r && *r) {
        vanished_rows.push_back(VanishedRow{rec, **r});
        removal.push_back(rec);
      }
    }
  }

  dedupe_found(to_extract);
  MoveOutcome moves = apply_file_move(std::move(to_extract), ix, vanished_rows, removal, unavailable);
  delete_rows_in_chunks(ix, removal);
  const bool batch_changed = index_file_batch(std::move(moves.to_extract), ix);
  if ((moves.moved || !removal.empty()) && !batch_changed) ix.events.send(event::IndexChanged{});
}

void indexer_main_task(std::shared_ptr<Indexer> ix_ptr, MainTaskOptions options) {
  Indexer& ix = *ix_ptr;
  ix.cancel_requested.store(false);
  ix.stop_requested.store(false);
  {
    // The models folder clean-up runs beside the loop; its outcome does not matter.
    std::thread([dir = ix.models_dir]() { embed::prune_model_dirs(dir); }).detach();
  }
  auto probe = options.probe ? options.probe : std::make_shared<MainTaskProbe>();

  auto watch_events = std::make_shared<WatchEventChannel>();
  auto watch_starts = std::make_shared<runtime::Channel<WatchStartResult>>();
  std::unique_ptr<FsWatcher> watcher;
  std::vector<fs::path> previous_roots;
  bool have_previous = false;
  std::uint64_t roots_generation = 0;
  std::vector<std::optional<fs::path>> canonical_roots;
  std::vector<fs::path> unwatched_roots;
  PendingMap pending;
  Instant last_full_scan = ix.clock->now();
  bool scan_pending = true;
  std::uint32_t idle_passes = 0;
  bool recycled_this_idle = false;
  bool upgrade_done = false;

  while (true) {
    if (ix.stop_requested.load()) break;

    const RootLists lists = read_roots(ix);

    if (!have_previous || !same_path_list(lists.roots, previous_roots)) {
      watcher.reset();
      previous_roots = lists.roots;
      have_previous = true;
      ++roots_generation;
      canonical_roots.clear();
      for (const auto& r : lists.roots) canonical_roots.push_back(canonical_or_none(r));
      unwatched_roots = lists.roots;
      scan_pending = true;
      idle_passes = 0;
      recycled_this_idle = false;
      if (!lists.roots.empty()) {
        std::thread([roots = lists.roots, watch_events, watch_starts, gen = roots_generation,
                     wopts = options.watcher]() {
          WatchStartResult r = start_fs_watcher(roots, watch_events, wopts);
          r.generation = gen;
          watch_starts->send(std::move(r));  // dropped (with its watcher) when the task is gone
        }).detach();
      } else {
        unwatched_roots.clear();
      }
    }

    for (auto& result : watch_starts->drain()) {
      if (result.generation != roots_generation) continue;
      if (!result.watcher) log()->warn("filesystem watcher unavailable; rescanning periodically");
      watcher = std::move(result.watcher);
      unwatched_roots = std::move(result.unwatched);
    }

    for (auto& ev : watch_events->drain()) {
      if (ev.rescan) {
        scan_pending = true;
        continue;
      }
      fs::path path = ev.path;
      if (!path_is_under_roots(path, lists.roots, lists.excluded)) {
        auto mapped = map_to_configured_root(path, lists.roots, canonical_roots);
        if (!mapped || !path_is_under_roots(*mapped, lists.roots, lists.excluded)) continue;
        path = std::move(*mapped);
      }
      const bool gone = path_is_gone_or_removed(path, ev.removed);
      bool is_directory = false;
      bool has_index_rows = false;
      if (!path_event_is_pdf(path)) {
        if (gone) {
          has_index_rows = has_rows_under(ix, paths::make_path_key(path));
        } else {
          is_directory = is_real_directory(path);
        }
      }
      if (!path_event_is_relevant(path, gone, lists.roots, lists.excluded, is_directory, has_index_rows)) continue;
      paths::PathRecord rec = paths::make_path_key(path);
      std::string key = rec.key;
      pending[key] = PendingEntry{std::move(rec), gone, ix.clock->now()};
    }

    if (!upgrade_done) {
      upgrade_done = true;
      run_schema_upgrade(ix);
    }

    bool did_work = false;
    // While the index cannot be written nothing that writes runs: scans,
    // settled paths and passes wait, with whatever they owe, for the pause's
    // wait to run out (see storage_pause.h).
    const bool storage_waiting = ix.storage.waiting(ix.clock->now());
    bool full_scan =
        !storage_waiting && (ix.rescan_requested.exchange(false) || scan_pending ||
                             (!unwatched_roots.empty() &&
                              ix.clock->now() - last_full_scan >= kUnwatchedRescanInterval));
    std::vector<SettledPath> settled;
    if (storage_waiting) {
      // nothing to do until the wait is over
    } else if (full_scan) {
      scan_pending = false;
      pending.clear();
      idle_passes = 0;
      recycled_this_idle = false;
      last_full_scan = ix.clock->now();
      auto r = plan_and_scan(ix);
      if (!r) log()->warn("rescan failed: {}", r.error());
      ix.events.send(event::ScanFinished{});
      did_work = true;
      probe->update([](MainTaskProbe::Snapshot& s) { ++s.full_scans; });
    } else if (settled = take_settled_paths(pending, ix.clock->now()); !settled.empty()) {
      idle_passes = 0;
      recycled_this_idle = false;
      run_incremental_update(std::move(settled), ix);
      did_work = true;
      probe->update([](MainTaskProbe::Snapshot& s) { ++s.incremental_updates; });
    } else {
      bool worked = read_document_info_pass(ix);
      if (!worked) worked = ix.passes.enrichment_round(ix);
      if (worked) {
        idle_passes = 0;
        recycled_this_idle = false;
        did_work = true;
      }
    }

    bool recycled = false;
    if (!did_work) {
      if (idle_passes < UINT32_MAX) ++idle_passes;
      if (idle_passes >= kIdlePassesBeforeRecycle && !recycled_this_idle) {
        if (ix.workers) worker::recycle_background_worker(*ix.workers);
        recycled_this_idle = true;
        recycled = true;
      }
    }

    probe->update([&](MainTaskProbe::Snapshot& s) {
      ++s.passes;
      if (recycled) ++s.recycles;
      s.pending_keys.clear();
      for (const auto& [key, entry] : pending) s.pending_keys.push_back(key);
      std::sort(s.pending_keys.begin(), s.pending_keys.end());
      s.unwatched_roots = unwatched_roots;
      s.watcher_running = watcher != nullptr;
    });

    if (!did_work) {
      const Duration wait = time_until_next_settle(pending, ix.clock->now(), kLoopTick);
      ix.wake.wait_for(wait);
    }
  }
  watch_events->close();
  watch_starts->close();
}

std::jthread spawn_indexer_main_task(std::shared_ptr<Indexer> indexer, MainTaskOptions options) {
  return std::jthread([indexer = std::move(indexer), options = std::move(options)]() mutable {
    indexer_main_task(std::move(indexer), std::move(options));
  });
}

}  // namespace marl_core::indexer
