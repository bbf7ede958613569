#include "store/postgres/postgres_database.h"

#include <libpq-fe.h>

#include "store/connection_pool.h"

namespace snapveil::service {
namespace {

struct PostgresConnection {
  PGconn* handle = nullptr;
  ~PostgresConnection() { PQfinish(handle); }
};

using ResultHandle = std::unique_ptr<PGresult, decltype(&PQclear)>;

/** The primary message only: the detail lines may quote row values. */
std::string error_of(PGconn* db, const PGresult* result) {
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  return std::string("PostgreSQL: ") + (primary ? primary : PQerrorMessage(db));
}

Result<SqlRows> execute(PGconn* db, std::string_view sql, const SqlParams& params) {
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
  const std::string statement(sql);
  ResultHandle result(
      PQexecParams(db, statement.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0),
      &PQclear);
  const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    return std::unexpected(internal_failure(error_of(db, result.get())));
  }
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

class PostgresSession final : public SqlSession {
 public:
  explicit PostgresSession(PGconn* db) : db_(db) {}
  Result<SqlRows> query(std::string_view sql, const SqlParams& params) override { return execute(db_, sql, params); }
  Done lock_schema() override {
    auto locked = execute(db_, "SELECT pg_advisory_xact_lock(7346021)", {});
    if (!locked) return std::unexpected(locked.error());
    return {};
  }

 private:
  PGconn* db_;
};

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

  Done transact(const std::function<Done(SqlSession&)>& work) override {
    auto connection = pool.take();
    if (connection && PQstatus(connection->handle) != CONNECTION_OK) connection.reset();
    if (!connection) {
      auto connected = connect();
      if (!connected) return std::unexpected(connected.error());
      connection = std::move(*connected);
    }
    PGconn* db = connection->handle;
    if (auto begun = execute(db, "BEGIN", {}); !begun) return std::unexpected(begun.error());
    PostgresSession session(db);
    Done outcome = work(session);
    if (outcome) {
      if (auto committed = execute(db, "COMMIT", {}); !committed) outcome = std::unexpected(committed.error());
    } else {
      execute(db, "ROLLBACK", {});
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
