#pragma once
// What a completed privacy request does: an export gathers the metadata the service holds
// about one account (it never holds screenshots); a deletion closes the account and
// removes what names the person.

#include <string>

#include <nlohmann/json.hpp>

#include "accounts/account_admin.h"

namespace snapveil::service {

/** The account's record, terms acceptances, support and privacy requests and announcement marks. */
Result<nlohmann::ordered_json> export_account_data(SqlSession& session, const std::string& account_id);

/** Replaces the address and notes that the account's privacy requests keep after it is gone. */
Done forget_privacy_request_contact(SqlSession& session, const std::string& account_id);

/** Closes the account, ends its sessions, replaces its address and password, and drops its own texts. */
Done anonymise_account(SqlSession& session, const Actor& actor, const std::string& account_id, const std::string& now);

}  // namespace snapveil::service
