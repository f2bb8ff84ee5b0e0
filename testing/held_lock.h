// A lock that another program holds, for tests of what waits for it.
#pragma once

#include <memory>
#include <string>

#include "localdb/connection.h"

namespace qor::testing {

// Holds a database's write lock (SQLite) or a table's lock (PostgreSQL) on a connection of its
// own until destroyed, as another program would.
class HeldLock {
 public:
  // What the PostgreSQL lock keeps from others: every use of the table, or only writing it
  // (readers pass, as they pass SQLite's write lock in WAL mode).
  enum Kept { kEveryUse, kWriting };

  HeldLock(std::unique_ptr<localdb::Connection> connection, const std::string& table,
           Kept kept = kEveryUse)
      : connection_(std::move(connection)) {
    if (connection_->dialect() == localdb::Dialect::kSqlite) {
      connection_->Execute("BEGIN EXCLUSIVE");
      sqlite_ = true;
    } else {
      connection_->BeginTransaction();
      connection_->Execute(
          "LOCK TABLE " + table +
          (kept == kEveryUse ? " IN ACCESS EXCLUSIVE MODE" : " IN EXCLUSIVE MODE"));
    }
  }
  ~HeldLock() {
    if (sqlite_) connection_->Execute("ROLLBACK");
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  std::unique_ptr<localdb::Connection> connection_;
  bool sqlite_ = false;
};

}  // namespace qor::testing
