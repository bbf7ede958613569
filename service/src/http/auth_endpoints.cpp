/*
 * Serves sign-in, token refresh, the current user's record and sign-out, and turns every failure
 * into the auth error shape with the request's correlation id. Password sign-in maps the steps of
 * sign_in_with_password into a reply. Refresh runs as a step in the database place. The user and
 * logout endpoints authenticate the bearer token directly.
 */
#include "auth/caller.h"
#include "auth/session_grants.h"
#include "http/endpoints.h"
#include "http/json_body.h"

namespace snapveil::service {
namespace {

EndpointReply auth_failure(const Failure& failure, const RequestOrigin& origin) {
  return failure_reply(ErrorShape::auth, failure, origin.correlation_id);
}

template <typename T>
EndpointReply auth_reply(const Result<T>& result, const RequestOrigin& origin) {
  if (!result) return auth_failure(result.error(), origin);
  return json_reply(200, *result);
}

// Returns a view into the body's own string, valid only while the body lives. A member that is
// missing or not a string gives an empty view.
std::string_view string_member(const nlohmann::json& body, std::string_view name) {
  const auto found = body.find(name);
  return found != body.end() && found->is_string() ? std::string_view(found->get_ref<const std::string&>())
                                                   : std::string_view();
}

}  // namespace

Steps<EndpointReply> token_endpoint(ServiceContext& context, std::string_view grant_type, std::string_view body,
                                    const RequestOrigin& origin) {
  auto parsed = parse_json_body(body);
  if (!parsed) return auth_failure(parsed.error(), origin);
  if (!parsed->is_object()) return auth_failure(refusal(400, "The request body must be a JSON object."), origin);
  if (grant_type == "password") {
    return sign_in_with_password(context, string_member(*parsed, "email"), string_member(*parsed, "password"), origin)
        .then([origin](const Result<nlohmann::ordered_json>& result) { return auth_reply(result, origin); });
  }
  if (grant_type == "refresh_token") {
    return Steps<EndpointReply>::next(StepPlace::database,
                                      [&context, token = std::string(string_member(*parsed, "refresh_token")), origin] {
                                        return auth_reply(refresh_session(context, token, origin), origin);
                                      });
  }
  return auth_failure(refusal(400, "Unsupported grant type.", "unsupported_grant_type"), origin);
}

EndpointReply user_endpoint(ServiceContext& context, std::string_view authorization, const RequestOrigin& origin) {
  auto caller = authenticate(context, authorization);
  if (!caller) return auth_failure(caller.error(), origin);
  // Any account status may read its own record: a suspended or closed account learns its status here.
  return json_reply(200, user_json(caller->account));
}

EndpointReply logout_endpoint(ServiceContext& context, std::string_view authorization, std::string_view scope,
                              const RequestOrigin& origin) {
  auto caller = authenticate(context, authorization);
  if (!caller) return auth_failure(caller.error(), origin);
  // An empty scope is treated as "global".
  if (auto ended = sign_out(context, *caller, scope.empty() ? "global" : scope, origin); !ended) {
    return auth_failure(ended.error(), origin);
  }
  return EndpointReply{204, "", "", 0};
}

}  // namespace snapveil::service
