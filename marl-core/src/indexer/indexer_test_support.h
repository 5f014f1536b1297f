#pragma once

// A whole indexer over a temporary folder: a real index file, the real
// `marlpdf --worker` processes, the event channel, shared settings and a
// clock moved by hand.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/index_db.h"
#include "indexer/indexer.h"
#include "testing/pdf_fixtures.h"
#include "testing/temp_dir.h"

namespace marl_core::indexer::testing {

namespace fs = std::filesystem;

inline const fs::path kWorkerExe = MARL_BINARY_DIR "/marlpdf";

// A one-page PDF whose text names `word`; `pages` pages in all.
inline fs::path write_doc(const fs::path& path, const std::string& word, int pages = 1) {
  fs::create_directories(path.parent_path());
  marl_testing::DocSpec desc;
  for (int i = 1; i <= pages; ++i) {
    desc.pages.push_back(marl_testing::text_page({word + " page " + std::to_string(i), "resistor divider notes"}));
  }
  return marl_testing::write_pdf(path, desc);
}

// Sets a file's modification time (whole seconds).
inline void set_mtime(const fs::path& path, std::int64_t secs) {
  fs::last_write_time(path, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(secs))));
}

template <typename T>
std::vector<T> events_of(const std::vector<IndexerEvent>& events) {
  std::vector<T> out;
  for (const auto& e : events) {
    if (auto* v = std::get_if<T>(&e)) out.push_back(*v);
  }
  return out;
}

class IndexerHarness {
 public:
  // `downloads`, when given, makes the indexer's download state for its
  // models folder.
  explicit IndexerHarness(
      bool with_workers = true,
      const std::function<std::shared_ptr<embed::DownloadState>(const fs::path&)>& downloads = {}) {
    ::setenv("MARLPDF_RESOURCE_DIR", MARL_BINARY_DIR, 1);
    // Downloads an indexer starts by itself go to a loopback address where
    // nothing listens, never to the public hub.
    ::setenv("MARLPDF_MODEL_HUB", "https://127.0.0.1:1", 0);
    root = tmp.path() / "docs";
    fs::create_directories(root);
    auto opened = db::open_index_db(tmp.path() / "data" / "index_v2.db");
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message);
    writer = std::make_shared<IndexDbWriter>(std::move(opened->connection));
    if (with_workers) {
      auto pool = worker::create_worker_pool(kWorkerExe);
      EXPECT_TRUE(pool) << "cannot start " << kWorkerExe;
      if (pool) workers = *pool;
    }
    channel = std::make_shared<EventChannel>();
    settings = std::make_shared<SharedSettings>();
    settings->update([&](appdata::AppSettings& s) { s.roots = {root}; });
    clock = std::make_shared<ManualClock>();
    IndexerOptions options;
    options.clock = clock;
    options.free_space = [free = free_bytes]() -> std::optional<std::uint64_t> {
      const std::int64_t v = free->load();
      if (v < 0) return std::nullopt;
      return static_cast<std::uint64_t>(v);
    };
    const fs::path models = tmp.path() / "data" / "models";
    if (downloads) options.downloads = downloads(models);
    ix = new_indexer(writer, workers, EventSender(channel), settings, models, options);
  }

  std::vector<IndexerEvent> drain() { return channel->drain(); }

  // Waits (up to a generous limit, for a failing test only) for an event of kind T.
  template <typename T>
  bool wait_for_event(std::vector<IndexerEvent>& seen, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      auto ev = channel->receive_for(std::chrono::milliseconds(100));
      if (!ev) continue;
      bool hit = std::holds_alternative<T>(*ev);
      seen.push_back(std::move(*ev));
      if (hit) return true;
    }
    return false;
  }

  std::int64_t int_value(const std::string& sql) {
    return writer->with([&](db::Connection& conn) -> std::int64_t {
      auto stmt = conn.prepare(sql);
      EXPECT_TRUE(stmt);
      auto row = stmt->step();
      EXPECT_TRUE(row && *row) << sql;
      auto v = stmt->int64(0);
      return v ? *v : -1;
    });
  }

  std::vector<std::string> strings(const std::string& sql) {
    return writer->with([&](db::Connection& conn) {
      std::vector<std::string> out;
      auto stmt = conn.prepare(sql);
      EXPECT_TRUE(stmt);
      while (true) {
        auto row = stmt->step();
        if (!row || !*row) break;
        auto t = stmt->text(0);
        out.push_back(t ? *t : std::string("<null>"));
      }
      return out;
    });
  }

  // Runs one or more statements on the writer.
  void exec(const std::string& sql) {
    writer->with([&](db::Connection& conn) {
      auto r = conn.execute_batch(sql);
      EXPECT_TRUE(r) << (r ? "" : r.error().message) << " for " << sql;
    });
  }

  void set_roots(std::vector<fs::path> roots, std::vector<fs::path> excludes = {}) {
    settings->update([&](appdata::AppSettings& s) {
      s.roots = std::move(roots);
      s.exclude_roots = std::move(excludes);
    });
  }

  marl_testing::TempDir tmp;
  // What the indexer's free space probe reads (any thread may set it); -1:
  // the file system does not say.
  std::shared_ptr<std::atomic<std::int64_t>> free_bytes =
      std::make_shared<std::atomic<std::int64_t>>(-1);
  fs::path root;
  std::shared_ptr<IndexDbWriter> writer;
  std::shared_ptr<worker::WorkerPool> workers;
  std::shared_ptr<EventChannel> channel;
  std::shared_ptr<SharedSettings> settings;
  std::shared_ptr<ManualClock> clock;
  std::shared_ptr<Indexer> ix;
};

}  // namespace marl_core::indexer::testing
