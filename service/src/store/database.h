#pragma once
// One storage interface over the embedded and the shared database: prepared statements
// with positional parameters ($1, $2, ...) and every unit of work inside one transaction.
// Work that only reads says so and never waits for writers.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/failure.h"

namespace snapveil::service {

/** How long work waits on the database: for a connection, for a lock, for a statement's answer.
 *  Past it the work fails with 503 and changes nothing. */
struct DatabaseLimits {
  std::chrono::milliseconds wait{5000};
};

/** The moment by which every wait of some work on the database has ended (a request's). */
using Deadline = std::chrono::steady_clock::time_point;

/** The 503 of a database that answers but not in time (a lock held elsewhere, too much work). */
inline Failure database_busy(std::string detail) {
  return unavailable("The account service is busy. Please try again shortly.", std::move(detail));
}
/** Whether the failure is the 503 of a database that answers but not in time. */
inline bool is_database_busy(const Failure& failure) {
  return failure.status == 503 && failure.message == database_busy("").message;
}
/** The 503 of a database that cannot be reached or stopped answering. */
inline Failure database_unreachable(std::string detail) {
  return unavailable("The account database cannot be reached. Please try again shortly.", std::move(detail));
}

/** A statement parameter: SQL NULL, an integer or a text. */
using SqlValue = std::variant<std::nullptr_t, std::int64_t, std::string>;
using SqlParams = std::vector<SqlValue>;

/** One result row; every column as text (integers in decimal), NULL as nullopt. */
struct SqlRow {
  std::vector<std::optional<std::string>> columns;

  const std::optional<std::string>& at(std::size_t i) const { return columns.at(i); }
  std::string text(std::size_t i) const { return columns.at(i).value_or(""); }
  std::int64_t integer(std::size_t i) const;
  double number(std::size_t i) const;
  bool flag(std::size_t i) const { return integer(i) != 0; }
};
using SqlRows = std::vector<SqlRow>;

/** A statement with its parameters, for work that sends several at once. */
struct SqlQuery {
  std::string sql;
  SqlParams params;
};

/** Work that reads and then writes on what it read holds the lock of that kind of change, so
 *  that no other process or thread changes it in between. */
enum class TransactionLock : std::int64_t {
  schema = 7346021,
  account_changes = 7346022,
  policy_changes = 7346023,
  content_changes = 7346024,
  sign_in_brakes = 7346025,
  session_tokens = 7346026,
  /** Named schema additions; apart from `schema`, which nodes of the release before take at start. */
  schema_additions = 7346027,
  /** The removal of what the database keeps no longer, by one node at a time. */
  retention = 7346028,
};

/** Where schema work says what it does and what it waits for: the node's log. */
using SchemaReport = std::function<void(const std::string&)>;

/** How long schema work may take: far beyond any request's limit (an index of a large table is
 *  built for as long as it takes); the bound only ends a wait on a database that never answers. */
inline constexpr std::chrono::hours kSchemaWorkLimit{24};

/** Whether a transaction writes: writers queue behind each other, readers behind nobody. */
enum class Access { read, write };

/** A connection inside an open transaction. */
class SqlSession {
 public:
  virtual ~SqlSession() = default;
  /** Runs one statement with its parameters bound; never splices values into the text. */
  virtual Result<SqlRows> query(std::string_view sql, const SqlParams& params = {}) = 0;
  /** Runs statements that need none of each other's rows, in one round trip where the back
   *  end has round trips; the rows of each in order. */
  virtual Result<std::vector<SqlRows>> query_all(std::span<const SqlQuery> queries) {
    std::vector<SqlRows> all;
    for (const auto& one : queries) {
      auto rows = query(one.sql, one.params);
      if (!rows) return std::unexpected(rows.error());
      all.push_back(std::move(*rows));
    }
    return all;
  }
  /** Runs a statement that may wait for rows that another transaction changed and has not
   *  committed yet (an UPDATE, a DELETE, an upsert of a row others write too), in a writing
   *  transaction. Where waits for a row queue (PostgreSQL), it waits the way hold() does, so
   *  that a frozen node's transactions queued for a row drop out of the queue instead of taking
   *  the row's lock one after another; where a writer holds the whole database, a plain query. */
  virtual Result<SqlRows> query_waiting(std::string_view sql, const SqlParams& params = {}) {
    return query(sql, params);
  }
  /** Runs a SELECT and takes the rows it gives for the rest of the transaction, passing over
   *  rows that another transaction holds (PostgreSQL: FOR UPDATE SKIP LOCKED), so that it never
   *  waits for them; where a writer holds the whole database, a plain query. */
  virtual Result<SqlRows> query_skipping_held(std::string_view select, const SqlParams& params) {
    return query(select, params);
  }
  /** Waits for the lock and holds it until the transaction ends (writing transactions only). */
  virtual Done hold(TransactionLock lock) = 0;
  /** The same for named things of the kind (sign-in brakes, say): only work on one of the
   *  same names waits. A transaction names all it needs in one call, which takes them in an
   *  order shared by every caller. */
  virtual Done hold(TransactionLock kind, const std::vector<std::string>& names) = 0;
  /** Takes the lock when it is free and holds it until the transaction ends; false when another
   *  transaction holds it (writing transactions only). */
  virtual Result<bool> try_hold(TransactionLock lock) = 0;
  /** Whether the schema has the table. */
  virtual Result<bool> has_table(std::string_view name) = 0;
};

class Database {
 public:
  virtual ~Database() = default;
  /** Runs work in one transaction: committed when it succeeds, rolled back otherwise. Reading
   *  work (which must not write) sees committed data only and never waits for a writer. Every
   *  wait on the database, for a connection, a lock or a statement's answer, ends by the
   *  deadline; past it the work fails with 503 and changes nothing. Work that the database
   *  ended for a deadlock or a serialization failure runs again from its start, in a new
   *  transaction, while the deadline allows (work must keep nothing of a try that failed):
   *  past it, the 503 of a busy database. */
  virtual Done transact_by(Deadline deadline, const std::function<Done(SqlSession&)>& work, Access access) = 0;
  /** The same within the database's wait limit from now. */
  virtual Done transact(const std::function<Done(SqlSession&)>& work, Access access = Access::write) = 0;
  /** Writing work as transact() runs it, with a shorter bound on the database's own waits: each
   *  wait for a lock, and on a database server each statement, ends within `brief` with the 503
   *  of a busy database, while the server's answers are waited for within the wait limit. Work
   *  that others queue behind while it waits for a lock (a schema step's change of a table)
   *  holds them up no longer than `brief`, and a server that a busy machine keeps from answering
   *  in time leaves the work busy, to be tried again, rather than unreachable. */
  virtual Done transact_briefly(std::chrono::milliseconds brief, const std::function<Done(SqlSession&)>& work) = 0;

  /** Builds the index (`definition`: its table and columns) unless it is built already, under
   *  no request's time limit and without holding up the reads and writes of its table: on
   *  PostgreSQL concurrently and outside a transaction, after dropping what an interrupted build
   *  of it left (an invalid index), one node at a time; on SQLite in a transaction of its own.
   *  A node that waits for another's build says in the report every few seconds what it waits
   *  for, and goes on as soon as the index is built, by whichever node. */
  virtual Done build_index(std::string_view name, std::string_view definition, const SchemaReport& report) = 0;

  /** The same with a result value. */
  template <typename T, typename Work>
  Result<T> transact_value(Work&& work, Access access = Access::write) {
    std::optional<T> result;
    auto done = transact(
        [&](SqlSession& s) -> Done {
          auto value = work(s);
          if (!value) return std::unexpected(value.error());
          result.emplace(std::move(*value));
          return {};
        },
        access);
    if (!done) return std::unexpected(done.error());
    return std::move(*result);
  }
};

}  // namespace snapveil::service
