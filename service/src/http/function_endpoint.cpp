#include "functions/function_dispatch.h"
#include "http/endpoints.h"
#include "http/json_body.h"

namespace snapveil::service {

EndpointReply function_endpoint(ServiceContext& context, std::string_view name, std::string_view authorization,
                                std::string_view body, const RequestOrigin& origin) {
  auto parsed = parse_json_body(body);
  auto reply = parsed ? call_function(context, name, authorization, *parsed, origin)
                      : Result<nlohmann::ordered_json>(std::unexpected(parsed.error()));
  if (!reply) return failure_reply(ErrorShape::function, reply.error(), origin.correlation_id);
  return json_reply(200, *reply);
}

}  // namespace snapveil::service
