/*
 * Serves a function call. A body that is not valid JSON is refused before any function runs;
 * otherwise the function's result is answered as 200 JSON, and its failure in the function error
 * shape.
 */
#include "functions/function_dispatch.h"
#include "http/endpoints.h"
#include "http/json_body.h"

namespace snapveil::service {

Steps<EndpointReply> function_endpoint(ServiceContext& context, std::string_view name, std::string_view authorization,
                                       std::string_view body, const RequestOrigin& origin) {
  auto parsed = parse_json_body(body);
  if (!parsed) return failure_reply(ErrorShape::function, parsed.error(), origin.correlation_id);
  return call_function(context, name, authorization, std::move(*parsed), origin)
      .then([correlation_id = origin.correlation_id](const Result<nlohmann::ordered_json>& reply) {
        if (!reply) return failure_reply(ErrorShape::function, reply.error(), correlation_id);
        return json_reply(200, *reply);
      });
}

}  // namespace snapveil::service
