/*
 * Builds the account's announcement list and the release note list, each as a statement paired
 * with a converter of its rows, so a caller can send the statement with others and turn the rows
 * afterward. announcement_visible_to runs its check at once. Visibility is one SQL condition
 * shared by the list and the check, and both bind the account id as $1.
 */
#include "content/announcements.h"

namespace snapveil::service {
namespace {

// Published, and either aimed at all or listed for this account in announcement_targets. Any
// statement that uses it must pass the account id first.
constexpr std::string_view kVisible =
    "a.status = 'published' AND (a.target_scope = 'all' OR EXISTS (SELECT 1 FROM announcement_targets t "
    "WHERE t.announcement_id = a.id AND t.account_id = $1))";

}  // namespace

SqlQuery announcements_query(const std::string& account_id) {
  // The id breaks ties between equal publish times, so the order is stable. The LEFT JOIN keeps
  // announcements that have no state row for the account; for those, read and dismissed come out
  // false.
  return {
      "SELECT a.id, a.title, a.body, a.important, a.presentation, s.read_at, s.dismissed_at, a.published_at "
      "FROM announcements a LEFT JOIN announcement_states s ON s.announcement_id = a.id AND s.account_id = $1 "
      "WHERE " +
          std::string(kVisible) + " ORDER BY a.published_at DESC, a.id",
      {account_id}};
}

nlohmann::ordered_json announcements_of(const SqlRows& rows) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& r : rows) {
    list.push_back({{"id", r.text(0)},
                    {"title", r.text(1)},
                    {"body", r.text(2)},
                    {"important", r.flag(3)},
                    {"presentation", r.text(4)},
                    {"read", r.at(5).has_value()},
                    {"dismissed", r.at(6).has_value()},
                    {"publishedAt", r.text(7)}});
  }
  return list;
}

Result<bool> announcement_visible_to(SqlSession& session, const std::string& announcement_id,
                                     const std::string& account_id) {
  auto rows = session.query("SELECT 1 FROM announcements a WHERE a.id = $2 AND " + std::string(kVisible),
                            {account_id, announcement_id});
  if (!rows) return std::unexpected(rows.error());
  return !rows->empty();
}

SqlQuery release_notes_query() {
  return {
      "SELECT id, app_version, title, summary, category, important, published_at FROM release_notes "
      "WHERE status = 'published' ORDER BY published_at DESC, id",
      {}};
}

nlohmann::ordered_json release_notes_of(const SqlRows& rows) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& r : rows) {
    list.push_back({{"id", r.text(0)},
                    {"appVersion", r.text(1)},
                    {"title", r.text(2)},
                    {"summary", r.text(3)},
                    {"category", r.text(4)},
                    {"important", r.flag(5)},
                    {"publishedAt", r.text(6)}});
  }
  return list;
}

}  // namespace snapveil::service
