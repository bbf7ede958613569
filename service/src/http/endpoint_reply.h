#pragma once
// What an endpoint answers, and failures written in the shape each client library reads.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "common/failure.h"

namespace snapveil::service {

enum class ErrorShape { auth, rest, function };

struct EndpointReply {
  unsigned status = 200;
  std::string body;
  std::string content_type = "application/json; charset=utf-8";
  std::int64_t retry_after_seconds = 0;  // sent as Retry-After when set; a 503 always has one
};

EndpointReply json_reply(unsigned status, const nlohmann::ordered_json& body);

/**
 * A failure as the client expects it. An internal failure is logged under the correlation
 * id and answered with a bare 500.
 */
EndpointReply failure_reply(ErrorShape shape, const Failure& failure, const std::string& correlation_id);

}  // namespace snapveil::service
