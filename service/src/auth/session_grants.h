#pragma once
// The two token grants: password sign-in and refresh-token rotation. Each gives the session
// reply of the client library (access_token, refresh_token, expires_in, expires_at, user).

#include <nlohmann/json.hpp>

#include "common/work_steps.h"
#include "service_context.h"

namespace snapveil::service {

/** The sign-in's steps: the brakes and the answer in turns of the database, the password's check
 *  in the password work, and pauses without either while checks in flight stand in the way. */
Steps<Result<nlohmann::ordered_json>> sign_in_with_password(ServiceContext& context, std::string_view email,
                                                            std::string_view password, const RequestOrigin& origin);

Result<nlohmann::ordered_json> refresh_session(ServiceContext& context, std::string_view refresh_token,
                                               const RequestOrigin& origin);

/** "This Snapveil account is <status>. Contact the Global Admin." */
std::string account_status_message(std::string_view status);

/** The refusal of a session that has ended (session_not_found), with the status the request's kind answers. */
Failure sign_in_ended(unsigned status);

}  // namespace snapveil::service
