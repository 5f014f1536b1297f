/*
 * Wraps SQLite handles and statements so that each failure comes back as a DbError value. A
 * Connection hands out Statements; those from prepare_cached go back to its StatementCache when
 * released, the others are finalized. Errors are built in sqlite_error, which also tells the
 * listener registered for that handle when the database is damaged. A Transaction rolls back on
 * destruction unless commit was called first.
 */
#include "db/connection.h"

#include <fmt/format.h>

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace marl_core::db {
namespace {

using DamageListener = std::function<void(const DbError&)>;

// The listeners of Connection::on_damage by handle: an error knows only its
// handle. Used on failures and closes only.
struct DamageListeners {
  // Guards by_handle; the atomic flag is read without it.
  std::mutex mutex;
  // Shared ownership lets a listener finish its call even if its entry is erased or replaced
  // meanwhile.
  std::unordered_map<sqlite3*, std::shared_ptr<const DamageListener>> by_handle;
  // Stays false until the first registration, so a program without listeners skips the lock on
  // errors and closes.
  std::atomic<bool> any{false};
};

DamageListeners& damage_listeners() {
  static DamageListeners* listeners = new DamageListeners();  // never destroyed: closes may come late
  return *listeners;
}

void tell_damage(sqlite3* db, const DbError& error) {
  if (db == nullptr) return;
  DamageListeners& all = damage_listeners();
  if (!all.any.load()) return;
  std::shared_ptr<const DamageListener> listener;
  {
    // The lock covers only the lookup. The listener runs after it is released, so it may register
    // another listener or close a connection without deadlocking on this mutex.
    std::lock_guard lock(all.mutex);
    auto it = all.by_handle.find(db);
    if (it == all.by_handle.end()) return;
    listener = it->second;
  }
  (*listener)(error);
}

void forget_damage_listener(sqlite3* db) {
  DamageListeners& all = damage_listeners();
  if (!all.any.load()) return;
  std::lock_guard lock(all.mutex);
  all.by_handle.erase(db);
}

DbError closed_connection_error() {
  return DbError{DbErrorKind::Sqlite, SQLITE_MISUSE,
                 fmt::format("The index database reported an error: the connection is closed "
                             "(code {}).",
                             SQLITE_MISUSE)};
}

}  // namespace

void ConnectionDeleter::operator()(sqlite3* db) const noexcept {
  // Must come before the close: once the handle is freed, a new connection can get the same
  // address and would inherit this listener.
  forget_damage_listener(db);
  sqlite3_close_v2(db);
}

DbError sqlite_error(sqlite3* db, int rc) {
  int code = rc;
  std::string text;
  // The handle's message describes its latest failure, so it is used only when its primary code
  // (the low byte) matches rc. With rc 11 and an extended code of 267, 267 & 0xff is 11, and the
  // error carries 267. Otherwise, or without a handle, the generic text for rc is used.
  if (db != nullptr && (sqlite3_errcode(db) & 0xff) == (rc & 0xff)) {
    code = sqlite3_extended_errcode(db);
    text = sqlite3_errmsg(db);
  } else {
    text = sqlite3_errstr(rc);
  }
  DbError error{DbErrorKind::Sqlite, code,
                fmt::format("The index database reported an error: {} (code {}).", text, code)};
  if (error.primary_code() == SQLITE_CORRUPT || error.primary_code() == SQLITE_NOTADB)
    tell_damage(db, error);
  return error;
}

DbError no_row_error(std::string_view what) {
  return DbError{DbErrorKind::NoRow, 0,
                 fmt::format("The index database returned no row for {}.", what)};
}

DbError column_type_error(int column, int actual_type) {
  static constexpr const char* kNames[] = {"?", "integer", "real", "text", "blob", "null"};
  // SQLite numbers its column types from 1 to 5 in the order of kNames, so type 4 reads "blob"; a
  // number outside that range reads "?".
  const char* name = (actual_type >= 1 && actual_type <= 5) ? kNames[actual_type] : kNames[0];
  return DbError{DbErrorKind::ColumnType, 0,
                 fmt::format("Column {} of the index database holds an unexpected {} value.",
                             column, name)};
}

DbResult<Statement> prepare_statement(sqlite3* db, std::string_view sql) {
  if (db == nullptr) return std::unexpected(closed_connection_error());
  sqlite3_stmt* raw_stmt = nullptr;
  const int rc =
      sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw_stmt, nullptr);
  StatementPtr stmt(raw_stmt);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(db, rc));
  // With no home cache, the statement is finalized on release.
  return Statement(std::move(stmt), nullptr, std::string());
}

// --- Statement -------------------------------------------------------------

Statement::Statement(StatementPtr stmt, StatementCache* home, std::string sql)
    : stmt_(std::move(stmt)), home_(home), sql_(std::move(sql)) {}

Statement::~Statement() { release(); }

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::move(other.stmt_)),
      home_(std::exchange(other.home_, nullptr)),
      sql_(std::move(other.sql_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // Returns the statement held so far to its cache; plain assignment of stmt_ would finalize it
    // instead.
    release();
    stmt_ = std::move(other.stmt_);
    home_ = std::exchange(other.home_, nullptr);
    sql_ = std::move(other.sql_);
  }
  return *this;
}

void Statement::release() noexcept {
  if (stmt_ && home_ != nullptr) {
    // A statement left in the middle of its rows would keep its read transaction open while it
    // waits in the cache. Resetting does not clear parameters, so the old values are dropped
    // separately and the next user starts with NULLs.
    sqlite3_reset(stmt_.get());
    sqlite3_clear_bindings(stmt_.get());
    home_->give_back(std::move(sql_), std::move(stmt_));
  }
  stmt_.reset();
  home_ = nullptr;
}

DbStatus Statement::check(int rc) const {
  if (rc == SQLITE_OK) return {};
  return std::unexpected(sqlite_error(sqlite3_db_handle(get()), rc));
}

DbStatus Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's text may go away
  // as soon as bind returns.
  return check(sqlite3_bind_text64(get(), index, text.data(), text.size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8));
}

DbStatus Statement::bind(int index, Blob blob) {
  // A null data pointer would bind NULL; an empty blob must stay a blob.
  static const std::uint8_t kEmpty = 0;
  const void* data = blob.bytes.empty() ? &kEmpty : blob.bytes.data();
  return check(sqlite3_bind_blob64(get(), index, data, blob.bytes.size(), SQLITE_TRANSIENT));
}

DbStatus Statement::bind(int index, std::nullptr_t) {
  return check(sqlite3_bind_null(get(), index));
}

DbResult<bool> Statement::step() {
  const int rc = sqlite3_step(get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // sqlite3_step's legacy code is generic; the handle holds the real one.
  return std::unexpected(sqlite_error(sqlite3_db_handle(get()), rc));
}

// Steps to the end, discarding rows, and resets on success and failure alike, so the statement can
// be run again with its bindings still in place.
DbResult<int> Statement::run() {
  for (;;) {
    auto r = step();
    if (!r) {
      reset();
      return std::unexpected(r.error());
    }
    if (!*r) break;
  }
  // SQLite keeps this count per connection and changes it only on INSERT, UPDATE or DELETE; after
  // another kind of statement it is still the count of an earlier one.
  const int changed = sqlite3_changes(sqlite3_db_handle(get()));
  reset();
  return changed;
}

void Statement::reset() { sqlite3_reset(get()); }

DbResult<std::int64_t> Statement::int64(int col) const {
  // The type is checked before the value is read, because SQLite would otherwise convert silently:
  // the text "abc" would read as 0.
  const int t = column_type(col);
  if (t != SQLITE_INTEGER) return std::unexpected(column_type_error(col, t));
  return sqlite3_column_int64(get(), col);
}

DbResult<std::optional<std::int64_t>> Statement::opt_int64(int col) const {
  const int t = column_type(col);
  if (t == SQLITE_NULL) return std::optional<std::int64_t>{};
  if (t != SQLITE_INTEGER) return std::unexpected(column_type_error(col, t));
  return std::optional<std::int64_t>{sqlite3_column_int64(get(), col)};
}

DbResult<double> Statement::real(int col) const {
  const int t = column_type(col);
  // Integers are accepted as well, since a whole number may come back as 3 rather than 3.0.
  if (t != SQLITE_FLOAT && t != SQLITE_INTEGER) return std::unexpected(column_type_error(col, t));
  return sqlite3_column_double(get(), col);
}

std::string_view Statement::text_view(int col) const {
  // The pointer is fetched before the length: fetching the text may convert the value, and the
  // length must be that of the converted form. The view lasts only until the next step, reset or
  // conversion of this column.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(get(), col));
  const int n = sqlite3_column_bytes(get(), col);
  if (p == nullptr) return {};
  return {p, static_cast<std::size_t>(n)};
}

std::span<const std::uint8_t> Statement::blob_view(int col) const {
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(get(), col));
  const int n = sqlite3_column_bytes(get(), col);
  // SQLite gives a null pointer for an empty blob as well as for NULL. opt_blob checks the type
  // first and so can still tell them apart.
  if (p == nullptr) return {};
  return {p, static_cast<std::size_t>(n)};
}

DbResult<std::string> Statement::text(int col) const {
  const int t = column_type(col);
  if (t != SQLITE_TEXT) return std::unexpected(column_type_error(col, t));
  return std::string(text_view(col));
}

DbResult<std::optional<std::string>> Statement::opt_text(int col) const {
  const int t = column_type(col);
  if (t == SQLITE_NULL) return std::optional<std::string>{};
  if (t != SQLITE_TEXT) return std::unexpected(column_type_error(col, t));
  return std::optional<std::string>{std::string(text_view(col))};
}

DbResult<std::optional<std::vector<std::uint8_t>>> Statement::opt_blob(int col) const {
  const int t = column_type(col);
  if (t == SQLITE_NULL) return std::optional<std::vector<std::uint8_t>>{};
  if (t != SQLITE_BLOB) return std::unexpected(column_type_error(col, t));
  const auto v = blob_view(col);
  return std::optional<std::vector<std::uint8_t>>{std::vector<std::uint8_t>(v.begin(), v.end())};
}

// --- StatementCache --------------------------------------------------------

StatementPtr StatementCache::take(std::string_view sql) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == sql) {
      StatementPtr stmt = std::move(it->second);
      // A statement in use is out of the cache, so two live Statements with the same SQL never
      // share one handle; the second is compiled anew.
      entries_.erase(it);
      return stmt;
    }
  }
  return nullptr;
}

void StatementCache::give_back(std::string sql, StatementPtr stmt) noexcept {
  if (capacity_ == 0) return;
  // The front holds the latest return, so trimming from the back drops the one unused longest:
  // with a capacity of 2, giving back A, B and C drops A.
  entries_.emplace_front(std::move(sql), std::move(stmt));
  while (entries_.size() > capacity_) entries_.pop_back();
}

// --- Connection ------------------------------------------------------------

Connection::Connection(ConnectionPtr db)
    : db_(std::move(db)), cache_(std::make_unique<StatementCache>(kStatementCacheCapacity)) {}

Connection::~Connection() {
  // Finalizes the cached statements first, as sqlite3_close_v2 puts off the real close while
  // statements remain.
  if (cache_) cache_->clear();
}

DbResult<Connection> Connection::open(const std::string& utf8_path, int flags) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(utf8_path.c_str(), &raw, flags, nullptr);
  ConnectionPtr db(raw);  // closed on every path below, also after a failed open
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(raw, rc));
  // From here on result codes can carry extended bits, so comparisons with a primary code need the
  // low byte.
  sqlite3_extended_result_codes(raw, 1);
  // A locked database is retried for up to 5000 milliseconds before a call fails with SQLITE_BUSY.
  if (const int brc = sqlite3_busy_timeout(raw, 5000); brc != SQLITE_OK) {
    return std::unexpected(sqlite_error(raw, brc));
  }
  return Connection(std::move(db));
}

DbResult<Statement> Connection::prepare(std::string_view sql) {
  return prepare_statement(raw(), sql);
}

void Connection::on_damage(std::function<void(const DbError&)> listener) {
  if (!db_) return;
  DamageListeners& all = damage_listeners();
  std::lock_guard lock(all.mutex);
  // Keyed by the SQLite handle, and a second call replaces the first listener. It is called on the
  // thread that met the error, before that error is returned.
  all.by_handle[db_.get()] = std::make_shared<const DamageListener>(std::move(listener));
  all.any.store(true);
}

DbResult<Statement> Connection::prepare_cached(std::string_view sql) {
  if (!db_) return std::unexpected(closed_connection_error());
  if (StatementPtr stmt = cache_->take(sql)) {
    // The Statement keeps a plain pointer to the cache, so it must be released before the
    // Connection is destroyed.
    return Statement(std::move(stmt), cache_.get(), std::string(sql));
  }
  sqlite3_stmt* raw_stmt = nullptr;
  const int rc = sqlite3_prepare_v3(raw(), sql.data(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &raw_stmt, nullptr);
  StatementPtr stmt(raw_stmt);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(raw(), rc));
  return Statement(std::move(stmt), cache_.get(), std::string(sql));
}

DbStatus Connection::execute_batch(const std::string& sql) {
  if (!db_) return std::unexpected(closed_connection_error());
  // Execution stops at the first failing statement; earlier ones keep their effect unless a
  // transaction around them is rolled back.
  const int rc = sqlite3_exec(raw(), sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(raw(), rc));
  return {};
}

void Connection::rollback_quietly() noexcept {
  // Some failures make SQLite roll back by itself, and a ROLLBACK without an open transaction is
  // an error; autocommit mode tells that none is open.
  if (db_ && !is_autocommit()) sqlite3_exec(raw(), "ROLLBACK", nullptr, nullptr, nullptr);
}

// --- Transaction -----------------------------------------------------------

DbResult<Transaction> Transaction::begin(Connection& conn) {
  // DEFERRED takes no lock yet, so a busy database shows up at the first read or write instead.
  if (auto r = conn.execute_batch("BEGIN DEFERRED"); !r) return std::unexpected(r.error());
  return Transaction(&conn);
}

Transaction::~Transaction() {
  if (conn_ != nullptr) conn_->rollback_quietly();
}

DbStatus Transaction::commit() {
  // Letting go of the connection first leaves the destructor nothing to do and makes a second
  // commit a successful no-op.
  Connection* conn = std::exchange(conn_, nullptr);
  if (conn == nullptr) return {};
  if (auto r = conn->execute_batch("COMMIT"); !r) {
    // A COMMIT that fails as busy leaves the transaction open; without this it would stay open on
    // the connection.
    conn->rollback_quietly();
    return r;
  }
  return {};
}

// --- helpers -----------------------------------------------------------------

DbResult<std::int64_t> single_int64(Statement& stmt) {
  auto has = stmt.step();
  if (!has) return std::unexpected(has.error());
  if (!*has) return std::unexpected(no_row_error("a value query"));
  auto v = stmt.int64(0);
  // The value is already copied out; resetting ends the read that the unfinished statement would
  // hold open.
  stmt.reset();
  return v;
}

DbResult<std::optional<std::int64_t>> optional_int64(Statement& stmt) {
  auto has = stmt.step();
  if (!has) return std::unexpected(has.error());
  if (!*has) return std::optional<std::int64_t>{};
  // Only a missing row gives an empty result; a row holding NULL is a column type error.
  auto v = stmt.int64(0);
  stmt.reset();
  if (!v) return std::unexpected(v.error());
  return std::optional<std::int64_t>{*v};
}

}  // namespace marl_core::db
