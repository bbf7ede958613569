#include "store/postgres/postgres_database.h"

#include <libpq-fe.h>

#include <algorithm>
#include <string>
#include <unordered_map>

#include "store/connection_pool.h"

namespace snapveil::service {
namespace {

/** A connection and the names of the statements prepared on it, by their text. */
struct PostgresConnection {
  PGconn* handle = nullptr;
  std::unordered_map<std::string, std::string> statements;
  ~PostgresConnection() { PQfinish(handle); }
};

using ResultHandle = std::unique_ptr<PGresult, decltype(&PQclear)>;

/** The primary message only: the detail lines may quote row values. */
std::string error_of(PGconn* db, const PGresult* result) {
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  return std::string("PostgreSQL: ") + (primary ? primary : PQerrorMessage(db));
}

Result<ResultHandle> checked(PGconn* db, PGresult* raw) {
  ResultHandle result(raw, &PQclear);
  const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    return std::unexpected(internal_failure(error_of(db, result.get())));
  }
  return result;
}

/** The name of the statement prepared on the connection, preparing it on first use. */
Result<std::string> prepared(PostgresConnection& connection, std::string_view sql) {
  std::string text(sql);
  auto found = connection.statements.find(text);
  if (found != connection.statements.end()) return found->second;
  std::string name = "s" + std::to_string(connection.statements.size());
  auto made = checked(connection.handle, PQprepare(connection.handle, name.c_str(), text.c_str(), 0, nullptr));
  if (!made) return std::unexpected(made.error());
  connection.statements.emplace(std::move(text), name);
  return name;
}

Result<SqlRows> execute(PostgresConnection& connection, std::string_view sql, const SqlParams& params) {
  std::vector<std::string> texts;
  texts.reserve(params.size());
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const auto& param : params) {
    if (std::holds_alternative<std::nullptr_t>(param)) {
      texts.emplace_back();
      values.push_back(nullptr);
    } else if (const auto* n = std::get_if<std::int64_t>(&param)) {
      texts.push_back(std::to_string(*n));
      values.push_back(texts.back().c_str());
    } else {
      texts.push_back(std::get<std::string>(param));
      values.push_back(texts.back().c_str());
    }
  }
  auto name = prepared(connection, sql);
  if (!name) return std::unexpected(name.error());
  auto ran =
      checked(connection.handle, PQexecPrepared(connection.handle, name->c_str(), static_cast<int>(values.size()),
                                                values.data(), nullptr, nullptr, 0));
  if (!ran) return std::unexpected(ran.error());
  const ResultHandle& result = *ran;
  SqlRows rows;
  const int count = PQntuples(result.get());
  const int columns = PQnfields(result.get());
  rows.reserve(count);
  for (int r = 0; r < count; ++r) {
    SqlRow row;
    row.columns.reserve(columns);
    for (int c = 0; c < columns; ++c) {
      if (PQgetisnull(result.get(), r, c)) {
        row.columns.emplace_back(std::nullopt);
      } else {
        row.columns.emplace_back(std::string(PQgetvalue(result.get(), r, c), PQgetlength(result.get(), r, c)));
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

/** FNV-1a: the same on every node, unlike std::hash. */
std::int32_t name_hash(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (const unsigned char c : name) hash = (hash ^ c) * 16777619u;
  return static_cast<std::int32_t>(hash);
}

class PostgresSession final : public SqlSession {
 public:
  PostgresSession(PostgresConnection& connection, Access access) : connection_(connection), access_(access) {}
  Result<SqlRows> query(std::string_view sql, const SqlParams& params) override {
    return execute(connection_, sql, params);
  }
  // Advisory locks end with the transaction; every later statement of READ COMMITTED work
  // then reads what the previous holder committed.
  Done hold(TransactionLock lock) override {
    if (access_ != Access::write) {
      return std::unexpected(internal_failure("PostgreSQL: a lock was asked for in a reading transaction"));
    }
    auto locked = execute(connection_, "SELECT pg_advisory_xact_lock($1)", {static_cast<std::int64_t>(lock)});
    if (!locked) return std::unexpected(locked.error());
    return {};
  }
  // A name's lock is the pair (kind, 32-bit hash of the name), apart from the single-number
  // locks above. Taken in the order of the hashes, so two callers never wait for each other
  // in a circle; names that share a hash only share a lock.
  Done hold(TransactionLock kind, const std::vector<std::string>& names) override {
    if (access_ != Access::write) {
      return std::unexpected(internal_failure("PostgreSQL: a lock was asked for in a reading transaction"));
    }
    std::vector<std::int32_t> hashes;
    for (const auto& name : names) hashes.push_back(name_hash(name));
    std::ranges::sort(hashes);
    const auto repeated = std::ranges::unique(hashes);
    hashes.erase(repeated.begin(), repeated.end());
    for (const std::int32_t hash : hashes) {
      auto locked = execute(connection_, "SELECT pg_advisory_xact_lock(CAST($1 AS INTEGER), CAST($2 AS INTEGER))",
                            {static_cast<std::int64_t>(kind), std::int64_t{hash}});
      if (!locked) return std::unexpected(locked.error());
    }
    return {};
  }

 private:
  PostgresConnection& connection_;
  Access access_;
};

/** A transaction control statement. */
Done control(PGconn* db, const char* sql) {
  auto done = checked(db, PQexec(db, sql));
  if (!done) return std::unexpected(done.error());
  return {};
}

class PostgresDatabase final : public Database {
 public:
  explicit PostgresDatabase(std::string address) : address_(std::move(address)) {}

  Result<std::unique_ptr<PostgresConnection>> connect() {
    auto connection = std::make_unique<PostgresConnection>();
    connection->handle = PQconnectdb(address_.c_str());
    if (!connection->handle || PQstatus(connection->handle) != CONNECTION_OK) {
      std::string message = connection->handle ? PQerrorMessage(connection->handle) : "out of memory";
      while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
      return std::unexpected(internal_failure("Could not connect to the PostgreSQL database: " + message));
    }
    PQsetNoticeProcessor(
        connection->handle, [](void*, const char*) {}, nullptr);
    return connection;
  }

  // Reading work runs its statements outside an explicit transaction: each reads what is
  // committed when it starts, as in a READ COMMITTED transaction, without the round trips
  // of BEGIN and COMMIT.
  Done transact(const std::function<Done(SqlSession&)>& work, Access access) override {
    auto connection = pool.take();
    if (connection && PQstatus(connection->handle) != CONNECTION_OK) connection.reset();
    if (!connection) {
      auto connected = connect();
      if (!connected) return std::unexpected(connected.error());
      connection = std::move(*connected);
    }
    PGconn* db = connection->handle;
    PostgresSession session(*connection, access);
    Done outcome;
    if (access == Access::read) {
      outcome = work(session);
    } else if (outcome = control(db, "BEGIN"); outcome) {
      outcome = work(session);
      if (outcome) {
        outcome = control(db, "COMMIT");
      } else {
        control(db, "ROLLBACK");
      }
    }
    if (PQstatus(db) == CONNECTION_OK && PQtransactionStatus(db) == PQTRANS_IDLE) pool.give_back(std::move(connection));
    return outcome;
  }

 private:
  std::string address_;

 public:
  ConnectionPool<PostgresConnection> pool;
};

}  // namespace

Result<std::unique_ptr<Database>> open_postgres_database(const std::string& address) {
  auto database = std::make_unique<PostgresDatabase>(address);
  auto first = database->connect();
  if (!first) return std::unexpected(first.error());
  database->pool.give_back(std::move(*first));
  return std::unique_ptr<Database>(std::move(database));
}

}  // namespace snapveil::service
