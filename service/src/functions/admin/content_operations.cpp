// announcements.* and releases.*: what users read in the page. Only published entries
// reach the client configuration; drafts, scheduled and archived ones stay here.

#include "auth/secrets.h"
#include "common/json_fields.h"
#include "functions/admin/admin_operations.h"

namespace snapveil::service {
namespace {

// Caps every content listing at 200 rows; there is no paging, so entries older than the newest 200
// are not returned.
constexpr std::int64_t kEntriesShown = 200;

// Appends the ordering and limit to the caller's SELECT, so the given SQL must end at its FROM
// clause with no ORDER BY, LIMIT or parameters of its own: $1 is always bound to kEntriesShown.
// Rows come newest first, with id breaking ties between equal creation times.
Result<SqlRows> listed(FunctionCall& call, const std::string& sql) {
  return call.session.query(sql + " ORDER BY created_at DESC, id LIMIT $1", {kEntriesShown});
}

/** The id of an existing entry to replace, or none for a new entry. */
Result<std::optional<std::string>> entry_to_replace(FunctionCall& call, std::string_view table) {
  // An absent or null id means a new entry, and returns before any lock is taken.
  if (!call.body.contains("id") || call.body.at("id").is_null()) return std::nullopt;
  auto id = text_field(call.body, "id", {1, 64});
  if (!id) return std::unexpected(id.error());
  // Saving an entry and deleting it queue behind each other, so that a save checked
  // before a delete never brings the entry back after it.
  if (auto held = call.session.hold(TransactionLock::content_changes); !held) return std::unexpected(held.error());
  // The table name is spliced into the statement; the only callers pass the fixed names
  // "announcements" and "release_notes".
  auto rows = call.session.query("SELECT 1 FROM " + std::string(table) + " WHERE id = $1", {*id});
  if (!rows) return std::unexpected(rows.error());
  // An id that matches no row is refused rather than inserted, so a new entry's id always comes
  // from new_uuid and never from the client.
  if (rows->empty()) return std::unexpected(refusal(404, "Entry not found."));
  return std::optional(*id);
}

// Shared by both delete operations. It takes the same content_changes lock as entry_to_replace, so
// saves and deletes of content queue behind each other. RETURNING id makes an empty result mean no
// row matched, which is answered with 404.
Result<FunctionReply> deleted(FunctionCall& call, std::string_view table, std::string action,
                              std::string resource_type) {
  auto id = text_field(call.body, "id", {1, 64});
  if (!id) return std::unexpected(id.error());
  if (auto held = call.session.hold(TransactionLock::content_changes); !held) return std::unexpected(held.error());
  auto rows = call.session.query("DELETE FROM " + std::string(table) + " WHERE id = $1 RETURNING id", {*id});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::unexpected(refusal(404, "Entry not found."));
  return FunctionReply{{{"ok", true}}, AuditEntry{std::move(action), std::move(resource_type), *id}};
}

}  // namespace

// Two correlated subqueries count, for each announcement, the states with a read time and those
// with a dismiss time; they land in columns 9 and 10.
Result<FunctionReply> list_announcements(FunctionCall& call) {
  auto rows = listed(
      call,
      "SELECT a.id, a.title, a.body, a.status, a.presentation, a.target_scope, a.important, a.published_at, "
      "a.created_at, (SELECT COUNT(*) FROM announcement_states s WHERE s.announcement_id = a.id AND s.read_at IS NOT "
      "NULL), (SELECT COUNT(*) FROM announcement_states s WHERE s.announcement_id = a.id AND s.dismissed_at IS NOT "
      "NULL) FROM announcements a");
  if (!rows) return std::unexpected(rows.error());
  auto list = nlohmann::ordered_json::array();
  for (const auto& r : *rows) {
    // Column 7 is read through at() so that a never-published entry sends published_at as JSON
    // null.
    list.push_back({{"id", r.text(0)},
                    {"title", r.text(1)},
                    {"body", r.text(2)},
                    {"status", r.text(3)},
                    {"presentation", r.text(4)},
                    {"target_scope", r.text(5)},
                    {"important", r.flag(6)},
                    {"published_at", r.at(7) ? nlohmann::ordered_json(*r.at(7)) : nlohmann::ordered_json(nullptr)},
                    {"created_at", r.text(8)},
                    {"readCount", r.integer(9)},
                    {"dismissCount", r.integer(10)}});
  }
  return FunctionReply{{{"announcements", std::move(list)}}, std::nullopt};
}

// entry_to_replace runs before any field is checked, so the lock is taken and the id is confirmed
// before the title and other fields are validated.
Result<FunctionReply> upsert_announcement(FunctionCall& call) {
  const auto& body = call.body;
  auto existing = entry_to_replace(call, "announcements");
  if (!existing) return std::unexpected(existing.error());
  auto title = text_field(body, "title", {1, 160});
  if (!title) return std::unexpected(title.error());
  auto text = text_field(body, "body", {1, 4000});
  if (!text) return std::unexpected(text.error());
  // Missing choices fall back to defaults: presentation "notification", status "published",
  // targetScope "all".
  auto presentation = choice_field(body, "presentation", {"notification", "banner", "update_card"}, "notification");
  if (!presentation) return std::unexpected(presentation.error());
  auto important = flag_field(body, "important", false);
  if (!important) return std::unexpected(important.error());
  auto status = choice_field(body, "status", {"published", "draft", "scheduled", "archived"}, "published");
  if (!status) return std::unexpected(status.error());
  auto scope = choice_field(body, "targetScope", {"all", "users"}, "all");
  if (!scope) return std::unexpected(scope.error());

  // An existing id makes the INSERT below take its ON CONFLICT update path; otherwise a fresh uuid
  // inserts a new row.
  const std::string id = existing->value_or(new_uuid());
  // One timestamp fills created_at, updated_at and published_at. For example, a draft saved at T1
  // has a NULL published_at. Published at T2, COALESCE(NULL, T2) sets it to T2. Archived at T3, it
  // still holds T2. On the update path, created_by and created_at keep their first values.
  const std::string now = call.context.now_text();
  // The first publication sets the published time; later saves keep it.
  auto stored = call.session.query(
      "INSERT INTO announcements (id, title, body, status, presentation, target_scope, important, published_at, "
      "created_by, created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, CASE WHEN $4 = 'published' THEN $9 END, "
      "$8, $9, $9) ON CONFLICT (id) DO UPDATE SET title = $2, body = $3, status = $4, presentation = $5, "
      "target_scope = $6, important = $7, published_at = CASE WHEN $4 = 'published' THEN "
      "COALESCE(announcements.published_at, $9) ELSE announcements.published_at END, updated_at = $9",
      {id, *title, *text, *status, *presentation, *scope, std::int64_t{*important}, call.caller.account.id, now});
  if (!stored) return std::unexpected(stored.error());
  // The id is returned so a client that created an entry learns the server-made id. Creating and
  // replacing are both audited as "announcements.upsert".
  return FunctionReply{{{"ok", true}, {"id", id}}, AuditEntry{"announcements.upsert", "announcement", id}};
}

Result<FunctionReply> delete_announcement(FunctionCall& call) {
  return deleted(call, "announcements", "announcements.delete", "announcement");
}

// Release notes carry no read or dismiss counts, unlike announcements.
Result<FunctionReply> list_releases(FunctionCall& call) {
  auto rows = listed(call,
                     "SELECT id, app_version, title, summary, category, important, status, published_at, created_at "
                     "FROM release_notes");
  if (!rows) return std::unexpected(rows.error());
  auto list = nlohmann::ordered_json::array();
  for (const auto& r : *rows) {
    list.push_back({{"id", r.text(0)},
                    {"app_version", r.text(1)},
                    {"title", r.text(2)},
                    {"summary", r.text(3)},
                    {"category", r.text(4)},
                    {"important", r.flag(5)},
                    {"status", r.text(6)},
                    {"published_at", r.at(7) ? nlohmann::ordered_json(*r.at(7)) : nlohmann::ordered_json(nullptr)},
                    {"created_at", r.text(8)}});
  }
  return FunctionReply{{{"releases", std::move(list)}}, std::nullopt};
}

Result<FunctionReply> upsert_release(FunctionCall& call) {
  const auto& body = call.body;
  auto existing = entry_to_replace(call, "release_notes");
  if (!existing) return std::unexpected(existing.error());
  auto version = text_field(body, "appVersion", {1, 32});
  if (!version) return std::unexpected(version.error());
  auto title = text_field(body, "title", {1, 160});
  if (!title) return std::unexpected(title.error());
  auto summary = text_field(body, "summary", {1, 4000});
  if (!summary) return std::unexpected(summary.error());
  auto category = choice_field(body, "category", {"feature", "improvement", "bugfix", "security"}, "feature");
  if (!category) return std::unexpected(category.error());
  auto important = flag_field(body, "important", false);
  if (!important) return std::unexpected(important.error());
  // Unlike announcements, releases accept no "scheduled" status.
  auto status = choice_field(body, "status", {"published", "draft", "archived"}, "published");
  if (!status) return std::unexpected(status.error());

  const std::string id = existing->value_or(new_uuid());
  // This uses the same published_at rule as announcements, with $7 as the status and $8 as the
  // single timestamp. No creator is stored for releases.
  auto stored = call.session.query(
      "INSERT INTO release_notes (id, app_version, title, summary, category, important, status, published_at, "
      "created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, CASE WHEN $7 = 'published' THEN $8 END, $8, $8) "
      "ON CONFLICT (id) DO UPDATE SET app_version = $2, title = $3, summary = $4, category = $5, important = $6, "
      "status = $7, published_at = CASE WHEN $7 = 'published' THEN COALESCE(release_notes.published_at, $8) "
      "ELSE release_notes.published_at END, updated_at = $8",
      {id, *version, *title, *summary, *category, std::int64_t{*important}, *status, call.context.now_text()});
  if (!stored) return std::unexpected(stored.error());
  return FunctionReply{{{"ok", true}, {"id", id}}, AuditEntry{"releases.upsert", "release_note", id}};
}

Result<FunctionReply> delete_release(FunctionCall& call) {
  return deleted(call, "release_notes", "releases.delete", "release_note");
}

}  // namespace snapveil::service
