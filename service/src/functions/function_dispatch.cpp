#include "functions/function_dispatch.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <ranges>

#include "accounts/role_permissions.h"
#include "functions/function_list.h"

namespace snapveil::service {

const std::vector<ServiceFunction>& service_functions() {
  static const std::vector<ServiceFunction> functions = {account_action_function(), client_config_function(),
                                                         user_requests_function(), admin_users_function(),
                                                         admin_platform_function()};
  return functions;
}

namespace {

/** The operation the body names; none when the body is no object or names no operation of the function. */
const Operation* operation_of(const ServiceFunction& function, const nlohmann::json& body) {
  if (!body.is_object()) return nullptr;
  const bool named = !function.operations.front().name.empty();
  const std::string operation_name = named ? member_text(body, "operation") : std::string();
  const auto operation = std::ranges::find(function.operations, operation_name, &Operation::name);
  return operation == function.operations.end() ? nullptr : &*operation;
}

/** A function call on its way: what it was given, and what it prepared before its transaction. */
struct PendingCall {
  ServiceContext& context;
  std::string name;
  nlohmann::json body;
  RequestOrigin origin;
  AccessClaims claims;
  const Operation* operation;
  PreparedWork prepared;
  /** A caller refused for want of a permission, audited afterwards. */
  std::optional<Caller> denied;

  /** The caller's checks, the same wherever the caller is read. */
  Done admitted(Caller& caller) {
    if (auto active = require_active(caller); !active) return active;
    if (!body.is_object()) return std::unexpected(refusal(400, "The request body must be a JSON object."));
    if (!operation) return std::unexpected(refusal(400, "Unknown operation."));
    if (!operation->permission.empty() && !grants(caller.permissions, operation->permission)) {
      denied = std::move(caller);
      return std::unexpected(refusal(403, "You do not have permission for this operation."));
    }
    return {};
  }

  // The caller is read inside the operation's own transaction, in one round trip with what the
  // operation reads ahead: one transaction a call.
  Result<nlohmann::ordered_json> transact() {
    return context.database.transact_value<nlohmann::ordered_json>(
        [&](SqlSession& session) -> Result<nlohmann::ordered_json> {
          std::vector<SqlQuery> queries = caller_queries(claims);
          const std::size_t own = queries.size();
          if (operation && operation->reads_ahead) {
            std::ranges::move(operation->reads_ahead(claims.account_id), std::back_inserter(queries));
          }
          auto rows = session.query_all(queries);
          if (!rows) return std::unexpected(rows.error());
          auto caller = caller_from(claims, *rows);
          if (!caller) return std::unexpected(caller.error());
          if (auto checked = admitted(*caller); !checked) return std::unexpected(checked.error());
          FunctionCall call{context, *caller, body, origin, session, std::span<const SqlRows>(*rows).subspan(own),
                            prepared};
          auto reply = operation->handler(call);
          if (!reply) return std::unexpected(reply.error());
          if (reply->audit && operation->access == Access::read) {
            return std::unexpected(internal_failure("A reading operation asked for an audit row."));
          }
          if (operation->access == Access::write) {
            // A change is made by the caller as it is when the change commits: read again under
            // the lock of account changes, held to the commit, a caller suspended, closed,
            // demoted, deleted or signed out meanwhile changes nothing. The lock is taken after
            // the operation's own work, so that its wait stays short.
            if (auto held = session.hold(TransactionLock::account_changes); !held) {
              return std::unexpected(held.error());
            }
            caller = read_caller(session, claims);
            if (!caller) return std::unexpected(caller.error());
            if (auto checked = admitted(*caller); !checked) return std::unexpected(checked.error());
          }
          if (reply->audit) {
            auto audited =
                write_audit(session, caller->actor(), *reply->audit, origin.correlation_id, context.now_text());
            if (!audited) return std::unexpected(audited.error());
          }
          return std::move(reply->body);
        },
        operation ? operation->access : Access::read);
  }

  /** The reply, once a caller refused for want of a permission has its audit row, in a
   *  transaction that writes. */
  Result<nlohmann::ordered_json> answer(Result<nlohmann::ordered_json> reply) {
    if (denied) {
      auto audited = context.database.transact([&](SqlSession& session) {
        return write_audit(session, denied->actor(), {"permission_denied", name, std::string(operation->name)},
                           origin.correlation_id, context.now_text());
      });
      if (!audited) return std::unexpected(audited.error());
    }
    return reply;
  }
};

using CallSteps = Steps<Result<nlohmann::ordered_json>>;

}  // namespace

Steps<Result<nlohmann::ordered_json>> call_function(ServiceContext& context, std::string_view name,
                                                    std::string_view authorization, nlohmann::json body,
                                                    const RequestOrigin& origin) {
  const auto& functions = service_functions();
  const auto function = std::ranges::find(functions, name, &ServiceFunction::name);
  if (function == functions.end()) return std::unexpected(refusal(404, "Unknown function."));
  auto claims = bearer_claims(context, authorization);
  if (!claims) return std::unexpected(claims.error());
  const Operation* operation = operation_of(*function, body);
  auto call = std::make_shared<PendingCall>(PendingCall{
      context, std::string(name), std::move(body), origin, std::move(*claims), operation, {}, std::nullopt});
  if (!operation || !operation->prepare) return call->answer(call->transact());

  // An operation that prepares work reads and checks its caller first, so that only a caller it
  // admits makes the server work; the work runs in the password work, outside the database's turns.
  auto caller = authenticate(context, authorization);
  if (!caller) return std::unexpected(caller.error());
  if (auto checked = call->admitted(*caller); !checked) return call->answer(std::unexpected(checked.error()));
  return CallSteps::next(StepPlace::password_work, [call, caller = std::move(*caller)]() -> CallSteps {
    auto work = call->operation->prepare(call->context, caller, call->body);
    if (!work) return std::unexpected(work.error());
    call->prepared = std::move(*work);
    return CallSteps::next(StepPlace::database, [call]() -> CallSteps { return call->answer(call->transact()); });
  });
}

}  // namespace snapveil::service
