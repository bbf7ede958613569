// overview: the console's figures, worked out from the store at each call.

#include "content/product_policy.h"
#include "functions/admin/admin_operations.h"
#include "store/text_records.h"

namespace snapveil::service {
namespace {

// 86400 seconds, matched against now_seconds and created_epoch, which are in seconds.
constexpr std::int64_t kDay = 24 * 60 * 60;
constexpr std::int64_t kRecentAudit = 10;
constexpr std::int64_t kRecentContent = 5;

}  // namespace

// Seven reads run in sequence; the first failure returns at once, and nothing is written.
Result<FunctionReply> admin_overview(FunctionCall& call) {
  // For example, with now = 1,000,000: today starts at 1,000,000 − (1,000,000 mod 86400) =
  // 950,400, the week at 395,200, and the month at 1,000,000 − 2,592,000, which is negative and so
  // counts every account.
  const std::int64_t now = call.context.now_seconds();
  // "Today" starts at midnight UTC; the week and the month are the last 7 and 30 days.
  auto accounts = call.session.query(
      "SELECT COUNT(*), "
      "SUM(CASE WHEN created_epoch >= $1 THEN 1 ELSE 0 END), SUM(CASE WHEN created_epoch >= $2 THEN 1 ELSE 0 END), "
      "SUM(CASE WHEN created_epoch >= $3 THEN 1 ELSE 0 END), "
      "SUM(CASE WHEN account_status = 'active' THEN 1 ELSE 0 END), "
      "SUM(CASE WHEN account_status = 'suspended' THEN 1 ELSE 0 END), "
      "SUM(CASE WHEN account_status = 'closed' THEN 1 ELSE 0 END) FROM accounts",
      {now - now % kDay, now - 7 * kDay, now - 30 * kDay});
  if (!accounts) return std::unexpected(accounts.error());
  // Any status other than "resolved" counts as open.
  auto support = call.session.query("SELECT COUNT(*) FROM support_requests WHERE status <> 'resolved'");
  if (!support) return std::unexpected(support.error());
  auto policy = current_policy(call.session);
  if (!policy) return std::unexpected(policy.error());
  auto newest_release = call.session.query(
      "SELECT app_version FROM release_notes WHERE status = 'published' ORDER BY published_at DESC LIMIT 1");
  if (!newest_release) return std::unexpected(newest_release.error());
  auto audit = call.session.query(
      "SELECT id, actor_email, action, resource_type, created_at FROM audit_log ORDER BY created_at DESC, id DESC "
      "LIMIT $1",
      {kRecentAudit});
  if (!audit) return std::unexpected(audit.error());
  auto announcements = call.session.query(
      "SELECT id, status, title FROM announcements ORDER BY created_at DESC, id LIMIT $1", {kRecentContent});
  if (!announcements) return std::unexpected(announcements.error());
  auto releases = call.session.query(
      "SELECT id, app_version, status, title FROM release_notes ORDER BY created_at DESC, id LIMIT $1",
      {kRecentContent});
  if (!releases) return std::unexpected(releases.error());

  // COUNT(*) with no GROUP BY always returns one row, so front() is present even when there are no
  // accounts.
  const auto& a = accounts->front();
  nlohmann::ordered_json metrics{
      {"maintenanceMode", policy->maintenance_mode},
      {"appVersion", newest_release->empty() ? policy->min_supported_app_version : newest_release->front().text(0)},
      {"totalUsers", a.integer(0)},
      {"newUsersToday", a.integer(1)},
      {"newUsersWeek", a.integer(2)},
      {"newUsersMonth", a.integer(3)},
      {"activeAccounts", a.integer(4)},
      {"suspendedAccounts", a.integer(5)},
      {"closedAccounts", a.integer(6)},
      {"openSupportCount", support->front().integer(0)}};
  return FunctionReply{
      {{"metrics", std::move(metrics)},
       {"recentAudit", text_records(*audit, {"id", "actor_email", "action", "resource_type", "created_at"})},
       {"recentAnnouncements", text_records(*announcements, {"id", "status", "title"})},
       {"recentReleases", text_records(*releases, {"id", "app_version", "status", "title"})}},
      std::nullopt};
}

}  // namespace snapveil::service
