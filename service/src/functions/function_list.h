#pragma once
// The functions of the service, one file each.

#include "functions/service_function.h"

namespace snapveil::service {

ServiceFunction account_action_function();
ServiceFunction client_config_function();
ServiceFunction user_requests_function();
ServiceFunction admin_users_function();
ServiceFunction admin_platform_function();

}  // namespace snapveil::service
