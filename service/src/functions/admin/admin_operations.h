#pragma once
// The admin console's section operations, one file per section. Each runs inside the
// dispatcher's transaction, checks its whole body before it writes, and names the audit
// row of every change it makes.

#include "functions/service_function.h"

namespace snapveil::service {

Result<FunctionReply> admin_overview(FunctionCall& call);

Result<FunctionReply> delete_managed_account(FunctionCall& call);
Result<FunctionReply> set_managed_role(FunctionCall& call);
Result<FunctionReply> require_managed_password_change(FunctionCall& call);
Result<FunctionReply> set_managed_note(FunctionCall& call);

Result<FunctionReply> get_policy(FunctionCall& call);
Result<FunctionReply> update_policy(FunctionCall& call);
Result<FunctionReply> roll_back_policy(FunctionCall& call);

Result<FunctionReply> list_flags(FunctionCall& call);
Result<FunctionReply> upsert_flag(FunctionCall& call);

Result<FunctionReply> list_announcements(FunctionCall& call);
Result<FunctionReply> upsert_announcement(FunctionCall& call);
Result<FunctionReply> delete_announcement(FunctionCall& call);
Result<FunctionReply> list_releases(FunctionCall& call);
Result<FunctionReply> upsert_release(FunctionCall& call);
Result<FunctionReply> delete_release(FunctionCall& call);

Result<FunctionReply> list_audit(FunctionCall& call);

Result<FunctionReply> list_support_requests(FunctionCall& call);
Result<FunctionReply> update_support_request(FunctionCall& call);
Result<FunctionReply> list_privacy_requests(FunctionCall& call);
Result<FunctionReply> update_privacy_request(FunctionCall& call);

}  // namespace snapveil::service
