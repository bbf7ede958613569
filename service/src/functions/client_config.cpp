// client-config: the calling account's runtime configuration.

#include "accounts/account_records.h"
#include "content/announcements.h"
#include "content/feature_switches.h"
#include "content/product_policy.h"
#include "functions/function_list.h"

namespace snapveil::service {
namespace {

Result<FunctionReply> client_config(FunctionCall& call) {
  const Account& account = call.caller.account;
  auto policy = current_policy(call.session);
  if (!policy) return std::unexpected(policy.error());
  auto features = feature_switches_for(call.session, account.id);
  if (!features) return std::unexpected(features.error());
  auto announcements = announcements_for(call.session, account.id);
  if (!announcements) return std::unexpected(announcements.error());
  auto release_notes = published_release_notes(call.session);
  if (!release_notes) return std::unexpected(release_notes.error());
  nlohmann::ordered_json config{{"policy", client_policy_json(*policy)}, {"features", std::move(*features)}};
  if (is_admin_role(account.role)) {
    config["adminAccess"] = {{"role", account.role}, {"permissions", call.caller.permissions}};
  }
  config["announcements"] = std::move(*announcements);
  config["releaseNotes"] = std::move(*release_notes);
  return FunctionReply{std::move(config), std::nullopt};
}

}  // namespace

ServiceFunction client_config_function() { return {"client-config", {{"", "", client_config, Access::read}}}; }

}  // namespace snapveil::service
