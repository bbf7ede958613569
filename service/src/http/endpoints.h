#pragma once
// The service's endpoints, each given what it reads of the request.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/work_steps.h"
#include "http/endpoint_reply.h"
#include "service_context.h"

namespace snapveil::service {

using QueryParams = std::vector<std::pair<std::string, std::string>>;

/** POST /auth/v1/token?grant_type=password|refresh_token */
Steps<EndpointReply> token_endpoint(ServiceContext& context, std::string_view grant_type, std::string_view body,
                                    const RequestOrigin& origin);
/** GET /auth/v1/user */
EndpointReply user_endpoint(ServiceContext& context, std::string_view authorization, const RequestOrigin& origin);
/** POST /auth/v1/logout?scope=global|local|others */
EndpointReply logout_endpoint(ServiceContext& context, std::string_view authorization, std::string_view scope,
                              const RequestOrigin& origin);
/** GET /rest/v1/account_profiles: the caller's own row only. */
EndpointReply profile_endpoint(ServiceContext& context, const QueryParams& query, std::string_view authorization,
                               std::string_view accept, const RequestOrigin& origin);
/** POST /functions/v1/<name> */
Steps<EndpointReply> function_endpoint(ServiceContext& context, std::string_view name, std::string_view authorization,
                                       std::string_view body, const RequestOrigin& origin);

}  // namespace snapveil::service
