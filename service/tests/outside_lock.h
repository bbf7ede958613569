#pragma once
// A session of the database's own client (psql, sqlite3) that holds the lock of account
// changes, or what a statement of the test's locks (on SQLite: the database's write lock),
// from its start until it is let go, as another node's transaction would; and who holds the
// lock of account changes on PostgreSQL.

#include <cstdio>
#include <string>

#include "test_backends.h"

namespace snapveil::service::testing {

class OutsideLock {
 public:
  OutsideLock(Backend backend, const std::string& database,
              const std::string& postgres_lock =
                  "SELECT pg_advisory_xact_lock(" +
                  std::to_string(static_cast<std::int64_t>(TransactionLock::account_changes)) + ")") {
    const std::string client = backend == Backend::postgresql ? "psql -qX" : "sqlite3";
    // Closed on exec: a node the test starts later must not hold the session's input open.
    session_ = popen((client + " '" + database + "' >/dev/null").c_str(), "we");
    // sqlite3 waits for the write lock, as a node would, rather than fail at once when the
    // node under test writes at that moment.
    const std::string take =
        backend == Backend::postgresql ? "BEGIN; " + postgres_lock + ";\n" : ".timeout 60000\nBEGIN IMMEDIATE;\n";
    if (session_) {
      std::fputs(take.c_str(), session_);
      std::fflush(session_);
    }
  }
  ~OutsideLock() { release(); }
  OutsideLock(const OutsideLock&) = delete;
  OutsideLock& operator=(const OutsideLock&) = delete;

  /** Sends a further statement in the session's transaction, which runs once the ones before it have. */
  void run(const std::string& statement) {
    if (!session_) return;
    std::fputs((statement + ";\n").c_str(), session_);
    std::fflush(session_);
  }

  /** Lets the lock go; returns once the session has ended. */
  void release() {
    if (!session_) return;
    std::fputs("ROLLBACK;\n", session_);
    pclose(session_);
    session_ = nullptr;
  }

 private:
  FILE* session_ = nullptr;
};

/** Sessions that hold (granted) or wait for (not granted) the lock of account changes. */
inline std::int64_t lock_sessions(Database& database, bool granted) {
  return query_rows(database,
                    "SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND objid::bigint = $1 AND granted = "
                    "($2 = 1)",
                    {static_cast<std::int64_t>(TransactionLock::account_changes), std::int64_t{granted}})[0]
      .integer(0);
}

}  // namespace snapveil::service::testing
