#pragma once
// Account operations shared by admin-users and admin-platform's users.* operations.

#include "functions/service_function.h"

namespace snapveil::service {

/** A new temporary password and its hash, made before the transaction of a create or a reset. */
Result<PreparedWork> prepare_temporary_password(const ServiceContext& context, const Caller&, const nlohmann::json&);
Result<FunctionReply> list_managed_accounts(FunctionCall& call);
Result<FunctionReply> create_managed_account(FunctionCall& call);
Result<FunctionReply> reset_managed_password(FunctionCall& call);
Result<FunctionReply> set_managed_status(FunctionCall& call);

}  // namespace snapveil::service
