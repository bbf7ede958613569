// support.* and privacy.*: answering the requests users send from the page.

#include "accounts/account_privacy.h"
#include "common/json_fields.h"
#include "functions/admin/admin_operations.h"
#include "store/text_records.h"

namespace snapveil::service {
namespace {

// Caps both the support and privacy request lists.
constexpr std::int64_t kRequestsShown = 200;
// Caps the acceptance rows sent; termsAcceptanceTotal still counts every row.
constexpr std::int64_t kAcceptancesShown = 1000;

// Returns the first row of a lookup by id, or 404 when no row matches.
Result<SqlRow> request_row(SqlSession& session, std::string_view sql, const std::string& id) {
  auto rows = session.query(sql, {id});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::unexpected(refusal(404, "Request not found."));
  return std::move(rows->front());
}

}  // namespace

Result<FunctionReply> list_support_requests(FunctionCall& call) {
  // The inner join leaves out any support request whose account row no longer exists.
  auto rows = call.session.query(
      "SELECT s.id, s.account_id, a.email, s.category, s.subject, s.message, s.app_version, s.status, "
      "s.public_response, s.created_at, s.updated_at FROM support_requests s JOIN accounts a ON a.id = s.account_id "
      "ORDER BY s.created_at DESC, s.id LIMIT $1",
      {kRequestsShown});
  if (!rows) return std::unexpected(rows.error());
  return FunctionReply{
      {{"requests", text_records(*rows, {"id", "account_id", "account_email", "category", "subject", "message",
                                         "app_version", "status", "public_response", "created_at", "updated_at"})}},
      std::nullopt};
}

Result<FunctionReply> update_support_request(FunctionCall& call) {
  auto id = text_field(call.body, "id", {1, 64});
  if (!id) return std::unexpected(id.error());
  auto status = choice_field(call.body, "status", {"open", "in_progress", "resolved"});
  if (!status) return std::unexpected(status.error());
  auto response = text_field(call.body, "publicResponse", {0, 2000, false});
  if (!response) return std::unexpected(response.error());
  // Any status may follow any other: a resolved request can be taken up again.
  const bool responds = call.body.contains("publicResponse") && !call.body.at("publicResponse").is_null();
  auto updated = call.session.query_waiting(
      "UPDATE support_requests SET status = $2, public_response = CASE WHEN $3 = 1 THEN $4 ELSE public_response END, "
      "updated_at = $5 WHERE id = $1 RETURNING id",
      {*id, *status, std::int64_t{responds}, *response, call.context.now_text()});
  if (!updated) return std::unexpected(updated.error());
  // An empty RETURNING result means the id matched no request.
  if (updated->empty()) return std::unexpected(refusal(404, "Request not found."));
  // The status is part of the action name, for example "support.update.resolved".
  return FunctionReply{{{"ok", true}}, AuditEntry{"support.update." + *status, "support_request", *id}};
}

Result<FunctionReply> list_privacy_requests(FunctionCall& call) {
  auto requests = call.session.query(
      "SELECT id, account_id, account_email, request_type, notes, status, created_at, completed_at "
      "FROM privacy_requests ORDER BY created_at DESC, id LIMIT $1",
      {kRequestsShown});
  if (!requests) return std::unexpected(requests.error());
  auto acceptances = call.session.query(
      "SELECT id, account_id, terms_version, accepted_at FROM terms_acceptances ORDER BY accepted_at DESC, id "
      "LIMIT $1",
      {kAcceptancesShown});
  if (!acceptances) return std::unexpected(acceptances.error());
  auto total = call.session.query("SELECT COUNT(*) FROM terms_acceptances");
  if (!total) return std::unexpected(total.error());
  auto list = text_records(*requests, {"id", "account_id", "account_email", "request_type", "notes", "status",
                                       "created_at", "completed_at"});
  for (std::size_t i = 0; i < requests->size(); ++i) {
    // A pending request has a NULL completion time, which is replaced with JSON null.
    if (!(*requests)[i].at(7)) list[i]["completed_at"] = nullptr;
  }
  return FunctionReply{
      {{"requests", std::move(list)},
       {"termsAcceptances", text_records(*acceptances, {"id", "account_id", "terms_version", "accepted_at"})},
       {"termsAcceptanceTotal", total->front().integer(0)}},
      std::nullopt};
}

Result<FunctionReply> update_privacy_request(FunctionCall& call) {
  auto id = text_field(call.body, "id", {1, 64});
  if (!id) return std::unexpected(id.error());
  // Only "completed" and "rejected" are accepted, and the claim below acts only on pending
  // requests.
  auto status = choice_field(call.body, "status", {"completed", "rejected"});
  if (!status) return std::unexpected(status.error());
  const std::string now = call.context.now_text();
  // Completing a deletion changes an account: its lock comes before any row this writes.
  if (auto held = call.session.hold(TransactionLock::account_changes); !held) return std::unexpected(held.error());
  // The request is claimed first, so that of two answers given at once only one acts on it.
  auto claimed = call.session.query(
      "UPDATE privacy_requests SET status = $2, completed_at = $3 WHERE id = $1 AND status = 'pending' "
      "RETURNING account_id, request_type",
      {*id, *status, now});
  if (!claimed) return std::unexpected(claimed.error());
  // The claim failed for one of two reasons. An unknown id gets 404 from request_row. An answered
  // request gets 409 naming its status, for example "This privacy request is already rejected."
  if (claimed->empty()) {
    auto request = request_row(call.session, "SELECT status FROM privacy_requests WHERE id = $1", *id);
    if (!request) return std::unexpected(request.error());
    return std::unexpected(refusal(409, "This privacy request is already " + request->text(0) + "."));
  }
  const SqlRow* request = &claimed->front();
  const std::string account_id = request->text(0);
  nlohmann::ordered_json reply{{"ok", true}};
  // A completed export gathers the account's data and returns it in the reply under "export".
  if (*status == "completed" && request->text(1) == "export") {
    auto data = export_account_data(call.session, account_id);
    if (!data) return std::unexpected(data.error());
    reply["export"] = std::move(*data);
  } else if (*status == "completed") {
    auto exists = find_account_by_id(call.session, account_id);
    if (!exists) return std::unexpected(exists.error());
    // An account deleted meanwhile has nothing left to anonymise.
    if (*exists) {
      if (auto done = anonymise_account(call.session, call.caller.actor(), account_id, now); !done) {
        return std::unexpected(done.error());
      }
    }
  }
  // The action combines status and type, for example "privacy.update.completed.export".
  return FunctionReply{std::move(reply),
                       AuditEntry{"privacy.update." + *status + "." + request->text(1), "privacy_request", *id}};
}

}  // namespace snapveil::service
