#include "functions/function_dispatch.h"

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

Result<nlohmann::ordered_json> call_function(ServiceContext& context, std::string_view name,
                                             std::string_view authorization, const nlohmann::json& body,
                                             const RequestOrigin& origin) {
  const auto& functions = service_functions();
  const auto function = std::ranges::find(functions, name, &ServiceFunction::name);
  if (function == functions.end()) return std::unexpected(refusal(404, "Unknown function."));
  auto caller = authenticate(context, authorization);
  if (!caller) return std::unexpected(caller.error());
  if (auto active = require_active(*caller); !active) return std::unexpected(active.error());
  if (!body.is_object()) return std::unexpected(refusal(400, "The request body must be a JSON object."));

  const bool named = !function->operations.front().name.empty();
  const std::string operation_name = named ? member_text(body, "operation") : std::string();
  const auto operation = std::ranges::find(function->operations, operation_name, &Operation::name);
  if (operation == function->operations.end()) return std::unexpected(refusal(400, "Unknown operation."));

  const auto permitted = [&](const Caller& who) {
    return operation->permission.empty() || grants(who.permissions, operation->permission);
  };
  const auto denied = [&](const Caller& who) -> Result<nlohmann::ordered_json> {
    auto audited = context.database.transact([&](SqlSession& session) {
      return write_audit(session, who.actor(), {"permission_denied", std::string(name), operation_name},
                         origin.correlation_id, context.now_text());
    });
    if (!audited) return std::unexpected(audited.error());
    return std::unexpected(refusal(403, "You do not have permission for this operation."));
  };
  if (!permitted(*caller)) return denied(*caller);

  // A change is made by the caller as it is when the change commits: one that was suspended,
  // demoted, deleted or signed out meanwhile changes nothing.
  std::optional<Caller> demoted;
  auto reply = context.database.transact_value<nlohmann::ordered_json>(
      [&](SqlSession& session) -> Result<nlohmann::ordered_json> {
        std::optional<Caller> current;
        if (operation->access == Access::write) {
          auto now_caller = current_caller(session, *caller);
          if (!now_caller) return std::unexpected(now_caller.error());
          if (auto active = require_active(*now_caller); !active) return std::unexpected(active.error());
          if (!permitted(*now_caller)) {
            demoted = std::move(*now_caller);
            return std::unexpected(refusal(403, "You do not have permission for this operation."));
          }
          current = std::move(*now_caller);
        }
        const Caller& acting = current ? *current : *caller;
        FunctionCall call{context, acting, body, origin, session};
        auto reply = operation->handler(call);
        if (!reply) return std::unexpected(reply.error());
        if (reply->audit && operation->access == Access::read) {
          return std::unexpected(internal_failure("A reading operation asked for an audit row."));
        }
        if (reply->audit) {
          auto audited = write_audit(session, acting.actor(), *reply->audit, origin.correlation_id, context.now_text());
          if (!audited) return std::unexpected(audited.error());
        }
        return std::move(reply->body);
      },
      operation->access);
  if (demoted) return denied(*demoted);
  return reply;
}

}  // namespace snapveil::service
