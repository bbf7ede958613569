/*
 * Serves a PostgREST-style read of account_profiles that only ever returns the authenticated
 * caller's own row. The query is checked first: a select list and an optional id=eq. filter. Then
 * the bearer token is authenticated, and the row is built from the chosen columns in the order
 * they were asked for. An Accept of the single-object media type turns the one-row array into a
 * bare object, or into a 406 when no row matched.
 */
#include <algorithm>
#include <array>

#include "auth/caller.h"
#include "http/endpoints.h"

namespace snapveil::service {
namespace {

// This order is the column order for "*" and for an empty select; any name outside this list is
// refused.
constexpr std::array<std::string_view, 8> kColumns = {
    "id",        "email", "username", "role", "account_status", "must_change_password", "terms_accepted_version",
    "created_at"};

nlohmann::ordered_json column_value(const Account& a, std::string_view column) {
  if (column == "id") return a.id;
  if (column == "email") return a.email;
  // A missing username is written as JSON null rather than left out, so every selected column is
  // present in the row.
  if (column == "username") return a.username ? nlohmann::ordered_json(*a.username) : nlohmann::ordered_json(nullptr);
  if (column == "role") return a.role;
  if (column == "account_status") return a.account_status;
  if (column == "must_change_password") return a.must_change_password;
  if (column == "terms_accepted_version") return a.terms_accepted_version;
  // Any other name reaches here only as created_at, since selected_columns admits only names in
  // kColumns.
  return a.created_at;
}

/** The select list: known columns only, "*" for all. */
Result<std::vector<std::string_view>> selected_columns(std::string_view select) {
  if (select.empty() || select == "*") return std::vector<std::string_view>(kColumns.begin(), kColumns.end());
  std::vector<std::string_view> columns;
  while (!select.empty()) {
    const auto comma = select.find(',');
    // With no comma, substr(0, npos) takes the rest of the string; "id, email" gives "id", then "
    // email", which is trimmed to "email".
    std::string_view name = select.substr(0, comma);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    const auto known = std::ranges::find(kColumns, name);
    if (known == kColumns.end()) {
      return std::unexpected(refusal(400, "column account_profiles." + std::string(name) + " does not exist", "42703"));
    }
    columns.push_back(*known);
    select = comma == std::string_view::npos ? std::string_view() : select.substr(comma + 1);
  }
  return columns;
}

EndpointReply rest_failure(const Failure& failure, const RequestOrigin& origin) {
  return failure_reply(ErrorShape::rest, failure, origin.correlation_id);
}

}  // namespace

EndpointReply profile_endpoint(ServiceContext& context, const QueryParams& query, std::string_view authorization,
                               std::string_view accept, const RequestOrigin& origin) {
  std::string_view select;
  std::optional<std::string> id_filter;
  for (const auto& [name, value] : query) {
    // A repeated select or id parameter overrides the earlier one.
    if (name == "select") {
      select = value;
    } else if (name == "id" && value.starts_with("eq.")) {
      id_filter = value.substr(3);
    } else {
      return rest_failure(refusal(400, "Unsupported filter on account_profiles: " + name, "PGRST100"), origin);
    }
  }
  // The query is checked before authentication, so a malformed query gets 400 even without a valid
  // token.
  auto columns = selected_columns(select);
  if (!columns) return rest_failure(columns.error(), origin);
  auto caller = authenticate(context, authorization);
  if (!caller) return rest_failure(caller.error(), origin);

  // Only the caller's own row is ever visible, whatever the account's status, so that a suspended or
  // closed account can read why it is blocked.
  auto rows = nlohmann::ordered_json::array();
  // An id filter naming any other account gives an empty array, the same as one naming no account
  // at all.
  if (!id_filter || *id_filter == caller->account.id) {
    nlohmann::ordered_json row = nlohmann::ordered_json::object();
    for (auto column : *columns) row[std::string(column)] = column_value(caller->account, column);
    rows.push_back(std::move(row));
  }
  if (accept.find("application/vnd.pgrst.object+json") == std::string_view::npos) return json_reply(200, rows);
  // Example: an id filter for another account leaves zero rows, so the reply is a 406 whose
  // details read "The result contains 0 rows".
  if (rows.size() != 1) {
    return json_reply(406, {{"code", "PGRST116"},
                            {"details", "The result contains " + std::to_string(rows.size()) + " rows"},
                            {"hint", nullptr},
                            {"message", "Cannot coerce the result to a single JSON object"}});
  }
  EndpointReply reply = json_reply(200, rows.front());
  reply.content_type = "application/vnd.pgrst.object+json; charset=utf-8";
  return reply;
}

}  // namespace snapveil::service
