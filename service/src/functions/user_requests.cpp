// user-requests: announcement marks, support and privacy requests of the signed-in user.

#include "auth/secrets.h"
#include "common/json_fields.h"
#include "content/announcements.h"
#include "content/feature_switches.h"
#include "functions/function_list.h"
#include "store/text_records.h"

namespace snapveil::service {
namespace {

// Records that the caller read or dismissed an announcement, in one row per announcement and
// account. COALESCE keeps the first timestamp: marking read twice leaves the first read_at, and a
// dismissal leaves read_at as it was. An announcement that is not visible to the caller gives 404
// before anything is written. No audit row is asked for.
Result<FunctionReply> mark_announcement(FunctionCall& call) {
  auto id = text_field(call.body, "announcementId", {1, 64});
  if (!id) return std::unexpected(id.error());
  auto dismiss = flag_field(call.body, "dismiss", false);
  if (!dismiss) return std::unexpected(dismiss.error());
  const std::string& account_id = call.caller.account.id;
  auto visible = announcement_visible_to(call.session, *id, account_id);
  if (!visible) return std::unexpected(visible.error());
  if (!*visible) return std::unexpected(refusal(404, "Announcement not found."));
  const std::string now = call.context.now_text();
  auto marked = call.session.query_waiting(
      *dismiss ? "INSERT INTO announcement_states (announcement_id, account_id, read_at, dismissed_at) "
                 "VALUES ($1, $2, NULL, $3) ON CONFLICT (announcement_id, account_id) "
                 "DO UPDATE SET dismissed_at = COALESCE(announcement_states.dismissed_at, $3)"
               : "INSERT INTO announcement_states (announcement_id, account_id, read_at, dismissed_at) "
                 "VALUES ($1, $2, $3, NULL) ON CONFLICT (announcement_id, account_id) "
                 "DO UPDATE SET read_at = COALESCE(announcement_states.read_at, $3)",
      {*id, account_id, now});
  if (!marked) return std::unexpected(marked.error());
  return FunctionReply{{{"ok", true}}, std::nullopt};
}

// The fields are checked in order, so the first bad field is the error returned. The
// support_feedback switch, read for this caller, pauses submissions only when it is false; a
// missing switch counts as on.
Result<FunctionReply> submit_support(FunctionCall& call) {
  auto category = choice_field(call.body, "category", {"support", "bug", "feature", "feedback"}, "support");
  if (!category) return std::unexpected(category.error());
  auto subject = text_field(call.body, "subject", {3, 160});
  if (!subject) return std::unexpected(subject.error());
  auto message = text_field(call.body, "message", {10, 4000});
  if (!message) return std::unexpected(message.error());
  auto app_version = text_field(call.body, "appVersion", {1, 32});
  if (!app_version) return std::unexpected(app_version.error());
  auto switches = feature_switches_for(call.session, call.caller.account.id);
  if (!switches) return std::unexpected(switches.error());
  if (switches->value("support_feedback", true) == false) {
    return std::unexpected(refusal(403, "Support submissions are currently paused by the administrator."));
  }
  // A new request starts 'open' with an empty public response, and created_at equals updated_at.
  // The dispatcher writes the support.submitted audit row in the same transaction.
  const std::string id = new_uuid();
  const std::string now = call.context.now_text();
  auto stored = call.session.query(
      "INSERT INTO support_requests (id, account_id, category, subject, message, app_version, status, "
      "public_response, created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $6, 'open', '', $7, $7)",
      {id, call.caller.account.id, *category, *subject, *message, *app_version, now});
  if (!stored) return std::unexpected(stored.error());
  return FunctionReply{{{"request", {{"id", id}, {"subject", *subject}, {"category", *category}, {"status", "open"}}}},
                       AuditEntry{"support.submitted", "support_request", id}};
}

// requestType accepts only export or deletion, and notes may run to 1000 characters. The account's
// email at the time of submission is stored in the row, and the request starts 'pending' with a
// privacy.submitted audit row.
Result<FunctionReply> submit_privacy_request(FunctionCall& call) {
  auto type = choice_field(call.body, "requestType", {"export", "deletion"});
  if (!type) return std::unexpected(type.error());
  auto notes = text_field(call.body, "notes", {0, 1000, false});
  if (!notes) return std::unexpected(notes.error());
  const std::string id = new_uuid();
  const std::string now = call.context.now_text();
  const auto& account = call.caller.account;
  auto stored = call.session.query(
      "INSERT INTO privacy_requests (id, account_id, account_email, request_type, notes, status, created_at) "
      "VALUES ($1, $2, $3, $4, $5, 'pending', $6)",
      {id, account.id, account.email, *type, *notes, now});
  if (!stored) return std::unexpected(stored.error());
  return FunctionReply{{{"request", {{"id", id}, {"request_type", *type}, {"status", "pending"}, {"created_at", now}}}},
                       AuditEntry{"privacy.submitted", "privacy_request", id}};
}

// Lists only the caller's own requests, at most 50 of each kind and newest first. The two lists
// are capped separately, so a caller with many support requests still sees their privacy requests.
Result<FunctionReply> list_my_requests(FunctionCall& call) {
  const std::string& account_id = call.caller.account.id;
  auto support = call.session.query(
      "SELECT id, subject, category, status, public_response, created_at FROM support_requests "
      "WHERE account_id = $1 ORDER BY created_at DESC LIMIT 50",
      {account_id});
  if (!support) return std::unexpected(support.error());
  auto privacy = call.session.query(
      "SELECT id, request_type, status, created_at FROM privacy_requests WHERE account_id = $1 "
      "ORDER BY created_at DESC LIMIT 50",
      {account_id});
  if (!privacy) return std::unexpected(privacy.error());
  return FunctionReply{
      {{"support", text_records(*support, {"id", "subject", "category", "status", "public_response", "created_at"})},
       {"privacy", text_records(*privacy, {"id", "request_type", "status", "created_at"})}},
      std::nullopt};
}

}  // namespace

// Every operation here has an empty permission, so any active account may call it. Only
// list-my-requests reads; the other three write.
ServiceFunction user_requests_function() {
  return {"user-requests",
          {{"mark-announcement", "", mark_announcement},
           {"submit-support", "", submit_support},
           {"submit-privacy-request", "", submit_privacy_request},
           {"list-my-requests", "", list_my_requests, Access::read}}};
}

}  // namespace snapveil::service
