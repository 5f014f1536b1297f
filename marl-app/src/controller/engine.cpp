#include "controller/engine.h"

#include <chrono>
#include <exception>

#include "db/index_db.h"
#include "indexer/main_task.h"
#include "indexer/pass_cycles.h"
#include "runtime/logging.h"
#include "worker/child_process.h"

namespace marlpdf::controller {

namespace db = marl_core::db;
namespace idx = marl_core::indexer;
namespace worker = marl_core::worker;

std::expected<std::shared_ptr<Engine>, std::string> Engine::start(EngineConfig config) {
  // On a failed step `e` goes out of scope and its destructor releases what
  // the earlier steps built.
  std::shared_ptr<Engine> e(new Engine());
  auto failed = [](std::string message) { return std::unexpected(std::move(message)); };

  auto opened = db::open_index_db(config.db_path);
  if (!opened) return failed(opened.error().message);
  e->writer_ = std::make_shared<idx::IndexDbWriter>();
  e->writer_->conn = std::move(opened->connection);

  std::filesystem::path exe = config.worker_exe;
  if (exe.empty()) {
    auto own = worker::current_executable_path();
    if (!own) return failed(own.error().message);
    exe = std::move(*own);
  }
  auto pool = worker::create_worker_pool(exe);
  if (!pool) return failed(pool.error().message);
  e->workers_ = std::move(*pool);

  e->events_ = std::make_shared<idx::EventChannel>();
  e->settings_ = std::make_shared<idx::SharedSettings>();
  e->settings_->value = std::move(config.settings);
  idx::IndexerOptions options;
  options.passes = idx::make_background_passes();
  e->indexer_ = idx::new_indexer(e->writer_, e->workers_, idx::EventSender(e->events_),
                                 e->settings_, std::move(config.models_dir), std::move(options));

  auto open_reader = config.open_reader ? config.open_reader : db::open_index_db_read_only;
  for (auto* reader : {&e->search_db_, &e->lookup_db_}) {
    auto conn = open_reader(config.db_path);
    if (!conn) return failed(conn.error().message);
    *reader = std::make_shared<IndexDbReader>(std::move(*conn));
  }
  return e;
}

Engine::~Engine() {
  stop();
  if (events_) events_->close();
}

void Engine::start_main_task() {
  if (main_task_.joinable() || !indexer_) return;
  std::promise<void> ended;
  main_task_ended_ = ended.get_future();
  main_task_ = std::jthread([ix = indexer_, ended = std::move(ended)]() mutable {
    try {
      idx::indexer_main_task(ix);
    } catch (const std::exception& e) {
      marl_core::runtime::logger_for("marlpdf::controller")
          ->error("indexer main task ended by an exception: {}", e.what());
    }
    ended.set_value();
  });
}

void Engine::stop() {
  if (!indexer_) return;
  indexer_->request_stop();
  if (!main_task_.joinable()) return;
  // A request the loop started just before it saw the stop would run to its
  // end (up to minutes for OCR): end the background worker's request until
  // the loop is out. The loop clears the stop flags when it begins, so a
  // stop that came before its first step is asked for again.
  do {
    indexer_->request_stop();
    worker::end_background_request(*workers_);
  } while (main_task_ended_.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
  main_task_.join();
}

}  // namespace marlpdf::controller
