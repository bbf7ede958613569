// client-config: the calling account's runtime configuration.

#include "accounts/account_records.h"
#include "content/announcements.h"
#include "content/feature_switches.h"
#include "content/product_policy.h"
#include "functions/function_list.h"

namespace snapveil::service {
namespace {

// These queries go out with the caller's own statements in one round trip. Their order fixes the
// indexes client_config reads, so rows[0] to rows[3] must follow this list.
std::vector<SqlQuery> client_config_reads(const std::string& account_id) {
  return {current_policy_query(), feature_flags_query(), announcements_query(account_id), release_notes_query()};
}

Result<FunctionReply> client_config(FunctionCall& call) {
  const Account& account = call.caller.account;
  // read_ahead holds only these four results, because the dispatcher cuts off the caller's own
  // rows before the handler runs.
  const auto& rows = call.read_ahead;
  nlohmann::ordered_json config{{"policy", client_policy_json(current_policy_of(rows[0]))},
                                {"features", feature_switches_of(rows[1], account.id)}};
  if (is_admin_role(account.role)) {
    config["adminAccess"] = {{"role", account.role}, {"permissions", call.caller.permissions}};
  }
  config["announcements"] = announcements_of(rows[2]);
  config["releaseNotes"] = release_notes_of(rows[3]);
  return FunctionReply{std::move(config), std::nullopt};
}

}  // namespace

ServiceFunction client_config_function() {
  // An empty operation name makes the dispatcher ignore any "operation" member. An empty
  // permission admits any active account.
  return {"client-config", {{"", "", client_config, Access::read, client_config_reads}}};
}

}  // namespace snapveil::service
