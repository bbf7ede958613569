#include "store/postgres/postgres_database.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "store/connection_pool.h"
#include "store/postgres/postgres_connection.h"

namespace snapveil::service {
namespace {

using Connection = std::unique_ptr<PostgresConnection>;

/** How often a node that waits for another's schema step asks for the lock again, and says so. */
constexpr std::chrono::milliseconds kSchemaLockPoll{500};
constexpr std::chrono::seconds kSchemaWaitReport{5};

/** Who holds the lock of schema additions ($1): the server's process, its program, where it
 *  connects from, what it does and for how long. */
constexpr std::string_view kSchemaLockHolderSql =
    "SELECT a.pid, COALESCE(NULLIF(a.application_name, ''), 'a client'), COALESCE(host(a.client_addr), "
    "'a local socket'), COALESCE(a.state, 'unknown'), COALESCE(EXTRACT(EPOCH FROM now() - a.state_change)::bigint, 0) "
    "FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid WHERE l.locktype = 'advisory' AND l.granted AND "
    "l.classid = 0 AND l.objid::bigint = $1 AND l.objsubid = 1 LIMIT 1";

/** The holder as the log says it: never what it runs, which may hold a client's data. */
std::string schema_lock_holder(const SqlRow& holder) {
  return "the lock of schema additions is held by PostgreSQL process " + holder.text(0) + " (" + holder.text(1) +
         " from " + holder.text(2) + ", " + holder.text(3) + " for " + holder.text(4) +
         " s); if that node no longer runs, end its process with SELECT pg_terminate_backend(" + holder.text(0) + ")";
}

/** The pause before work that lost a conflict runs again: the transaction that won goes on meanwhile. */
constexpr std::chrono::milliseconds kConflictPause{10};

class PostgresDatabase;

/** When some work's waits end: those for the server's answers, and those on the server (its
 *  statements, its lock waits), which the server ends itself, no later. */
struct WorkDeadlines {
  Deadline answers;
  Deadline server;
};

/** FNV-1a: the same on every node, unlike std::hash. */
std::int32_t name_hash(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (const unsigned char c : name) hash = (hash ^ c) * 16777619u;
  return static_cast<std::int32_t>(hash);
}

// A writing unit of work is one transaction, its BEGIN sent in the round trip of its first
// statement. A reading unit sends no BEGIN: each of its round trips is a transaction of its own,
// as the statements of a pipeline up to its sync are, at the connection's REPEATABLE READ, so
// that they read one snapshot. Reading work that sends its statements together is thus one
// transaction in one round trip. Each round trip first tells the server the time left before
// the server's deadline, by which the server ends the work's statements and lock waits itself;
// the answers are waited for until the work's own deadline, the same or later.
class PostgresSession final : public SqlSession {
 public:
  PostgresSession(PostgresDatabase& database, Connection& connection, bool pooled, Access access,
                  const WorkDeadlines& deadlines)
      : database_(database), connection_(connection), pooled_(pooled), access_(access), deadlines_(deadlines) {}

  Result<SqlRows> query(std::string_view sql, const SqlParams& params) override {
    const PostgresStatement statement{sql, &params};
    auto rows = flight({&statement, 1});
    if (!rows) return std::unexpected(rows.error());
    return std::move(rows->front());
  }

  Result<std::vector<SqlRows>> query_all(std::span<const SqlQuery> queries) override {
    std::vector<PostgresStatement> statements;
    statements.reserve(queries.size());
    for (const auto& one : queries) statements.push_back({one.sql, &one.params});
    return flight(statements);
  }

  Result<SqlRows> query_waiting(std::string_view sql, const SqlParams& params) override {
    if (auto writing = in_writing_transaction(); !writing) return std::unexpected(writing.error());
    return wait_for_lock(sql, params);
  }

  Result<SqlRows> query_skipping_held(std::string_view select, const SqlParams& params) override {
    if (auto writing = in_writing_transaction(); !writing) return std::unexpected(writing.error());
    return query(std::string(select) + " FOR UPDATE SKIP LOCKED", params);
  }

  // Advisory locks end with the transaction; every later statement of READ COMMITTED work
  // then reads what the previous holder committed.
  Done hold(TransactionLock lock) override {
    auto locked = query_waiting("SELECT pg_advisory_xact_lock($1)", {static_cast<std::int64_t>(lock)});
    if (!locked) return std::unexpected(locked.error());
    return {};
  }
  // A name's lock is the pair (kind, 32-bit hash of the name), apart from the single-number
  // locks above. Taken in the order of the hashes, so two callers never wait for each other
  // in a circle; names that share a hash only share a lock.
  Done hold(TransactionLock kind, const std::vector<std::string>& names) override {
    std::vector<std::int32_t> hashes;
    for (const auto& name : names) hashes.push_back(name_hash(name));
    std::ranges::sort(hashes);
    const auto repeated = std::ranges::unique(hashes);
    hashes.erase(repeated.begin(), repeated.end());
    for (const std::int32_t hash : hashes) {
      auto locked = query_waiting("SELECT pg_advisory_xact_lock(CAST($1 AS INTEGER), CAST($2 AS INTEGER))",
                                  {static_cast<std::int64_t>(kind), std::int64_t{hash}});
      if (!locked) return std::unexpected(locked.error());
    }
    return {};
  }

  Result<bool> try_hold(TransactionLock lock) override {
    if (auto writing = in_writing_transaction(); !writing) return std::unexpected(writing.error());
    auto taken = query("SELECT pg_try_advisory_xact_lock($1)", {static_cast<std::int64_t>(lock)});
    if (!taken) return std::unexpected(taken.error());
    return taken->front().text(0) == "t";
  }

  Result<bool> has_table(std::string_view name) override {
    auto found = query("SELECT to_regclass($1) IS NOT NULL", {std::string(name)});
    if (!found) return std::unexpected(found.error());
    return found->front().text(0) == "t";
  }

  bool begun() const { return begun_; }
  /** Whether the server ended the transaction for a deadlock or a serialization failure. */
  bool conflict() const { return conflict_; }

 private:
  /** Locks are held by writing transactions only: a reading unit has no transaction to hold them. */
  Done in_writing_transaction() const {
    if (access_ == Access::write) return {};
    return std::unexpected(internal_failure("PostgreSQL: a lock was asked for in a reading transaction"));
  }

  /** Runs a statement that waits for a lock (advisory or a row's), waiting in slices (the
   *  connection's lock_slice, see lock_waits.h) until the server's deadline: each slice inside a
   *  savepoint, to which a slice that ended without the lock rolls back. The statement's rows. */
  Result<SqlRows> wait_for_lock(std::string_view sql, const SqlParams& params);

  /** Sends the statements in one round trip; the first of a writing unit opens its transaction. */
  Result<std::vector<SqlRows>> flight(std::span<const PostgresStatement> statements);

  PostgresDatabase& database_;
  Connection& connection_;
  bool pooled_;
  Access access_;
  WorkDeadlines deadlines_;
  bool first_ = true;
  bool begun_ = false;
  bool conflict_ = false;
};

class PostgresDatabase final : public Database {
 public:
  PostgresDatabase(std::string address, DatabaseLimits limits) : address_(std::move(address)), limits_(limits) {}

  Result<Connection> connect(Deadline deadline) { return PostgresConnection::open(address_, limits_, deadline); }

  Done transact_by(Deadline deadline, const std::function<Done(SqlSession&)>& work, Access access) override {
    return transact_within(WorkDeadlines{deadline, deadline}, work, access);
  }

  Done transact(const std::function<Done(SqlSession&)>& work, Access access) override {
    return transact_by(std::chrono::steady_clock::now() + limits_.wait, work, access);
  }

  Done transact_briefly(std::chrono::milliseconds brief, const std::function<Done(SqlSession&)>& work) override {
    const auto now = std::chrono::steady_clock::now();
    return transact_within(WorkDeadlines{now + limits_.wait, now + std::min(brief, limits_.wait)}, work, Access::write);
  }

  // On a connection of its own, whose settings it changes, outside every transaction. The lock
  // of additions, held for the whole build (as a session's lock, taken after the one before
  // lets it go), tells a build that another node has under way from what an interrupted one left.
  // A node that waits for it asks again every moment without queueing, so that it can look
  // meanwhile whether the index has been built and say who keeps it waiting.
  Done build_index(std::string_view name, std::string_view definition, const SchemaReport& report) override {
    const Deadline deadline = std::chrono::steady_clock::now() + kSchemaWorkLimit;
    auto connected = connect(std::chrono::steady_clock::now() + limits_.wait);
    if (!connected) return std::unexpected(connected.error());
    PostgresConnection& connection = **connected;
    const auto run = [&](std::string_view sql, const SqlParams* params = nullptr) -> Result<SqlRows> {
      const PostgresStatement statement{sql, params};
      auto rows = connection.exchange({&statement, 1}, deadline);
      if (!rows) return std::unexpected(rows.error());
      return std::move(rows->front());
    };
    const SqlParams lock = {static_cast<std::int64_t>(TransactionLock::schema_additions)};
    const SqlParams index = {std::string(name)};
    // Whether the index is there and valid; nullopt when there is none at all.
    const auto valid = [&]() -> Result<std::optional<bool>> {
      auto found =
          run("SELECT i.indisvalid FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid WHERE c.relname = $1 AND "
              "pg_table_is_visible(c.oid)",
              &index);
      if (!found) return std::unexpected(found.error());
      if (found->empty()) return std::nullopt;
      return found->front().text(0) == "t";
    };
    for (const std::string_view setting : {"SET statement_timeout = 0", "SET lock_timeout = 0"}) {
      if (auto done = run(setting); !done) return std::unexpected(done.error());
    }
    auto state = valid();
    for (auto said = std::chrono::steady_clock::time_point{};;) {
      if (!state) return std::unexpected(state.error());
      if (*state == true) return {};
      auto taken = run("SELECT pg_try_advisory_lock($1)", &lock);
      if (!taken) return std::unexpected(taken.error());
      if (taken->front().text(0) == "t") break;
      if (std::chrono::steady_clock::now() - said >= kSchemaWaitReport) {
        auto holder = run(kSchemaLockHolderSql, &lock);
        if (!holder) return std::unexpected(holder.error());
        if (!holder->empty()) {
          report("Waiting for another node's schema step before building the index " + std::string(name) + ": " +
                 schema_lock_holder(holder->front()));
          said = std::chrono::steady_clock::now();
        }
      }
      std::this_thread::sleep_for(kSchemaLockPoll);
      state = valid();
    }
    state = valid();
    if (!state) return std::unexpected(state.error());
    if (*state == true) return {};
    if (*state == false) {
      report("The index " + std::string(name) +
             " is invalid, as a build that was cut off leaves it: it is dropped and built again");
      if (auto dropped = run("DROP INDEX CONCURRENTLY IF EXISTS " + std::string(name)); !dropped) {
        return std::unexpected(dropped.error());
      }
    }
    auto built = run("CREATE INDEX CONCURRENTLY " + std::string(name) + " ON " + std::string(definition));
    if (!built) return std::unexpected(built.error());
    return {};
  }

  ConnectionPool<PostgresConnection> pool;

 private:
  // Work that met a deadlock or a serialization failure runs again on the same connection, in a
  // new transaction, while the server's deadline allows: the server rolled back everything of
  // the try, so nothing is applied twice.
  Done transact_within(const WorkDeadlines& deadlines, const std::function<Done(SqlSession&)>& work, Access access) {
    Connection connection = pool.take();
    bool pooled = connection != nullptr;
    if (!connection) {
      auto connected = connect(deadlines.answers);
      if (!connected) return std::unexpected(connected.error());
      connection = std::move(*connected);
    }
    for (;;) {
      PostgresSession session(*this, connection, pooled, access, deadlines);
      Done outcome = work(session);
      bool conflict = session.conflict();
      if (session.begun()) {
        if (outcome && !conflict) {
          const PostgresStatement commit{"COMMIT"};
          if (auto committed = connection->exchange({&commit, 1}, deadlines.answers); !committed) {
            outcome = std::unexpected(committed.error());
            conflict = connection->conflict();
          }
        } else {
          connection->send_closing("ROLLBACK", deadlines.answers);
        }
      }
      if (!conflict || connection->broken()) {
        if (!connection->broken()) pool.give_back(std::move(connection));
        return outcome;
      }
      if (std::chrono::steady_clock::now() + kConflictPause >= deadlines.server) {
        pool.give_back(std::move(connection));
        return std::unexpected(database_busy(outcome ? "PostgreSQL: the transaction was ended by a conflict"
                                                     : outcome.error().log_text()));
      }
      std::this_thread::sleep_for(kConflictPause);
      pooled = false;
    }
  }

  std::string address_;
  DatabaseLimits limits_;
};

Result<SqlRows> PostgresSession::wait_for_lock(std::string_view sql, const SqlParams& params) {
  for (;;) {
    const SqlParams slice = {
        std::to_string(std::min(connection_->lock_slice(), server_limit(deadlines_.server)).count())};
    const PostgresStatement statements[] = {
        {"SAVEPOINT lock_wait"}, {"SELECT set_config('lock_timeout', $1, true)", &slice}, {sql, &params}};
    auto locked = flight(statements);
    if (locked) return std::move(locked->back());
    if (!connection_->lock_not_available() || std::chrono::steady_clock::now() >= deadlines_.server) {
      return std::unexpected(locked.error());
    }
    const PostgresStatement back{"ROLLBACK TO SAVEPOINT lock_wait"};
    if (auto rolled_back = connection_->exchange({&back, 1}, deadlines_.answers); !rolled_back) {
      return std::unexpected(rolled_back.error());
    }
  }
}

Result<std::vector<SqlRows>> PostgresSession::flight(std::span<const PostgresStatement> statements) {
  if (std::chrono::steady_clock::now() >= deadlines_.server) {
    return std::unexpected(database_busy("PostgreSQL: the time for the database ran out before a statement"));
  }
  const bool first = std::exchange(first_, false);
  const bool opens = first && access_ == Access::write;
  const SqlParams limits = server_limits(deadlines_.server);
  std::vector<PostgresStatement> sent;
  sent.reserve(statements.size() + 2);
  if (opens) sent.push_back({"BEGIN ISOLATION LEVEL READ COMMITTED"});
  sent.push_back({kServerLimitsSql, &limits});
  sent.insert(sent.end(), statements.begin(), statements.end());
  auto rows = connection_->exchange(sent, deadlines_.answers);
  if (!rows && first && pooled_ && connection_->lost()) {
    // An idle connection that the server closed (it restarted, say) is found out here, before
    // any work was done on it: the flight goes again, once, on a new connection.
    auto fresh = database_.connect(deadlines_.answers);
    if (!fresh) return std::unexpected(fresh.error());
    connection_ = std::move(*fresh);
    pooled_ = false;
    rows = connection_->exchange(sent, deadlines_.answers);
  }
  if (first) begun_ = opens && !connection_->broken();
  if (!rows) {
    conflict_ = conflict_ || connection_->conflict();
    return std::unexpected(rows.error());
  }
  rows->erase(rows->begin(), rows->begin() + static_cast<std::ptrdiff_t>(sent.size() - statements.size()));
  return rows;
}

}  // namespace

Result<std::unique_ptr<Database>> open_postgres_database(const std::string& address, const DatabaseLimits& limits) {
  auto database = std::make_unique<PostgresDatabase>(address, limits);
  auto first = database->connect(std::chrono::steady_clock::now() + limits.wait);
  // At start the reason matters more than the advice to try again.
  if (!first) return std::unexpected(internal_failure(first.error().detail));
  database->pool.give_back(std::move(*first));
  return std::unique_ptr<Database>(std::move(database));
}

}  // namespace snapveil::service
