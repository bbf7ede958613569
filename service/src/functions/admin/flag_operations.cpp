// flags.*: the feature flags with their kill switches and rollout shares.

#include <algorithm>

#include "common/json_fields.h"
#include "functions/admin/admin_operations.h"

namespace snapveil::service {
namespace {

// Shared by the SELECT in list_flags and the RETURNING clause in upsert_flag. flag_json reads the
// columns by position 0 to 5, so a change to this order must also be made there.
constexpr std::string_view kFlagColumns = "key, name, description, enabled, kill_switch, rollout_percentage";

nlohmann::ordered_json flag_json(const SqlRow& r) {
  return {{"key", r.text(0)},     {"name", r.text(1)},        {"description", r.text(2)},
          {"enabled", r.flag(3)}, {"kill_switch", r.flag(4)}, {"rollout_percentage", r.integer(5)}};
}

// The key must be 1 to 64 characters, checked first, and may hold only a–z, 0–9 and _. For
// example, "new_ui" passes, while "New-UI" is refused with 400.
Result<std::string> flag_key(const nlohmann::json& body) {
  auto key = text_field(body, "key", {1, 64});
  if (!key) return key;
  if (!std::ranges::all_of(*key, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; })) {
    return std::unexpected(refusal(400, "key must hold only lower-case letters, digits and underscores."));
  }
  return key;
}

/** A member the body gives as a statement value, NULL when it is absent. */
template <typename Read>
Result<SqlValue> optional_member(const nlohmann::json& body, std::string_view name, Read read) {
  const auto found = body.find(name);
  if (found == body.end() || found->is_null()) return SqlValue(nullptr);
  auto value = read();
  if (!value) return std::unexpected(value.error());
  if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, bool>)
    return SqlValue(std::int64_t{*value});
  else
    return SqlValue(*value);
}

}  // namespace

Result<FunctionReply> list_flags(FunctionCall& call) {
  auto rows = call.session.query("SELECT " + std::string(kFlagColumns) + " FROM feature_flags ORDER BY key");
  if (!rows) return std::unexpected(rows.error());
  auto flags = nlohmann::ordered_json::array();
  for (const auto& row : *rows) flags.push_back(flag_json(row));
  return FunctionReply{{{"flags", std::move(flags)}}, std::nullopt};
}

Result<FunctionReply> upsert_flag(FunctionCall& call) {
  const auto& body = call.body;
  auto key = flag_key(body);
  if (!key) return std::unexpected(key.error());
  // All five members are read before any error is checked. The loop below then reports the first
  // failure in the order name, description, enabled, killSwitch, rolloutPercentage.
  const Result<SqlValue> members[] = {
      optional_member(body, "name",
                      [&] {
                        return text_field(body, "name", {1, 80});
                      }),
      optional_member(body, "description",
                      [&] {
                        // The minimum length is 0, so an empty string clears the description,
                        // whereas null leaves it unchanged.
                        return text_field(body, "description", {0, 500, false});
                      }),
      optional_member(body, "enabled", [&] { return flag_field(body, "enabled", false); }),
      optional_member(body, "killSwitch", [&] { return flag_field(body, "killSwitch", false); }),
      optional_member(body, "rolloutPercentage", [&] { return integer_field(body, "rolloutPercentage", 0, 100); }),
  };
  // The parameter order must match the placeholders: $1 is the key, $2 to $6 are the members in
  // array order, and $7 is the time pushed after the loop.
  SqlParams params{*key};
  for (const auto& member : members) {
    if (!member) return std::unexpected(member.error());
    params.push_back(*member);
  }
  params.push_back(call.context.now_text());
  // A new flag starts disabled, not killed, for everyone, named after its key.
  auto stored = call.session.query_waiting(
      "INSERT INTO feature_flags (key, name, description, enabled, kill_switch, rollout_percentage, updated_at) "
      "VALUES ($1, COALESCE($2, $1), COALESCE($3, ''), COALESCE($4, 0), COALESCE($5, 0), COALESCE($6, 100), $7) "
      "ON CONFLICT (key) DO UPDATE SET name = COALESCE($2, feature_flags.name), "
      "description = COALESCE($3, feature_flags.description), enabled = COALESCE($4, feature_flags.enabled), "
      "kill_switch = COALESCE($5, feature_flags.kill_switch), "
      "rollout_percentage = COALESCE($6, feature_flags.rollout_percentage), updated_at = $7 "
      "RETURNING " +
          std::string(kFlagColumns),
      params);
  if (!stored) return std::unexpected(stored.error());
  // RETURNING yields exactly one row whether the flag was inserted or updated, so front() holds
  // the merged values. For example, if a stored flag has a rollout of 40 and the body gives only
  // enabled true, the rollout stays 40. A new key with nothing else gets name = key, an empty
  // description, 0, 0 and 100.
  return FunctionReply{{{"flag", flag_json(stored->front())}}, AuditEntry{"flags.upsert", "feature_flag", *key}};
}

}  // namespace snapveil::service
