#pragma once
// Announcements and release notes as one account sees them.

#include <string>

#include <nlohmann/json.hpp>

#include "store/database.h"

namespace snapveil::service {

/** Published announcements for everyone or aimed at this account, newest first, with its read
 *  and dismissed flags: the statement, and the list its rows give. */
SqlQuery announcements_query(const std::string& account_id);
nlohmann::ordered_json announcements_of(const SqlRows& rows);

/** True when the announcement is published and aimed at this account. */
Result<bool> announcement_visible_to(SqlSession& session, const std::string& announcement_id,
                                     const std::string& account_id);

/** Published release notes, newest first: the statement, and the list its rows give. */
SqlQuery release_notes_query();
nlohmann::ordered_json release_notes_of(const SqlRows& rows);

}  // namespace snapveil::service
