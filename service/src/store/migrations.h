#pragma once
// The one schema of both back ends: numbered steps recorded in schema_migrations (the oldest
// schema a program must know to run on the database), then named additions recorded in
// schema_additions, which only add and which a program that does not know them ignores.

#include <span>
#include <string_view>

#include "common/clock.h"
#include "store/database.h"

namespace snapveil::service {

/** The newest schema version this program knows. */
int latest_schema_version();

/** A change that only adds, applied once under its name. */
struct SchemaAddition {
  std::string_view name;
  std::span<const char* const> statements;
};

/** This program's additions, in the order they are applied. */
std::span<const SchemaAddition> schema_additions();

/**
 * Brings the database to the newest version, then applies the additions it lacks, each step
 * and each addition in its own transaction under the schema lock. A database newer than this
 * program is refused; additions recorded that this program does not know are left alone.
 */
Done migrate(Database& database, const Clock& clock, std::span<const SchemaAddition> additions = schema_additions());

}  // namespace snapveil::service
