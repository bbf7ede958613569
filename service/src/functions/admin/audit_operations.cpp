// audit.list: the audit log newest first, one bounded page at a time.

#include <limits>

#include "common/json_fields.h"
#include "functions/admin/admin_operations.h"
#include "store/text_records.h"

namespace snapveil::service {
namespace {

constexpr std::int64_t kDefaultPage = 200;
constexpr std::int64_t kLargestPage = 500;

Result<std::int64_t> optional_integer(const nlohmann::json& body, std::string_view name, std::int64_t fallback,
                                      std::int64_t min, std::int64_t max) {
  const auto found = body.find(name);
  if (found == body.end() || found->is_null()) return fallback;
  return integer_field(body, name, min, max);
}

}  // namespace

Result<FunctionReply> list_audit(FunctionCall& call) {
  auto limit = optional_integer(call.body, "limit", kDefaultPage, 1, kLargestPage);
  if (!limit) return std::unexpected(limit.error());
  auto offset = optional_integer(call.body, "offset", 0, 0, std::numeric_limits<std::int32_t>::max());
  if (!offset) return std::unexpected(offset.error());
  // One row more than the page tells whether another page follows.
  auto rows = call.session.query(
      "SELECT id, created_at, actor_email, actor_role, action, resource_type, resource_id, correlation_id, "
      "occurrences FROM audit_log ORDER BY created_at DESC, id DESC LIMIT $1 OFFSET $2",
      {*limit + 1, *offset});
  if (!rows) return std::unexpected(rows.error());
  const bool more = static_cast<std::int64_t>(rows->size()) > *limit;
  if (more) rows->pop_back();
  auto logs = text_records(*rows, {"id", "created_at", "actor_email", "actor_role", "action", "resource_type",
                                   "resource_id", "correlation_id"});
  // A repeated refusal is one row with the number of times it happened.
  for (std::size_t i = 0; i < rows->size(); ++i) logs[i]["occurrences"] = (*rows)[i].integer(8);
  return FunctionReply{
      {{"auditLogs", std::move(logs)},
       {"hasMore", more},
       {"nextOffset", more ? nlohmann::ordered_json(*offset + *limit) : nlohmann::ordered_json(nullptr)}},
      std::nullopt};
}

}  // namespace snapveil::service
