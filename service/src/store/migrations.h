#pragma once
// The one schema of both back ends: numbered steps recorded in schema_migrations (the oldest
// schema a program must know to run on the database), then named additions recorded in
// schema_additions, which only add and which a program that does not know them ignores.

#include <functional>
#include <span>
#include <string_view>

#include "common/clock.h"
#include "store/database.h"

namespace snapveil::service {

/** The newest schema version this program knows. */
int latest_schema_version();

/** An index of an addition: its name, and its table and columns (and the rows it holds, for a
 *  partial one). */
struct SchemaIndex {
  std::string_view name;
  std::string_view definition;
};

/** A change that only adds, applied once under its name: statements that change only the
 *  catalogue (a table, a nullable column, a column with a constant default), applied together in
 *  one transaction, or indexes, each built while the database serves. */
struct SchemaAddition {
  std::string_view name;
  std::span<const char* const> statements;
  std::span<const SchemaIndex> indexes = {};
};

/** This program's additions, in the order they are applied. */
std::span<const SchemaAddition> schema_additions();

/**
 * Brings the database to the newest version, each step in its own transaction under the schema
 * lock, then applies the additions it lacks, saying each in the report. An addition's statements
 * take their locks in short tries, retried after a pause, so that the serving nodes' work never
 * queues behind a change waiting for its lock for longer than a try; its indexes are built
 * under no time limit while the other nodes serve (Database::build_index), and built again when
 * one of an addition already recorded is invalid. A step that finds the database busy (its
 * locks held elsewhere, a conflict it lost) is tried again after a pause, and the report says
 * every few seconds what it waits for. A database newer than this program is refused;
 * additions recorded that this program does not know are left alone.
 */
Done migrate(
    Database& database, const Clock& clock, std::span<const SchemaAddition> additions = schema_additions(),
    const SchemaReport& report = [](const std::string&) {});

}  // namespace snapveil::service
