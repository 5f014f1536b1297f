#pragma once

// A search's read transaction: begun explicitly, ended by rolling back (a
// search never writes). `end` reports the rollback's error; every other way
// out (an early return, an error) rolls back quietly when the object goes.

#include "db/connection.h"

namespace marl_core::query {

class ReadTransaction {
 public:
  explicit ReadTransaction(db::Connection& conn) : conn_(conn) {}
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;
  ~ReadTransaction() {
    if (open_ && !conn_.is_autocommit()) conn_.rollback_quietly();
  }
  db::DbStatus begin() {
    auto r = conn_.execute_batch("BEGIN");
    if (r) open_ = true;
    return r;
  }
  db::DbStatus end() {
    open_ = false;
    if (conn_.is_autocommit()) return {};
    return conn_.execute_batch("ROLLBACK");
  }
  void end_quietly() {
    open_ = false;
    if (!conn_.is_autocommit()) conn_.rollback_quietly();
  }

 private:
  db::Connection& conn_;
  bool open_ = false;
};

}  // namespace marl_core::query
