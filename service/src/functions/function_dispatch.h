#pragma once
// Runs POST /functions/v1/<name>: token, account status, operation, permission, then the
// handler and its audit row in one transaction.

#include <string_view>

#include <nlohmann/json.hpp>

#include "functions/service_function.h"

namespace snapveil::service {

/** Every function the service offers. */
const std::vector<ServiceFunction>& service_functions();

Result<nlohmann::ordered_json> call_function(ServiceContext& context, std::string_view name,
                                             std::string_view authorization, const nlohmann::json& body,
                                             const RequestOrigin& origin);

}  // namespace snapveil::service
