#pragma once

// Helpers of the background pass tests: an indexer over a real index file,
// pass services whose worker replies are scripted, and a capture of the
// indexer's log lines.

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "db/extracted_file.h"
#include "db/index_db.h"
#include "indexer/indexer_test_support.h"
#include "indexer/pass_cycles.h"
#include "runtime/logging.h"
#include "testing/index_writes.h"
#include "testing/log_capture.h"
#include "testing/ocr_resources.h"
#include "testing/scoped_env.h"

namespace marl_core::indexer::testing {

// Every WARN line of `marl_core::indexer` while it lives.
class LogCapture {
 public:
  LogCapture() : sink_(make_sink()), attached_("marl_core::indexer", sink_) {}
  std::vector<std::string> lines() const { return sink_->last_formatted(); }
  std::size_t count_containing(const std::string& part) const {
    std::size_t n = 0;
    for (const auto& l : lines()) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
  }

 private:
  static std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> make_sink() {
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256);
    sink->set_pattern("%v");
    return sink;
  }

  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  marl_testing::AttachedSink attached_;
};

using Reply = worker::WorkerResult<worker::WorkerResponse>;

// Services whose background worker answers from a script (or a function) and
// records what it was asked.
struct ScriptedServices {
  std::deque<Reply> replies;
  std::function<Reply(const worker::WorkerRequest&)> answer;  // used when the script is empty
  std::vector<worker::WorkerRequest> requests;
  int recycles = 0;
  std::vector<embed::EmbeddingProfile> downloads;
  bool ocr_models = true;
  bool layout_model = true;

  PassServices make() {
    PassServices s;
    s.send_background = [this](const worker::WorkerRequest& req) -> Reply {
      requests.push_back(req);
      if (!replies.empty()) {
        auto r = std::move(replies.front());
        replies.pop_front();
        return r;
      }
      if (answer) return answer(req);
      return std::unexpected(worker::WorkerCallError{"no scripted reply"});
    };
    s.recycle_background = [this] { ++recycles; };
    s.missing_ocr_model = [this]() -> std::optional<std::filesystem::path> {
      if (ocr_models) return std::nullopt;
      return "/resources/models/pp-ocrv6_small_rec.onnx";
    };
    s.layout_model_present = [this] { return layout_model; };
    s.start_model_download = [this](embed::EmbeddingProfile p) { downloads.push_back(p); };
    return s;
  }
};

inline Reply crash(const std::string& text = "worker process exited") {
  return std::unexpected(worker::WorkerCallError{text});
}
inline Reply error_reply(const std::string& text, bool transient) {
  return worker::WorkerResponse{worker::response::Error{text, false, transient}};
}

// Stores a file through the real extraction path; pages listed in
// `ocr_pages` are queued for OCR.
inline std::int64_t add_file(IndexerHarness& h, const std::string& path,
                             const std::vector<std::string>& texts,
                             const std::vector<std::uint32_t>& ocr_pages = {},
                             std::int64_t size = 1000, std::int32_t priority = 0) {
  std::vector<records::ExtractedPage> pages;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const auto n = static_cast<std::uint32_t>(i + 1);
    const bool ocr = std::find(ocr_pages.begin(), ocr_pages.end(), n) != ocr_pages.end();
    pages.push_back(records::ExtractedPage{n, texts[i], ocr});
  }
  auto id = h.writer->with([&](db::Connection& conn) {
    return marl_testing::store_extracted(conn, paths::make_path_key(path), 100, size,
                                         std::move(pages), {}, priority);
  });
  EXPECT_TRUE(id) << (id ? "" : id.error().message);
  return id ? *id : -1;
}

// Lays empty files under every catalogue name of a profile, so the presence
// tests find the profile complete.
inline void install_profile(const std::filesystem::path& models_dir, embed::EmbeddingProfile p,
                            bool with_reranker = true) {
  const auto dir = embed::model_dir_for_profile(p, models_dir);
  std::filesystem::create_directories(dir);
  for (const auto& f : embed::embedder_files(p))
    std::ofstream(dir / std::string(f.file_name)) << "x";
  if (with_reranker) {
    for (const auto& f : embed::reranker_files(p))
      std::ofstream(dir / std::string(f.file_name)) << "x";
  }
}

// A reply with one vector per passage, each filled with `value`.
inline Reply vectors_for(const worker::WorkerRequest& req, float value = 0.5F, int drop = 0) {
  const auto& e = std::get<worker::request::Embed>(req);
  worker::response::Embedded out;
  for (std::size_t i = 0; i + drop < e.texts.size(); ++i)
    out.vectors.push_back(std::vector<float>(384, value));
  return worker::WorkerResponse{out};
}

inline void exec(IndexerHarness& h, const std::string& sql) { h.exec(sql); }

// An indexer over `h`'s index file whose `table` has its root page
// overwritten with garbage, as a damaged disk leaves it: every read of the
// table fails. It has a connection of its own (the harness's keeps the good
// page in its cache) and no workers; none when the file cannot be changed.
inline std::shared_ptr<Indexer> indexer_with_damaged_table(IndexerHarness& h,
                                                           const std::string& table) {
  h.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  const std::int64_t root =
      h.int_value("SELECT rootpage FROM sqlite_schema WHERE name = '" + table + "'");
  const std::int64_t page_size = h.int_value("PRAGMA page_size");
  const std::filesystem::path file = h.tmp.path() / "data" / "index_v2.db";
  {
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp((root - 1) * page_size);
    const std::string garbage(static_cast<std::size_t>(page_size), '\xde');
    out.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    if (!out.good()) return nullptr;
  }
  auto opened = db::open_index_db(file);
  if (!opened) return nullptr;
  return new_indexer(std::make_shared<IndexDbWriter>(std::move(opened->connection)), nullptr,
                     EventSender{}, h.settings, h.tmp.path() / "data" / "models");
}

// A resource folder whose models are all present and all broken, with this
// build's libraries, as the application and its workers see it while it
// lives; and a background worker started with it, behind the pass
// services of `h`, which count the requests they send.
class BrokenModelWorker {
 public:
  explicit BrokenModelWorker(IndexerHarness& h, const std::vector<std::string>& model_names)
      : dir_(h.tmp.path() / "broken-resources") {
    std::filesystem::create_directories(dir_ / "models");
    const auto real = marl_testing::ocr_resource_dir();
    for (const char* lib : {"libonnxruntime.so.1", "libpdfium.so"})
      if (!real.empty()) std::filesystem::create_symlink(real / lib, dir_ / lib);
    for (const auto& name : model_names) std::ofstream(dir_ / "models" / name) << "not a model";
    start(h);
  }
  // The real OCR resources, copied, then damaged by `damage` (given the
  // copy's "models" folder). Needs the OCR resources (callers skip without).
  BrokenModelWorker(IndexerHarness& h,
                    const std::function<void(const std::filesystem::path&)>& damage)
      : dir_(h.tmp.path() / "damaged-resources") {
    EXPECT_TRUE(marl_testing::copy_ocr_resources(dir_));
    damage(dir_ / "models");
    start(h);
  }
  // Replaces a model file with other bytes, as an update of the file would.
  void change_model(const std::string& name) {
    std::ofstream(dir_ / "models" / name) << "another broken model, longer";
  }
  // Puts the real models back, as the set-up script does.
  void restore_models() { marl_testing::restore_ocr_models(dir_); }

  PassServices services;
  int requests = 0;
  int recycles = 0;

 private:
  void start(IndexerHarness& h) {
    env_.set("MARLPDF_RESOURCE_DIR", dir_.string());
    auto pool = worker::create_worker_pool(kWorkerExe);
    EXPECT_TRUE(pool) << "cannot start " << kWorkerExe;
    if (pool) pool_ = *pool;
    services = default_pass_services(*h.ix);
    services.send_background = [this](const worker::WorkerRequest& req) -> Reply {
      ++requests;
      if (!pool_) return std::unexpected(worker::WorkerCallError{"no worker"});
      return worker::send_worker_request(*pool_->background, req);
    };
    services.recycle_background = [this] {
      ++recycles;
      if (pool_) worker::recycle_background_worker(*pool_);
    };
  }

  std::filesystem::path dir_;
  marl_testing::ScopedEnv env_;
  std::shared_ptr<worker::WorkerPool> pool_;
};

}  // namespace marl_core::indexer::testing
