#pragma once
// One storage interface over the embedded and the shared database: prepared statements
// with positional parameters ($1, $2, ...) and every unit of work inside one transaction.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/failure.h"

namespace snapveil::service {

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

/** A connection inside an open transaction. */
class SqlSession {
 public:
  virtual ~SqlSession() = default;
  /** Runs one statement with its parameters bound; never splices values into the text. */
  virtual Result<SqlRows> query(std::string_view sql, const SqlParams& params = {}) = 0;
  /** Serialises schema changes between processes sharing the database. */
  virtual Done lock_schema() = 0;
};

class Database {
 public:
  virtual ~Database() = default;
  /** Runs work in one transaction: committed when it succeeds, rolled back otherwise. */
  virtual Done transact(const std::function<Done(SqlSession&)>& work) = 0;

  /** The same with a result value. */
  template <typename T, typename Work>
  Result<T> transact_value(Work&& work) {
    std::optional<T> result;
    auto done = transact([&](SqlSession& s) -> Done {
      auto value = work(s);
      if (!value) return std::unexpected(value.error());
      result.emplace(std::move(*value));
      return {};
    });
    if (!done) return std::unexpected(done.error());
    return std::move(*result);
  }
};

}  // namespace snapveil::service
