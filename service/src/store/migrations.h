#pragma once
// The one schema of both back ends, applied as numbered steps and recorded in schema_migrations.

#include "common/clock.h"
#include "store/database.h"

namespace snapveil::service {

/** The newest schema version this program knows. */
int latest_schema_version();

/**
 * Brings the database to the newest version, each step in its own transaction under the
 * schema lock. A database newer than this program is refused.
 */
Done migrate(Database& database, const Clock& clock);

}  // namespace snapveil::service
