#include "app_services.h"

#include <chrono>
#include <exception>
#include <vector>

#include "paths/path_key.h"
#include "runtime/logging.h"
#include "worker/child_process.h"

namespace marlpdf {

namespace db = marl_core::db;
namespace idx = marl_core::indexer;
namespace worker = marl_core::worker;
namespace fs = std::filesystem;

std::expected<std::shared_ptr<worker::WorkerPool>, std::string> start_worker_pool(
    const fs::path& exe, worker::WorkerPoolOptions options) {
  const fs::path path = exe.empty() ? worker::running_executable() : exe;
  auto pool = worker::create_worker_pool(path, std::move(options));
  if (!pool) return std::unexpected(pool.error().message);
  return std::move(*pool);
}

void IndexDbReader::interrupt() {
  std::lock_guard lock(handle_mutex_);
  if (handle_ != nullptr) sqlite3_interrupt(handle_);
}

void IndexDbReader::set_progress_handler(int steps, int (*handler)(void*), void* arg) {
  std::lock_guard lock(mutex_);
  progress_steps_ = steps;
  progress_handler_ = handler;
  progress_arg_ = arg;
  if (conn_) sqlite3_progress_handler(conn_.raw(), steps, handler, arg);
}

void IndexDbReader::set_handle(sqlite3* handle) {
  std::lock_guard lock(handle_mutex_);
  handle_ = handle;
}

void IndexDbReader::adopt_connection() {
  if (conn_ && progress_handler_ != nullptr)
    sqlite3_progress_handler(conn_.raw(), progress_steps_, progress_handler_, progress_arg_);
  set_handle(conn_.raw());
}

void AppServices::IndexDamage::report(std::uint64_t of_connections, const db::DbError& error) {
  std::function<void()> tell;
  {
    std::lock_guard lock(mutex);
    if (of_connections != connections || met) return;
    met = true;
    first_error = error.message;
    tell = handler;
  }
  marl_core::runtime::logger_for("marl_core::db")->warn("the index is damaged: {}", error.message);
  if (tell) tell();
}

std::function<void(const db::DbError&)> AppServices::damage_listener(std::uint64_t of_connections) {
  return [damage = std::weak_ptr<IndexDamage>(damage_), of_connections](const db::DbError& error) {
    if (auto alive = damage.lock()) alive->report(of_connections, error);
  };
}

void AppServices::on_index_damaged(std::function<void()> handler) {
  bool met = false;
  {
    std::lock_guard lock(damage_->mutex);
    damage_->handler = handler;
    met = damage_->met;
  }
  if (met && handler) handler();
}

db::DbStatus AppServices::replace_damaged_index() {
  std::string why;
  {
    std::lock_guard lock(damage_->mutex);
    why = damage_->first_error;
  }
  auto log = marl_core::runtime::logger_for("marl_core::db");
  std::vector<IndexDbReader*> readers;
  for (IndexDbReader* reader : {search_db_.get(), lookup_db_.get(), chunk_db_.get()})
    if (reader != nullptr) readers.push_back(reader);
  std::vector<db::Connection*> held;  // the readers' connections, their locks held

  const auto replace = [&](db::Connection& writer) -> db::DbStatus {
    log->warn("database unreadable ({}); moving it aside and starting fresh path={}", why,
              marl_core::paths::path_display_text(db_path_));
    // The copy moved aside is kept as it was: closing does not write the
    // -wal into it.
    if (writer) sqlite3_db_config(writer.raw(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (auto moved = db::move_corrupt_db_aside(db_path_); !moved) return moved;
    for (db::Connection* conn : held) *conn = db::Connection();
    writer = db::Connection();
    auto fresh = db::open_index_db(db_path_);
    if (!fresh) return std::unexpected(fresh.error());
    writer = std::move(fresh->connection);
    for (db::Connection* conn : held) {
      auto opened = open_reader_(db_path_);
      if (!opened) return std::unexpected(opened.error());
      *conn = std::move(*opened);
    }
    std::uint64_t connections = 0;
    {
      std::lock_guard lock(damage_->mutex);
      connections = ++damage_->connections;
      damage_->met = false;
      damage_->first_error.clear();
    }
    writer.on_damage(damage_listener(connections));
    for (db::Connection* conn : held) conn->on_damage(damage_listener(connections));
    return {};
  };
  // The writer's lock, then each reader's in turn, all held while the
  // innermost step replaces the file.
  std::function<db::DbStatus(db::Connection&, std::size_t)> hold =
      [&](db::Connection& writer, std::size_t next) -> db::DbStatus {
    if (next == readers.size()) return replace(writer);
    return readers[next]->replacing([&](db::Connection& conn) {
      held.push_back(&conn);
      return hold(writer, next + 1);
    });
  };
  return writer_->with([&](db::Connection& writer) { return hold(writer, 0); });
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
  s->db_path_ = config.db_path;
  s->open_reader_ = config.open_reader;
  opened->connection.on_damage(s->damage_listener(0));
  s->writer_ = std::make_shared<idx::IndexDbWriter>(std::move(opened->connection));

  auto pool = start_worker_pool(config.worker_exe, std::move(config.worker_options));
  if (!pool) return failed(pool.error());
  s->workers_ = std::move(*pool);

  s->channel_ = std::make_shared<idx::EventChannel>();
  s->settings_ = std::make_shared<idx::SharedSettings>(std::move(config.settings));
  // A full disk is watched where the index file lives (where a link to it
  // leads), so indexing goes on as soon as room is made there.
  if (!config.indexer_options.free_space)
    config.indexer_options.free_space = idx::free_space_probe_of(config.db_path);
  s->indexer_ =
      idx::new_indexer(s->writer_, s->workers_, idx::EventSender(s->channel_), s->settings_,
                       std::move(config.models_dir), std::move(config.indexer_options));

  if (config.open_readers) {
    for (auto* reader : {&s->search_db_, &s->lookup_db_, &s->chunk_db_}) {
      auto conn = config.open_reader(config.db_path);
      if (!conn) return failed(conn.error().message);
      conn->on_damage(s->damage_listener(0));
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
