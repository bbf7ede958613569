#include "store/sqlite/sqlite_database.h"

#include <sqlite3.h>

#include <string>

#include "store/connection_pool.h"

namespace snapveil::service {
namespace {

struct SqliteConnection {
  sqlite3* handle = nullptr;
  ~SqliteConnection() { sqlite3_close_v2(handle); }
};

std::string error_of(sqlite3* db) { return std::string("SQLite: ") + sqlite3_errmsg(db); }

Done run_plain(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    return std::unexpected(internal_failure(error_of(db)));
  return {};
}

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
      rc = sqlite3_bind_text64(stmt, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) return std::unexpected(internal_failure(error_of(db)));
  }
  return {};
}

class SqliteSession final : public SqlSession {
 public:
  explicit SqliteSession(sqlite3* db) : db_(db) {}

  Result<SqlRows> query(std::string_view sql, const SqlParams& params) override {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
      return std::unexpected(internal_failure(error_of(db_)));
    }
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> owner(stmt, &sqlite3_finalize);
    if (auto bound = bind_all(db_, stmt, params); !bound) return std::unexpected(bound.error());
    SqlRows rows;
    for (;;) {
      const int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) return std::unexpected(internal_failure(error_of(db_)));
      SqlRow row;
      const int columns = sqlite3_column_count(stmt);
      row.columns.reserve(columns);
      for (int c = 0; c < columns; ++c) {
        if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
          row.columns.emplace_back(std::nullopt);
        } else {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
          row.columns.emplace_back(std::string(text, sqlite3_column_bytes(stmt, c)));
        }
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  Done lock_schema() override { return {}; }  // BEGIN IMMEDIATE already holds the write lock.

 private:
  sqlite3* db_;
};

class SqliteDatabase final : public Database {
 public:
  explicit SqliteDatabase(std::filesystem::path file) : file_(std::move(file)) {}

  Result<std::unique_ptr<SqliteConnection>> open(bool create) {
    auto connection = std::make_unique<SqliteConnection>();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(file_.c_str(), &connection->handle, flags, nullptr) != SQLITE_OK) {
      const std::string message = connection->handle ? sqlite3_errmsg(connection->handle) : "out of memory";
      return std::unexpected(internal_failure("Could not open the database " + file_.string() + ": " + message + "."));
    }
    sqlite3_busy_timeout(connection->handle, 10000);
    sqlite3_extended_result_codes(connection->handle, 1);
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"}) {
      if (auto done = run_plain(connection->handle, pragma); !done) {
        return std::unexpected(
            internal_failure("Could not open the database " + file_.string() + ": " + done.error().message + "."));
      }
    }
    return connection;
  }

  Done transact(const std::function<Done(SqlSession&)>& work) override {
    auto connection = pool.take();
    if (!connection) {
      auto opened = open(false);
      if (!opened) return std::unexpected(opened.error());
      connection = std::move(*opened);
    }
    sqlite3* db = connection->handle;
    if (auto begun = run_plain(db, "BEGIN IMMEDIATE"); !begun) return std::unexpected(begun.error());
    SqliteSession session(db);
    Done outcome = work(session);
    if (outcome) outcome = run_plain(db, "COMMIT");
    if (!outcome) run_plain(db, "ROLLBACK");
    if (sqlite3_get_autocommit(db)) pool.give_back(std::move(connection));
    return outcome;
  }

 private:
  std::filesystem::path file_;

 public:
  ConnectionPool<SqliteConnection> pool;
};

}  // namespace

Result<std::unique_ptr<Database>> open_sqlite_database(const std::filesystem::path& file, bool create) {
  auto database = std::make_unique<SqliteDatabase>(file);
  auto first = database->open(create);
  if (!first) return std::unexpected(first.error());
  database->pool.give_back(std::move(*first));
  return std::unique_ptr<Database>(std::move(database));
}

}  // namespace snapveil::service
