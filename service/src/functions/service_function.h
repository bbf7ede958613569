#pragma once
// A service function: named operations, each with the permission it needs and its handler.
// Handlers run inside the one transaction the dispatcher opens, which also writes the
// audit row a handler asks for; a reading operation's transaction only reads. What is slow
// and needs no database (a password hashed) an operation prepares before that transaction,
// outside every lock and the writers' queue.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "accounts/audit_log.h"
#include "auth/caller.h"
#include "service_context.h"

namespace snapveil::service {

/** What an operation prepared before its transaction. */
struct PreparedWork {
  /** A new password in the clear, to give the caller once. */
  std::string password;
  /** The hash of the new password (that one, or one the body gives). */
  std::string password_hash;
  /** The hash the new one replaces, as it was when the caller's password was checked. */
  std::string replaced_hash;
};

struct FunctionCall {
  ServiceContext& context;
  const Caller& caller;
  const nlohmann::json& body;
  const RequestOrigin& origin;
  SqlSession& session;
  /** The rows of the operation's reads_ahead, in their order. */
  std::span<const SqlRows> read_ahead;
  const PreparedWork& prepared;
};

struct FunctionReply {
  nlohmann::ordered_json body;
  std::optional<AuditEntry> audit;
};

using OperationHandler = std::function<Result<FunctionReply>(FunctionCall&)>;
/** Runs once the caller passed the operation's checks, before its transaction. */
using Preparation =
    std::function<Result<PreparedWork>(const ServiceContext&, const Caller&, const nlohmann::json& body)>;

struct Operation {
  std::string_view name;        // empty for a function without operations
  std::string_view permission;  // empty: any active account
  OperationHandler handler;
  Access access = Access::write;  // reading operations never wait for writers
  /** What a reading operation reads of the calling account alone (by its id): sent to the
   *  database with the caller's own statements, in one round trip. */
  std::function<std::vector<SqlQuery>(const std::string& account_id)> reads_ahead{};
  Preparation prepare{};
};

struct ServiceFunction {
  std::string_view name;
  std::vector<Operation> operations;
};

/** The member text of the body, for handlers (the body was checked to be an object). */
inline std::string member_text(const nlohmann::json& body, std::string_view name) {
  const auto found = body.find(name);
  return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace snapveil::service
