#pragma once

// Small RAII layer over the SQLite C API: one owner per sqlite3* and
// sqlite3_stmt*, bound parameters only, and a per-connection cache of
// prepared statements for the fixed statements that run for every page,
// hit or batch. Errors keep SQLite's extended result code.
//
// A Connection is opened without SQLite's internal mutex: it must be used by
// one thread at a time; its owner serialises access.

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace marl_core::db {

enum class DbErrorKind {
  Sqlite,      // SQLite reported the failure; `code` holds its extended code
  InvalidPath, // the path cannot be handed to SQLite
  NoRow,       // a statement that must return a row returned none
  ColumnType,  // a column held a value of an unexpected type
  MoveAside,   // a damaged index could not be moved out of the way
  Refused,     // the file or a folder on its way is not the user's alone
};

struct DbError {
  DbErrorKind kind = DbErrorKind::Sqlite;
  int code = 0;  // SQLite extended result code; 0 when SQLite did not report it
  std::string message;

  // The primary result code (SQLITE_CORRUPT, SQLITE_BUSY, ...).
  int primary_code() const { return code & 0xff; }
};

template <typename T>
using DbResult = std::expected<T, DbError>;
using DbStatus = std::expected<void, DbError>;

// Error from the connection's last failure with result code `rc`.
DbError sqlite_error(sqlite3* db, int rc);
DbError no_row_error(std::string_view what);
DbError column_type_error(int column, int actual_type);

// Closes the handle (and forgets its damage listener, see
// Connection::on_damage).
struct ConnectionDeleter {
  void operator()(sqlite3* db) const noexcept;
};
struct StatementDeleter {
  void operator()(sqlite3_stmt* s) const noexcept { sqlite3_finalize(s); }
};
using ConnectionPtr = std::unique_ptr<sqlite3, ConnectionDeleter>;
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// A blob parameter (kept apart from text so that bytes are never bound as text).
struct Blob {
  std::span<const std::uint8_t> bytes;
};

class StatementCache;
class Statement;

// Prepares `sql` on a handle that no Connection here owns (an SQLite
// callback sees only the raw handle). The statement is finalized by its
// destructor and never cached.
DbResult<Statement> prepare_statement(sqlite3* db, std::string_view sql);

// A prepared statement. A statement taken from the cache goes back to it
// (reset, bindings cleared) when this object is destroyed.
class Statement {
 public:
  Statement() = default;
  Statement(StatementPtr stmt, StatementCache* home, std::string sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  sqlite3_stmt* get() const { return stmt_.get(); }

  // Parameters are 1-based, as in the SQL text (?1, ?2, ...).
  template <typename I>
    requires std::is_integral_v<I>
  DbStatus bind(int index, I value) {
    return check(sqlite3_bind_int64(get(), index, static_cast<sqlite3_int64>(value)));
  }
  template <typename F>
    requires std::is_floating_point_v<F>
  DbStatus bind(int index, F value) {
    return check(sqlite3_bind_double(get(), index, static_cast<double>(value)));
  }
  DbStatus bind(int index, std::string_view text);
  DbStatus bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  DbStatus bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  DbStatus bind(int index, Blob blob);
  DbStatus bind(int index, std::nullptr_t);
  template <typename T>
  DbStatus bind(int index, const std::optional<T>& value) {
    if (!value) return bind(index, nullptr);
    return bind(index, *value);
  }

  // Binds the arguments to ?1, ?2, ... in order.
  template <typename... A>
  DbStatus bind_all(const A&... args) {
    int index = 0;
    DbStatus status;
    ((status ? (status = bind(++index, args), void()) : void()), ...);
    return status;
  }

  // One step: true when a row is ready, false when the statement is done.
  DbResult<bool> step();
  // Steps to the end, ignoring rows; returns the rows changed.
  DbResult<int> run();
  // Clears the cursor (bindings stay) so that the statement can run again.
  void reset();

  // Column reads of the current row. The checked forms fail with a type
  // error when the column holds another storage class.
  int column_type(int col) const { return sqlite3_column_type(get(), col); }
  bool is_null(int col) const { return column_type(col) == SQLITE_NULL; }
  DbResult<std::int64_t> int64(int col) const;
  DbResult<std::optional<std::int64_t>> opt_int64(int col) const;
  DbResult<double> real(int col) const;
  DbResult<std::string> text(int col) const;
  DbResult<std::optional<std::string>> opt_text(int col) const;
  DbResult<std::optional<std::vector<std::uint8_t>>> opt_blob(int col) const;
  // Views valid until the next step or reset.
  std::string_view text_view(int col) const;
  std::span<const std::uint8_t> blob_view(int col) const;

  // The row reader: columns `first`, `first + 1`, ... of the current row as
  // T... in one call. Each T reads as its column read above does:
  //   std::int64_t, double, std::string                  checked (int64, real, text)
  //   std::optional<std::int64_t>, std::optional<std::string>,
  //   std::optional<std::vector<std::uint8_t>>           checked, NULL gives none
  //   std::string_view, std::span<const std::uint8_t>    unchecked views (text_view,
  //                                                      blob_view), valid until
  //                                                      the next step or reset
  //   std::optional<std::string_view>                    the same view, NULL gives none
  // The first failing column's error is returned.
  template <typename... T>
  DbResult<std::tuple<T...>> columns(int first = 0) const;

  // Steps once and reads the row's columns 0, 1, ... as T...; none when the
  // statement is done.
  template <typename... T>
  DbResult<std::optional<std::tuple<T...>>> next_row();

  // Steps through every row, calling `fn(T...)` with its columns. `fn`
  // returns nothing, or a DbStatus whose error ends the loop and is returned.
  template <typename... T, typename F>
  DbStatus for_each_row(F&& fn);

 private:
  template <typename T>
  DbResult<T> column_as(int col) const;
  template <typename... T, std::size_t... I>
  DbResult<std::tuple<T...>> read_columns(int first, std::index_sequence<I...>) const;

  DbStatus check(int rc) const;
  void release() noexcept;

  StatementPtr stmt_;
  StatementCache* home_ = nullptr;
  std::string sql_;
};

template <typename T>
DbResult<T> Statement::column_as(int col) const {
  if constexpr (std::is_same_v<T, std::int64_t>) {
    return int64(col);
  } else if constexpr (std::is_same_v<T, double>) {
    return real(col);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return text(col);
  } else if constexpr (std::is_same_v<T, std::optional<std::int64_t>>) {
    return opt_int64(col);
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    return opt_text(col);
  } else if constexpr (std::is_same_v<T, std::optional<std::vector<std::uint8_t>>>) {
    return opt_blob(col);
  } else if constexpr (std::is_same_v<T, std::string_view>) {
    return text_view(col);
  } else if constexpr (std::is_same_v<T, std::optional<std::string_view>>) {
    return is_null(col) ? T() : T(text_view(col));
  } else if constexpr (std::is_same_v<T, std::span<const std::uint8_t>>) {
    return blob_view(col);
  } else {
    static_assert(sizeof(T) == 0, "no column read for this type");
  }
}

template <typename... T, std::size_t... I>
DbResult<std::tuple<T...>> Statement::read_columns(int first, std::index_sequence<I...>) const {
  std::optional<DbError> error;
  const auto one = [&]<typename U>(int col) -> U {
    if (error) return U{};
    auto value = column_as<U>(col);
    if (!value) {
      error = std::move(value.error());
      return U{};
    }
    return std::move(*value);
  };
  // A braced list runs its elements in order: the first failing column wins.
  std::tuple<T...> row{one.template operator()<T>(first + static_cast<int>(I))...};
  if (error) return std::unexpected(std::move(*error));
  return row;
}

template <typename... T>
DbResult<std::tuple<T...>> Statement::columns(int first) const {
  return read_columns<T...>(first, std::index_sequence_for<T...>{});
}

template <typename... T>
DbResult<std::optional<std::tuple<T...>>> Statement::next_row() {
  auto has = step();
  if (!has) return std::unexpected(has.error());
  if (!*has) return std::optional<std::tuple<T...>>();
  auto row = columns<T...>();
  if (!row) return std::unexpected(row.error());
  return std::optional<std::tuple<T...>>(std::move(*row));
}

template <typename... T, typename F>
DbStatus Statement::for_each_row(F&& fn) {
  for (;;) {
    auto row = next_row<T...>();
    if (!row) return std::unexpected(row.error());
    if (!*row) return {};
    if constexpr (std::is_void_v<std::invoke_result_t<F&, T...>>) {
      std::apply(fn, std::move(**row));
    } else if (DbStatus done = std::apply(fn, std::move(**row)); !done) {
      return done;
    }
  }
}

// Least-recently-used cache of prepared statements keyed by their SQL text.
class StatementCache {
 public:
  explicit StatementCache(std::size_t capacity) : capacity_(capacity) {}
  StatementPtr take(std::string_view sql);
  void give_back(std::string sql, StatementPtr stmt) noexcept;
  void clear() noexcept { entries_.clear(); }
  std::size_t size() const { return entries_.size(); }

 private:
  std::size_t capacity_;
  std::list<std::pair<std::string, StatementPtr>> entries_;  // most recent first
};

class Connection {
 public:
  static constexpr std::size_t kStatementCacheCapacity = 16;

  Connection() = default;
  explicit Connection(ConnectionPtr db);
  Connection(Connection&&) noexcept = default;
  Connection& operator=(Connection&&) noexcept = default;
  ~Connection();

  // Opens `utf8_path` with `flags` (SQLITE_OPEN_*); the busy timeout is set
  // to 5000 ms at once.
  static DbResult<Connection> open(const std::string& utf8_path, int flags);

  sqlite3* raw() const { return db_.get(); }
  explicit operator bool() const { return db_ != nullptr; }

  // Damage shows in whichever statement meets it, not only in the open: a
  // file whose pages were overwritten opens, and then a query fails with
  // SQLITE_CORRUPT (or SQLITE_NOTADB). From now until the connection
  // closes, every such failure of a statement on it calls `listener` with
  // the error, on the thread that ran the statement, while that thread still
  // uses the connection: the listener must not block or use the connection.
  // A second call replaces the listener.
  void on_damage(std::function<void(const DbError&)> listener);

  // Prepared for this call only (statements assembled per call, one-off
  // statements). On a closed connection (none opened, or moved from) every
  // statement fails with SQLITE_MISUSE instead of reaching SQLite.
  DbResult<Statement> prepare(std::string_view sql);
  // Taken from the connection's cache (fixed statements run again and again).
  DbResult<Statement> prepare_cached(std::string_view sql);

  // Runs a script of one or more statements without parameters.
  DbStatus execute_batch(const std::string& sql);
  // Prepares (uncached), binds and runs one statement; returns rows changed.
  template <typename... A>
  DbResult<int> execute(std::string_view sql, const A&... args) {
    auto stmt = prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = stmt->bind_all(args...); !b) return std::unexpected(b.error());
    return stmt->run();
  }
  template <typename... A>
  DbResult<int> execute_cached(std::string_view sql, const A&... args) {
    auto stmt = prepare_cached(sql);
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = stmt->bind_all(args...); !b) return std::unexpected(b.error());
    return stmt->run();
  }

  bool is_autocommit() const { return sqlite3_get_autocommit(raw()) != 0; }
  std::int64_t last_insert_rowid() const { return sqlite3_last_insert_rowid(raw()); }

  // Rolls back an open transaction, ignoring any error of the rollback.
  void rollback_quietly() noexcept;

 private:
  ConnectionPtr db_;
  // Behind a pointer so that statements keep a valid home across moves;
  // destroyed before the connection (member order).
  std::unique_ptr<StatementCache> cache_;
};

// A write transaction begun with the connection's default behaviour
// ("BEGIN DEFERRED"). Not committed when destroyed: rolled back, if the
// connection is still inside a transaction; a failing rollback is ignored.
class Transaction {
 public:
  static DbResult<Transaction> begin(Connection& conn);
  Transaction(Transaction&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();
  DbStatus commit();

 private:
  explicit Transaction(Connection* conn) : conn_(conn) {}
  Connection* conn_;
};

// Steps a bound statement once and reads column 0 of its single row as a
// 64-bit integer; no row is a NoRow error.
DbResult<std::int64_t> single_int64(Statement& stmt);
// The same, where no row gives nothing.
DbResult<std::optional<std::int64_t>> optional_int64(Statement& stmt);

}  // namespace marl_core::db
