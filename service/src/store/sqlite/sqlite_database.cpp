/*
 * Stores the service's data in one SQLite file, behind the same Database interface as the shared
 * back end. Each SqliteConnection keeps its prepared statements, and run() binds $n parameters,
 * steps a statement and returns every column as text. transact_by queues this process's writers on
 * a mutex, takes a pooled connection or opens one, and begins the transaction: IMMEDIATE for
 * writes, deferred for reads. It then hands the work a SqliteSession, commits or rolls back, and
 * pools the connection again only when no transaction is left open on it. open_sqlite_database
 * opens the first connection at once, so that an unopenable file fails at start.
 */
#include "store/sqlite/sqlite_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

#include "store/connection_pool.h"

namespace snapveil::service {
namespace {

std::string error_of(sqlite3* db) { return std::string("SQLite: ") + sqlite3_errmsg(db); }

/** A write lock held past the wait limit (by another process) is a busy database, anything else internal. */
Failure failure_of(sqlite3* db) {
  // The low byte of an extended result code is its primary code, so extended busy or locked codes
  // are classed as busy too.
  const int code = sqlite3_extended_errcode(db) & 0xff;
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED) return database_busy(error_of(db));
  return internal_failure(error_of(db));
}

/** A connection and its statements, each prepared once and reused. */
struct SqliteConnection {
  // Owned: closed by the destructor, even when sqlite3_open_v2 failed but still allocated a
  // handle.
  sqlite3* handle = nullptr;
  // Keyed by the full SQL text, so two texts that differ only in spacing are prepared separately.
  std::unordered_map<std::string, sqlite3_stmt*> statements;

  ~SqliteConnection() {
    // The statements are finalized before the handle is closed, so closing leaves no statement of
    // this connection behind.
    for (auto& entry : statements) sqlite3_finalize(entry.second);
    sqlite3_close_v2(handle);
  }

  // A failed prepare is not cached and is reported as internal, never busy, so the same text is
  // prepared again on its next use.
  Result<sqlite3_stmt*> prepared(std::string_view sql) {
    auto found = statements.find(std::string(sql));
    if (found != statements.end()) return found->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(handle, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                           nullptr) != SQLITE_OK) {
      return std::unexpected(internal_failure(error_of(handle)));
    }
    statements.emplace(std::string(sql), stmt);
    return stmt;
  }
};

Done run_plain(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return std::unexpected(failure_of(db));
  return {};
}

// Maps each parameter by its name: "$2" binds params[1]. With params {a, b, c}, a statement using
// $1 and $3 binds a and c, and b is left unused. A parameter with no $ name, or one past the end
// of params, fails.
Done bind_all(sqlite3* db, sqlite3_stmt* stmt, const SqlParams& params) {
  const int count = sqlite3_bind_parameter_count(stmt);
  for (int i = 1; i <= count; ++i) {
    const char* name = sqlite3_bind_parameter_name(stmt, i);
    // Parameters are written $1, $2, ... in every statement.
    const std::size_t index = name && name[0] == '$' ? std::stoul(name + 1) : 0;
    if (index == 0 || index > params.size()) return std::unexpected(internal_failure("SQLite: unbound parameter"));
    const SqlValue& value = params[index - 1];
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value)) {
      rc = sqlite3_bind_null(stmt, i);
    } else if (const auto* n = std::get_if<std::int64_t>(&value)) {
      rc = sqlite3_bind_int64(stmt, i, *n);
    } else {
      const auto& text = std::get<std::string>(value);
      // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string need not outlive the
      // statement.
      rc = sqlite3_bind_text64(stmt, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) return std::unexpected(internal_failure(error_of(db)));
  }
  return {};
}

/** Runs one statement of the connection and leaves it reset for its next use. */
Result<SqlRows> run(SqliteConnection& connection, std::string_view sql, const SqlParams& params) {
  sqlite3* db = connection.handle;
  auto prepared = connection.prepared(sql);
  if (!prepared) return std::unexpected(prepared.error());
  sqlite3_stmt* stmt = *prepared;
  // The deleter resets the statement and clears its bindings on every return, failures included,
  // so the cached statement is ready for its next use and leaves no read open.
  const auto reset = [](sqlite3_stmt* s) {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  };
  std::unique_ptr<sqlite3_stmt, decltype(reset)> in_use(stmt, reset);
  if (auto bound = bind_all(db, stmt, params); !bound) return std::unexpected(bound.error());
  SqlRows rows;
  for (;;) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    // Anything other than a row or the end is classed by failure_of: a busy database or an
    // internal failure.
    if (rc != SQLITE_ROW) return std::unexpected(failure_of(db));
    SqlRow row;
    const int columns = sqlite3_column_count(stmt);
    row.columns.reserve(columns);
    for (int c = 0; c < columns; ++c) {
      if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
        row.columns.emplace_back(std::nullopt);
      } else {
        // SQLite turns integers and reals into their text here; column_text is read before
        // column_bytes so the length matches that text.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        row.columns.emplace_back(std::string(text, sqlite3_column_bytes(stmt, c)));
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Runs a statement for its effect and drops any rows.
Done run_done(SqliteConnection& connection, std::string_view sql) {
  auto ran = run(connection, sql, {});
  if (!ran) return std::unexpected(ran.error());
  return {};
}

class SqliteSession final : public SqlSession {
 public:
  SqliteSession(SqliteConnection& connection, Access access) : connection_(connection), access_(access) {}

  Result<SqlRows> query(std::string_view sql, const SqlParams& params) override {
    return run(connection_, sql, params);
  }

  // A writing transaction began with BEGIN IMMEDIATE and holds the database's one write lock.
  Done hold(TransactionLock) override {
    if (access_ == Access::write) return {};
    return std::unexpected(internal_failure("SQLite: a lock was asked for in a reading transaction"));
  }
  // The names are ignored: the database-wide write lock already covers each of them.
  Done hold(TransactionLock kind, const std::vector<std::string>&) override { return hold(kind); }
  // Never returns false: a writer holds the lock already, and a reader gets the error from hold.
  Result<bool> try_hold(TransactionLock kind) override {
    if (auto held = hold(kind); !held) return std::unexpected(held.error());
    return true;
  }
  Result<bool> has_table(std::string_view name) override {
    // Only tables count: a view or index with that name gives false.
    auto rows = query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = $1", {std::string(name)});
    if (!rows) return std::unexpected(rows.error());
    return !rows->empty();
  }

 private:
  SqliteConnection& connection_;
  Access access_;
};

class SqliteDatabase final : public Database {
 public:
  SqliteDatabase(std::filesystem::path file, DatabaseLimits limits) : file_(std::move(file)), limits_(limits) {}

  // create is true only for the first connection; later ones open the existing file. NOMUTEX means
  // a connection serves one thread at a time, which the pool's take and give_back keep.
  Result<std::unique_ptr<SqliteConnection>> open(bool create) {
    auto connection = std::make_unique<SqliteConnection>();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(file_.c_str(), &connection->handle, flags, nullptr) != SQLITE_OK) {
      const std::string message = connection->handle ? sqlite3_errmsg(connection->handle) : "out of memory";
      return std::unexpected(internal_failure("Could not open the database " + file_.string() + ": " + message + "."));
    }
    // A first busy timeout, which transact_by replaces with the time left before each
    // transaction's deadline.
    sqlite3_busy_timeout(connection->handle, static_cast<int>(limits_.wait.count()));
    // Needed for failure_of, which reads the extended code.
    sqlite3_extended_result_codes(connection->handle, 1);
    // WAL lets deferred readers read their snapshot while a writer writes. foreign_keys holds per
    // connection, so every new connection sets it.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"}) {
      if (auto done = run_plain(connection->handle, pragma); !done) {
        return std::unexpected(
            internal_failure("Could not open the database " + file_.string() + ": " + done.error().message + "."));
      }
    }
    return connection;
  }

  // Writers take the write lock at BEGIN IMMEDIATE, so a guard that reads and then writes
  // sees no other writer in between; readers begin deferred and read their WAL snapshot
  // beside the writer. The writers of this process queue on a mutex, which wakes the next
  // one at once, rather than in SQLite's busy handler, which sleeps; the busy handler is
  // left to writers of other processes (the command line). Both waits end at the deadline.
  Done transact_by(Deadline deadline, const std::function<Done(SqlSession&)>& work, Access access) override {
    // Only writers take the mutex, and it is held until this function returns, after COMMIT or
    // ROLLBACK, so two writers of this process never overlap.
    std::unique_lock<std::timed_mutex> writing(writer_, std::defer_lock);
    if (access == Access::write && !writing.try_lock_until(deadline)) {
      return std::unexpected(database_busy("SQLite: the writes of this process queued past the deadline"));
    }
    auto connection = pool.take();
    if (!connection) {
      auto opened = open(false);
      if (!opened) return std::unexpected(opened.error());
      connection = std::move(*opened);
    }
    // Rounds up, so 0.4 ms left gives a 1 ms wait rather than none; a deadline already passed
    // gives 0, so a held lock fails at once.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    sqlite3_busy_timeout(connection->handle, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    // When BEGIN fails, the connection is not pooled again: it is dropped and closed on return.
    if (auto begun = run_done(*connection, access == Access::write ? "BEGIN IMMEDIATE" : "BEGIN"); !begun) {
      return std::unexpected(begun.error());
    }
    SqliteSession session(*connection, access);
    Done outcome = work(session);
    // A failed COMMIT turns the outcome into that failure, and the rollback below then runs.
    if (outcome) outcome = run_done(*connection, "COMMIT");
    if (!outcome) run_done(*connection, "ROLLBACK");
    // A connection still inside a transaction, for example after a failed ROLLBACK, is dropped and
    // closed rather than pooled.
    if (sqlite3_get_autocommit(connection->handle)) pool.give_back(std::move(connection));
    return outcome;
  }

  Done transact(const std::function<Done(SqlSession&)>& work, Access access) override {
    return transact_by(std::chrono::steady_clock::now() + limits_.wait, work, access);
  }

  // The waits are the process's own (the write lock's): a slow machine makes them busy, never unreachable.
  Done transact_briefly(std::chrono::milliseconds brief, const std::function<Done(SqlSession&)>& work) override {
    // The deadline is the brief span alone, not limits_.wait: both the mutex wait and the busy
    // wait end by then.
    return transact_by(std::chrono::steady_clock::now() + brief, work, Access::write);
  }

  // The node builds its indexes before it serves; only the command line's writes wait meanwhile.
  Done build_index(std::string_view name, std::string_view definition, const SchemaReport&) override {
    // IF NOT EXISTS lets a second build of the same index do nothing; the name and definition go
    // into the SQL text, and each distinct text is prepared and cached on its connection.
    const std::string statement = "CREATE INDEX IF NOT EXISTS " + std::string(name) + " ON " + std::string(definition);
    return transact_by(
        std::chrono::steady_clock::now() + kSchemaWorkLimit,
        [&](SqlSession& session) -> Done {
          auto built = session.query(statement);
          if (!built) return std::unexpected(built.error());
          return {};
        },
        Access::write);
  }

 private:
  std::filesystem::path file_;
  DatabaseLimits limits_;
  // Queues the writers of this process; try_lock_until lets each give up at its own deadline.
  std::timed_mutex writer_;

 public:
  // Public so that open_sqlite_database can put the first connection into it.
  ConnectionPool<SqliteConnection> pool;
};

}  // namespace

Result<std::unique_ptr<Database>> open_sqlite_database(const std::filesystem::path& file, bool create,
                                                       const DatabaseLimits& limits) {
  auto database = std::make_unique<SqliteDatabase>(file, limits);
  // Only this first open may create the file; the connection is then pooled for the first
  // transaction.
  auto first = database->open(create);
  if (!first) return std::unexpected(first.error());
  database->pool.give_back(std::move(*first));
  return std::unique_ptr<Database>(std::move(database));
}

}  // namespace snapveil::service
