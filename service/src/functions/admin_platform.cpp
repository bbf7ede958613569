// admin-platform: the admin console's one function. Every operation is listed with the
// permission it needs; the account operations shared with admin-users come from
// account_management, the sections' own from functions/admin.

#include "functions/account_management.h"
#include "functions/admin/admin_operations.h"
#include "functions/function_list.h"

namespace snapveil::service {

// Builds the admin-platform table: each row pairs an operation name with the permission the
// dispatcher checks before the handler runs. Rows without Access::read default to write, so they
// run in a writing transaction where the caller is read again under the account-changes lock
// before the commit.
ServiceFunction admin_platform_function() {
  // Which roles pass "*" is decided by grants in the dispatcher. For create and reset-password,
  // prepare_temporary_password runs in the password work once the caller is admitted, before the
  // transaction opens. A reading row whose handler returns an audit entry makes the dispatcher
  // fail the call.
  return {"admin-platform",
          {
              {"overview", "overview.read", admin_overview, Access::read},
              {"users.list", "users.read", list_managed_accounts, Access::read},
              {.name = "users.create",
               .permission = "*",
               .handler = create_managed_account,
               .prepare = prepare_temporary_password},
              {"users.set-status", "*", set_managed_status},
              {.name = "users.reset-password",
               .permission = "*",
               .handler = reset_managed_password,
               .prepare = prepare_temporary_password},
              {"users.require-password-change", "*", require_managed_password_change},
              {"users.set-note", "*", set_managed_note},
              {"users.delete", "*", delete_managed_account},
              {"users.set-role", "*", set_managed_role},
              {"policies.get", "policies.read", get_policy, Access::read},
              {"policies.update", "*", update_policy},
              {"policies.rollback", "*", roll_back_policy},
              {"flags.list", "flags.read", list_flags, Access::read},
              {"flags.upsert", "*", upsert_flag},
              {"announcements.list", "announcements.read", list_announcements, Access::read},
              {"announcements.upsert", "*", upsert_announcement},
              {"announcements.delete", "*", delete_announcement},
              {"releases.list", "releases.read", list_releases, Access::read},
              {"releases.upsert", "*", upsert_release},
              {"releases.delete", "*", delete_release},
              {"audit.list", "audit.read", list_audit, Access::read},
              {"support.list", "support.read", list_support_requests, Access::read},
              {"support.update", "support.manage", update_support_request},
              {"privacy.list", "privacy.read", list_privacy_requests, Access::read},
              {"privacy.update", "*", update_privacy_request},
          }};
}

}  // namespace snapveil::service
