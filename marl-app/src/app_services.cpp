#include "app_services.h"

#include <chrono>
#include <exception>

#include "runtime/logging.h"
#include "worker/child_process.h"

namespace marlpdf {

namespace db = marl_core::db;
namespace idx = marl_core::indexer;
namespace worker = marl_core::worker;
namespace fs = std::filesystem;

std::expected<std::shared_ptr<worker::WorkerPool>, std::string> start_worker_pool(
    const fs::path& exe, worker::WorkerPoolOptions options) {
  fs::path path = exe;
  if (path.empty()) {
    auto own = worker::current_executable_path();
    if (!own) return std::unexpected(own.error().message);
    path = std::move(*own);
  }
  auto pool = worker::create_worker_pool(path, std::move(options));
  if (!pool) return std::unexpected(pool.error().message);
  return std::move(*pool);
}

std::expected<std::unique_ptr<AppServices>, AppServicesError> AppServices::start(
    AppServicesConfig config) {
  // On a failed step `s` goes out of scope, and its destructor releases what
  // the earlier steps built.
  std::unique_ptr<AppServices> s(new AppServices());
  auto failed = [](std::string message) {
    return std::unexpected(AppServicesError{std::move(message)});
  };

  auto opened = db::open_index_db(config.db_path);
  if (!opened) return failed(opened.error().message);
  s->writer_ = std::make_shared<idx::IndexDbWriter>(std::move(opened->connection));

  auto pool = start_worker_pool(config.worker_exe, std::move(config.worker_options));
  if (!pool) return failed(pool.error());
  s->workers_ = std::move(*pool);

  s->channel_ = std::make_shared<idx::EventChannel>();
  s->settings_ = std::make_shared<idx::SharedSettings>(std::move(config.settings));
  s->indexer_ =
      idx::new_indexer(s->writer_, s->workers_, idx::EventSender(s->channel_), s->settings_,
                       std::move(config.models_dir), std::move(config.indexer_options));

  if (config.open_readers) {
    for (auto* reader : {&s->search_db_, &s->lookup_db_, &s->chunk_db_}) {
      auto conn = config.open_reader(config.db_path);
      if (!conn) return failed(conn.error().message);
      *reader = std::make_unique<IndexDbReader>(std::move(*conn));
    }
  }
  return s;
}

void AppServices::start_main_task(idx::MainTaskOptions options) {
  if (main_task_.joinable()) return;
  indexer_->clear_stop();
  main_task_failed_ = false;
  std::promise<void> ended;
  main_task_ended_ = ended.get_future();
  main_task_ = std::jthread([this, ix = indexer_, options = std::move(options),
                             ended = std::move(ended)]() mutable {
    try {
      idx::indexer_main_task(std::move(ix), std::move(options));
    } catch (const std::exception& e) {
      main_task_failed_ = true;
      marl_core::runtime::logger_for("marlpdf")->error(
          "indexer main task ended by an exception: {}", e.what());
    } catch (...) {
      main_task_failed_ = true;
      marl_core::runtime::logger_for("marlpdf")->error("indexer main task ended by an exception");
    }
    ended.set_value();
  });
}

bool AppServices::stop_main_task() {
  if (!main_task_.joinable()) return true;
  constexpr auto kStopPoll = std::chrono::milliseconds(100);
  indexer_->request_stop();
  // A loop between requests sees the stop at once. One still busy after a
  // poll may be inside a worker request that would run to its end (minutes
  // for OCR): that request is ended, and both are asked for again until the
  // loop is out (a stop that came before the loop's first step was cleared
  // by it).
  bool ended_request = false;
  while (main_task_ended_.wait_for(kStopPoll) != std::future_status::ready) {
    indexer_->request_stop();
    worker::end_background_request(*workers_);
    ended_request = true;
  }
  main_task_.join();
  // The child may have been killed between requests, where no failing
  // request replaced it: replace it now, so that the pool's next background
  // request finds a live worker.
  if (ended_request) worker::recycle_background_worker(*workers_);
  return !main_task_failed_;
}

void AppServices::shutdown() {
  if (indexer_) stop_main_task();
  indexer_.reset();
  settings_.reset();
  if (channel_) channel_->close();
  channel_.reset();
  workers_.reset();
  chunk_db_.reset();
  lookup_db_.reset();
  search_db_.reset();
  writer_.reset();
}

}  // namespace marlpdf
