#pragma once
// What the database keeps no longer: sessions that ended more than 30 days ago, with their
// refresh tokens, and the addresses accounts signed in from that are older than the brakes
// remember them. Removed by the node's retention job (accounts/retention_job.h), never in a
// user's request, in batches bounded in rows, so that a database with years of history is
// worked off a small transaction at a time.

#include <cstdint>
#include <string_view>

#include "store/database.h"

namespace snapveil::service {

/** How long ended sessions are kept: their clients hear within it that their sign-in ended. */
inline constexpr std::int64_t kEndedSessionsKeptSeconds = 30 * 86400;

/** How long after the last refresh of a node of the release before (the last token it issued)
 *  ended sessions are left to its own clean-up. */
inline constexpr std::int64_t kPreviousReleaseQuietSeconds = 10 * 60;

/** The newest time a token without the mark was issued at (a node of the release before issued
 *  it), NULL when there is none. Its one shape, with no parameter, is answered from the end of
 *  the index of unmarked tokens (store/migrations.cpp) under every plan: prepared with the time
 *  as a parameter, PostgreSQL's generic plan of a search for a newer token read the whole table. */
inline constexpr std::string_view kNewestUnmarkedTokenSql =
    "SELECT max(created_at) FROM refresh_tokens WHERE marked IS NULL";

/** Removes one batch (at most 5,000 tokens, 100 sessions and 1,000 addresses);
 *  the number of rows removed, 0 when nothing is left or another node is removing them (the
 *  batch takes the lock of retention only when it is free, so nodes never work on the same rows).
 *  Ended sessions and their tokens stay while a node of the release before refreshes. */
Result<std::int64_t> remove_expired_rows(SqlSession& session, std::int64_t now_micros,
                                         std::int64_t addresses_kept_seconds);

}  // namespace snapveil::service
