/*
 * Turns endpoint results and failures into JSON replies in the shape each client library reads.
 * Internal failures are logged under the correlation id and hidden behind a bare 500; other
 * failures keep their status, message and Retry-After.
 */
#include "http/endpoint_reply.h"

#include "http/service_log.h"

namespace snapveil::service {
namespace {

// A failure's own code wins; otherwise the status picks one, and any unlisted status, such as 400
// or 503, gives validation_failed.
std::string auth_error_code(const Failure& failure) {
  if (!failure.code.empty()) return failure.code;
  switch (failure.status) {
    case 401:
      return "bad_jwt";
    case 403:
      return "forbidden";
    case 404:
      return "not_found";
    case 413:
      return "request_too_large";
    case 429:
      return "over_request_rate_limit";
    default:
      return "validation_failed";
  }
}

// The status decides first: a 401 is PGRST301 even when the failure carries a code, which only
// unlisted statuses use, or PGRST100 when it is empty.
std::string rest_error_code(const Failure& failure) {
  switch (failure.status) {
    case 401:
      return "PGRST301";
    case 403:
      return "42501";
    case 406:
      return "PGRST116";
    default:
      return failure.code.empty() ? "PGRST100" : failure.code;
  }
}

}  // namespace

EndpointReply json_reply(unsigned status, const nlohmann::ordered_json& body) {
  // A refusal may quote request text (a query value) that is not UTF-8: such bytes are
  // replaced instead of failing the reply.
  return {status, body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
}

namespace {

EndpointReply shaped_failure(ErrorShape shape, const Failure& failure) {
  switch (shape) {
    case ErrorShape::auth:
      return json_reply(failure.status,
                        {{"code", failure.status}, {"error_code", auth_error_code(failure)}, {"msg", failure.message}});
    case ErrorShape::rest:
      return json_reply(
          failure.status,
          {{"code", rest_error_code(failure)}, {"details", nullptr}, {"hint", nullptr}, {"message", failure.message}});
    case ErrorShape::function:
      break;
  }
  return json_reply(failure.status, {{"error", failure.message}});
}

}  // namespace

EndpointReply failure_reply(ErrorShape shape, const Failure& failure, const std::string& correlation_id) {
  // A 503 is logged with its detail, yet is still answered in the requested shape, so the client
  // reads its message and Retry-After.
  if (failure.status == 503) {
    log_line("database unavailable [" + correlation_id + "]: " + failure.detail);
  } else if (failure.internal()) {
    log_line("internal failure [" + correlation_id + "]: " + failure.message);
    return json_reply(500, {{"error", "Internal server error."}});
  }
  EndpointReply reply = shaped_failure(shape, failure);
  reply.retry_after_seconds = failure.retry_after_seconds;
  return reply;
}

}  // namespace snapveil::service
