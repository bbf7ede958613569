#pragma once
// Runs POST /functions/v1/<name>: token, account status, operation, permission, then the
// handler and its audit row in one transaction.

#include <string_view>

#include <nlohmann/json.hpp>

#include "common/work_steps.h"
#include "functions/service_function.h"

namespace snapveil::service {

/** Every function the service offers. */
const std::vector<ServiceFunction>& service_functions();

/** The call's steps: one transaction in a turn of the database, and for an operation that
 *  prepares work (a password hashed or checked), that work first in the password work. */
Steps<Result<nlohmann::ordered_json>> call_function(ServiceContext& context, std::string_view name,
                                                    std::string_view authorization, nlohmann::json body,
                                                    const RequestOrigin& origin);

}  // namespace snapveil::service
