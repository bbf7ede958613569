/*
 * Turns a parsed request into a response. route_request handles CORS preflights and disallowed
 * origins itself; otherwise dispatch picks an endpoint by path and method, and to_response writes
 * the endpoint's reply with the shared headers. work_of tells the caller beforehand where a
 * request's work should run. The remaining public functions build replies for requests refused
 * before routing or instead of it, each with a fresh correlation id. Every response built through
 * to_response carries no-store and a correlation id, and, for an allowed Origin, the matching CORS
 * headers.
 */
#include "http/request_router.h"

#include <algorithm>

#include <boost/url.hpp>

#include "auth/access_tokens.h"
#include "auth/secrets.h"
#include "http/endpoints.h"
#include "http/service_log.h"

namespace snapveil::service {
namespace {

// An absent header yields an empty view, which callers treat the same as an empty value.
std::string_view header(const HttpRequest& request, std::string_view name) {
  const auto found = request.find(boost::beast::string_view(name.data(), name.size()));
  if (found == request.end()) return {};
  return std::string_view(found->value().data(), found->value().size());
}

/** When the client may send the request again: what the reply says, and for every 503 (a busy
 *  or unreachable database, a node that is not ready, a request whose time ran out) at the
 *  latest in a second, as nothing of a request answered 503 stays. */
std::int64_t retry_after_seconds(const EndpointReply& reply) {
  // Example: a 503 with retry_after_seconds 0 gets Retry-After 1, while a 429 with 0 gets none,
  // because to_response sets the header only when the value is positive.
  return reply.status == 503 ? std::max<std::int64_t>(reply.retry_after_seconds, 1) : reply.retry_after_seconds;
}

HttpResponse to_response(const RouterOptions& options, const HttpRequest& request, const EndpointReply& reply,
                         const std::string& correlation_id) {
  HttpResponse response(static_cast<http::status>(reply.status), request.version());
  const std::int64_t retry_after = retry_after_seconds(reply);
  // The connection stays open exactly when the request asked for it; refusal_response overrides
  // this afterwards.
  response.keep_alive(request.keep_alive());
  if (!reply.content_type.empty()) response.set(http::field::content_type, reply.content_type);
  response.set(http::field::cache_control, "no-store");
  response.set("x-correlation-id", correlation_id);
  if (retry_after > 0) response.set(http::field::retry_after, std::to_string(retry_after));
  const std::string_view origin = header(request, "origin");
  // The allowed origin is echoed back rather than a wildcard, so Vary: Origin tells caches that
  // the header depends on the request.
  if (!origin.empty() && options.cors.allows(origin)) {
    response.set(http::field::access_control_allow_origin, origin);
    response.set(http::field::vary, "Origin");
    // Browsers hide Retry-After from scripts unless it is exposed.
    if (retry_after > 0) response.set(http::field::access_control_expose_headers, "Retry-After");
  }
  response.body() = reply.body;
  // prepare_payload sets Content-Length from the body just copied, so it must come after the body
  // is set.
  response.prepare_payload();
  return response;
}

EndpointReply preflight(const RouterOptions& options, const HttpRequest& request) {
  const std::string_view origin = header(request, "origin");
  if (origin.empty() || !options.cors.allows(origin)) {
    return json_reply(403, {{"error", "This origin may not call the account service."}});
  }
  // A 204 with an empty body and no content type; route_request adds the allowed methods and
  // headers only for this status.
  return EndpointReply{204, "", "", 0};
}

/** The family of a path decides the error shape and whether the API key is needed. */
std::optional<ErrorShape> shape_of(std::string_view path) {
  if (path.starts_with("/auth/v1/")) return ErrorShape::auth;
  if (path.starts_with("/rest/v1/")) return ErrorShape::rest;
  if (path.starts_with("/functions/v1/")) return ErrorShape::function;
  return std::nullopt;
}

/** The path of the request target as it came, for the work split. */
std::string_view path_of(const HttpRequest& request) {
  const std::string_view target(request.target().data(), request.target().size());
  // The raw, undecoded target is cut at '?', so this works even for a target that dispatch would
  // reject as malformed.
  return target.substr(0, target.find('?'));
}

Steps<EndpointReply> dispatch(ServiceContext& context, const HttpRequest& request, const RequestOrigin& origin) {
  auto target = boost::urls::parse_origin_form(std::string_view(request.target().data(), request.target().size()));
  // Rejected before any header is read, in the plain error shape, since no path family is known
  // yet.
  if (!target) return json_reply(400, {{"error", "The request target is malformed."}});
  const std::string path = target->path();
  QueryParams query;
  // Decoded query pairs keep their order and any duplicates; query_value returns the first match,
  // or an empty view when there is none.
  for (const auto& param : target->params()) query.emplace_back(param.key, param.value);
  const auto query_value = [&](std::string_view name) {
    for (const auto& [key, value] : query) {
      if (key == name) return std::string_view(value);
    }
    return std::string_view();
  };
  const auto method = request.method();
  const std::string_view authorization = header(request, "authorization");

  // Health answers before the API key check, so a probe needs no key.
  if (path == "/auth/v1/health" && method == http::verb::get) {
    return json_reply(200, {{"name", "snapveil-account-service"}, {"status", "ok"}});
  }
  const auto shape = shape_of(path);
  if (!shape) return json_reply(404, {{"error", "Not found."}});
  // The key is checked for every path in a known family, before the method, so a wrong method sent
  // without a key gets the key failure.
  if (auto key = check_api_key(context, header(request, "apikey")); !key) {
    return failure_reply(*shape, key.error(), origin.correlation_id);
  }
  const auto wrong_method = [&] {
    return failure_reply(*shape, refusal(405, "Method not allowed.", "method_not_allowed"), origin.correlation_id);
  };
  if (path == "/auth/v1/token") {
    if (method != http::verb::post) return wrong_method();
    return token_endpoint(context, query_value("grant_type"), request.body(), origin);
  }
  if (path == "/auth/v1/user") {
    if (method != http::verb::get) return wrong_method();
    return user_endpoint(context, authorization, origin);
  }
  if (path == "/auth/v1/logout") {
    if (method != http::verb::post) return wrong_method();
    return logout_endpoint(context, authorization, query_value("scope"), origin);
  }
  if (path == "/rest/v1/account_profiles") {
    if (method != http::verb::get) return wrong_method();
    return profile_endpoint(context, query, authorization, header(request, "accept"), origin);
  }
  // Every /functions/v1/ path is a function call; the rest of the path becomes its name, which may
  // be empty.
  if (*shape == ErrorShape::function) {
    if (method != http::verb::post) return wrong_method();
    const std::string_view name = std::string_view(path).substr(std::string_view("/functions/v1/").size());
    return function_endpoint(context, name, authorization, request.body(), origin);
  }
  // A known family but an unknown path gets 404 in that family's shape.
  return failure_reply(*shape, refusal(404, "Not found.", "not_found"), origin.correlation_id);
}

/** A request refused while it waited for a turn, before its work began. */
HttpResponse refused_in_line(const RouterOptions& options, const HttpRequest& request, const Failure& failure) {
  const std::string correlation_id = new_uuid();
  // A path of no known family falls back to the function shape, {"error": ...}.
  const auto reply = failure_reply(shape_of(path_of(request)).value_or(ErrorShape::function), failure, correlation_id);
  return to_response(options, request, reply, correlation_id);
}

}  // namespace

RequestWork work_of(const HttpRequest& request) {
  if (request.method() == http::verb::options) return RequestWork::at_once;
  const std::string_view path = path_of(request);
  if (path == "/auth/v1/ready" && request.method() == http::verb::get) return RequestWork::readiness;
  // The token grants take their turns of the database as steps of their own: a password sign-in
  // from an address its account knows goes ahead from the first.
  if (path == "/auth/v1/health" || path == "/auth/v1/token" || !shape_of(path)) return RequestWork::at_once;
  // A non-GET to /auth/v1/ready lands here, and dispatch later answers it 404 in the auth shape.
  return RequestWork::database;
}

Steps<HttpResponse> route_request(ServiceContext& context, const RouterOptions& options, const HttpRequest& request,
                                  const std::string& client) {
  const RequestOrigin origin{client, new_uuid()};
  const std::string_view web_origin = header(request, "origin");
  HttpResponse response;
  if (request.method() == http::verb::options) {
    response = to_response(options, request, preflight(options, request), origin.correlation_id);
    // Allow-Methods and Allow-Headers are added only when the preflight passed; a refused origin
    // gets a bare 403.
    if (response.result() == http::status::no_content) {
      const auto headers = CorsPolicy::allowed_headers();
      const auto methods = CorsPolicy::allowed_methods();
      response.set(http::field::access_control_allow_methods,
                   boost::beast::string_view(methods.data(), methods.size()));
      response.set(http::field::access_control_allow_headers,
                   boost::beast::string_view(headers.data(), headers.size()));
      response.set(http::field::access_control_max_age, "600");
    }
  } else if (!web_origin.empty() && !options.cors.allows(web_origin)) {
    // A request from a disallowed Origin is refused before dispatch, so no endpoint runs; a
    // request without an Origin goes through.
    response =
        to_response(options, request, json_reply(403, {{"error", "This origin may not call the account service."}}),
                    origin.correlation_id);
  } else {
    return dispatch(context, request, origin)
        .then([&options, &request, correlation_id = origin.correlation_id](const EndpointReply& reply) {
          return to_response(options, request, reply, correlation_id);
        });
  }
  return response;
}

HttpResponse busy_response(const RouterOptions& options, const HttpRequest& request) {
  return refused_in_line(options, request, database_busy("the request's time ran out while it waited for its turn"));
}

HttpResponse crowded_response(const RouterOptions& options, const HttpRequest& request) {
  Failure crowded =
      refusal(429, "Too many requests at once. Please wait a moment and try again.", "over_request_rate_limit");
  // Unlike a 503, a 429 gets Retry-After only from this field, so it is set explicitly.
  crowded.retry_after_seconds = 1;
  return refused_in_line(options, request, crowded);
}

HttpResponse readiness_response(const RouterOptions& options, const HttpRequest& request, const Done& ready) {
  const std::string correlation_id = new_uuid();
  nlohmann::ordered_json body{{"name", "snapveil-account-service"}, {"status", ready ? "ready" : "not ready"}};
  if (!ready) {
    log_line("not ready [" + correlation_id + "]: " + ready.error().log_text());
    // A 503 failure shows its own message; any other failure is masked behind a generic text,
    // while the full detail goes only to the log.
    body["error"] = ready.error().status == 503 ? ready.error().message : "The account database cannot be used.";
  }
  return to_response(options, request, json_reply(ready ? 200 : 503, body), correlation_id);
}

HttpResponse refusal_response(const RouterOptions& options, const HttpRequest& request, unsigned status,
                              std::string_view message) {
  HttpResponse response =
      to_response(options, request, json_reply(status, {{"error", std::string(message)}}), new_uuid());
  // Forces the connection closed after this reply, whatever the request asked for.
  response.keep_alive(false);
  return response;
}

}  // namespace snapveil::service
