// admin-platform: the admin console's one function. Every operation is listed with the
// permission it needs; the account operations shared with admin-users are answered here,
// the others are guarded and named for the sections that answer them.

#include "functions/account_management.h"
#include "functions/function_list.h"

namespace snapveil::service {

ServiceFunction admin_platform_function() {
  return {"admin-platform",
          {
              {"overview", "overview.read", {}},
              {"users.list", "users.read", list_managed_accounts},
              {"users.create", "*", create_managed_account},
              {"users.set-status", "*", set_managed_status},
              {"users.reset-password", "*", reset_managed_password},
              {"users.require-password-change", "*", {}},
              {"users.set-note", "*", {}},
              {"users.delete", "*", {}},
              {"users.set-role", "*", {}},
              {"policies.get", "policies.read", {}},
              {"policies.update", "*", {}},
              {"policies.rollback", "*", {}},
              {"flags.list", "flags.read", {}},
              {"flags.upsert", "*", {}},
              {"announcements.list", "announcements.read", {}},
              {"announcements.upsert", "*", {}},
              {"announcements.delete", "*", {}},
              {"releases.list", "releases.read", {}},
              {"releases.upsert", "*", {}},
              {"releases.delete", "*", {}},
              {"audit.list", "audit.read", {}},
              {"support.list", "support.read", {}},
              {"support.update", "support.manage", {}},
              {"privacy.list", "privacy.read", {}},
              {"privacy.update", "*", {}},
          }};
}

}  // namespace snapveil::service
