#pragma once
// Announcements and release notes as one account sees them.

#include <string>

#include <nlohmann/json.hpp>

#include "store/database.h"

namespace snapveil::service {

/** Published announcements for everyone or aimed at this account, newest first, with its read and dismissed flags. */
Result<nlohmann::ordered_json> announcements_for(SqlSession& session, const std::string& account_id);

/** True when the announcement is published and aimed at this account. */
Result<bool> announcement_visible_to(SqlSession& session, const std::string& announcement_id,
                                     const std::string& account_id);

/** Published release notes, newest first. */
Result<nlohmann::ordered_json> published_release_notes(SqlSession& session);

}  // namespace snapveil::service
