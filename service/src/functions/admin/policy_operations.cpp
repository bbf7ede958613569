// policies.*: the product policy in force, its history, publishing and rollback.

#include <algorithm>
#include <limits>

#include "common/json_fields.h"
#include "content/policy_versions.h"
#include "functions/admin/admin_operations.h"

namespace snapveil::service {
namespace {

constexpr std::int64_t kHistoryShown = 100;
// The upper bound, in megabytes, for maxFileSizeMb.
constexpr double kLargestFileSizeMb = 1024;

// A null member is treated as absent, so sending null never clears a policy member.
bool given(const nlohmann::json& body, std::string_view name) {
  const auto found = body.find(name);
  return found != body.end() && !found->is_null();
}

// Called only when the member is given. Non-numbers are refused, and the range is above 0 up to
// 1024: 0.5 and 1024 pass, while 0 and 1025 are refused.
Result<double> file_size_limit(const nlohmann::json& body) {
  const auto& value = body.at("maxFileSizeMb");
  if (!value.is_number() || value.get<double>() <= 0 || value.get<double>() > kLargestFileSizeMb) {
    return std::unexpected(refusal(400, "maxFileSizeMb must be a number above 0 and at most 1024."));
  }
  return value.get<double>();
}

Result<std::string> app_version(const nlohmann::json& body) {
  auto text = text_field(body, "minSupportedAppVersion", {1, 32});
  if (!text) return text;
  // Letters, digits and ".", "-", "+" are allowed within 1 to 32 characters. For example,
  // "2.0.0-beta+3" passes, but "2.0 beta" fails on the space.
  const bool plain = std::ranges::all_of(*text, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
           c == '+';
  });
  if (!plain) return std::unexpected(refusal(400, "minSupportedAppVersion must be a version such as 1.2.0."));
  return text;
}

Result<std::string> support_url(const nlohmann::json& body) {
  auto text = text_field(body, "supportUrl", {0, 500, false});
  if (!text) return text;
  if (!text->empty() && !text->starts_with("https://") && !text->starts_with("http://")) {
    return std::unexpected(refusal(400, "supportUrl must be empty or an http or https address."));
  }
  return text;
}

/** The current policy with every member the body gives replaced; nothing given is refused. */
Result<ProductPolicy> edited_policy(const nlohmann::json& body, ProductPolicy policy) {
  // changed is set only after a given member passes its check; it lets a body with nothing to
  // change be refused at the end.
  bool changed = false;
  // take assigns into a copy of the current policy only when the member is given, and returns the
  // read's error otherwise.
  const auto take = [&](std::string_view name, auto read, auto& member) -> Done {
    if (!given(body, name)) return {};
    auto value = read();
    if (!value) return std::unexpected(value.error());
    member = *value;
    changed = true;
    return {};
  };
  // Every take runs during this array's initialisation, so later members are assigned even when an
  // earlier one fails. The loop then returns the first error, and the partly edited copy is
  // discarded.
  const Done steps[] = {
      take(
          "maxFileSizeMb", [&] { return file_size_limit(body); }, policy.max_file_size_mb),
      take(
          "minSupportedAppVersion", [&] { return app_version(body); }, policy.min_supported_app_version),
      take(
          "currentTermsVersion", [&] { return integer_field(body, "currentTermsVersion", 1, 1'000'000); },
          policy.current_terms_version),
      take(
          "supportUrl", [&] { return support_url(body); }, policy.support_url),
      take(
          "maintenanceMode", [&] { return flag_field(body, "maintenanceMode", false); }, policy.maintenance_mode),
      take(
          "maintenanceAllowLocalTools", [&] { return flag_field(body, "maintenanceAllowLocalTools", true); },
          policy.maintenance_allow_local_tools),
      take(
          "maintenanceMessage",
          [&] {
            return text_field(body, "maintenanceMessage", {0, 500, false});
          },
          policy.maintenance_message),
  };
  for (const auto& step : steps) {
    if (!step) return std::unexpected(step.error());
  }
  if (given(body, "dataRetentionDays")) {
    // Retention is 1 to 3650 days and is handled outside the table, with the same
    // given-then-assign rule.
    auto days = integer_field(body, "dataRetentionDays", 1, 3650);
    if (!days) return std::unexpected(days.error());
    policy.data_retention_days = *days;
    changed = true;
  }
  // For example, a body with only a reason, or with only nulls, is refused with 400.
  if (!changed) return std::unexpected(refusal(400, "Give at least one policy member to change."));
  return policy;
}

Result<FunctionReply> published(FunctionCall& call, const ProductPolicy& policy, const std::string& reason,
                                std::string action) {
  // publish_policy returns the version number, which is sent to the client and used as the audit
  // resource id.
  auto version = publish_policy(call.session, policy, reason, call.caller.account.id, call.context.now_text());
  if (!version) return std::unexpected(version.error());
  return FunctionReply{{{"ok", true}, {"version", *version}},
                       AuditEntry{std::move(action), "product_policy", std::to_string(*version)}};
}

}  // namespace

Result<FunctionReply> get_policy(FunctionCall& call) {
  auto policy = current_policy(call.session);
  if (!policy) return std::unexpected(policy.error());
  auto history = policy_history(call.session, kHistoryShown);
  if (!history) return std::unexpected(history.error());
  return FunctionReply{{{"policy", admin_policy_json(*policy)}, {"history", std::move(*history)}}, std::nullopt};
}

Result<FunctionReply> update_policy(FunctionCall& call) {
  // The reason is checked before the lock is taken, so a bad reason is refused without waiting. An
  // empty reason is allowed.
  auto reason = text_field(call.body, "reason", {0, 500, false});
  if (!reason) return std::unexpected(reason.error());
  // The edit applies to the policy in force: another edit waits until this one is published.
  if (auto held = call.session.hold(TransactionLock::policy_changes); !held) return std::unexpected(held.error());
  auto current = current_policy(call.session);
  if (!current) return std::unexpected(current.error());
  // edited_policy receives a copy of the policy in force, so members the body leaves out carry
  // over unchanged.
  auto policy = edited_policy(call.body, *current);
  if (!policy) return std::unexpected(policy.error());
  return published(call, *policy, *reason, "policies.update");
}

Result<FunctionReply> roll_back_policy(FunctionCall& call) {
  auto version = integer_field(call.body, "version", 1, std::numeric_limits<std::int64_t>::max());
  if (!version) return std::unexpected(version.error());
  // Like an edit: an edit that read the policy before this rollback publishes before it, and
  // one that comes after builds on the restored version.
  if (auto held = call.session.hold(TransactionLock::policy_changes); !held) return std::unexpected(held.error());
  auto old = policy_version(call.session, *version);
  if (!old) return std::unexpected(old.error());
  // An empty optional means no such version exists and is answered with 404; a read failure has
  // already returned.
  if (!*old) {
    return std::unexpected(refusal(404, "Policy version " + std::to_string(*version) + " does not exist."));
  }
  // The old policy is published through publish_policy like an edit. For example, rolling back to
  // 3 publishes version 3's content with the reason "Rollback to version 3" and the action
  // "policies.rollback".
  return published(call, **old, "Rollback to version " + std::to_string(*version), "policies.rollback");
}

}  // namespace snapveil::service
