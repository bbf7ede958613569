#pragma once
// The embedded back end: one SQLite file in write-ahead-log mode.

#include <filesystem>
#include <memory>

#include "store/database.h"

namespace snapveil::service {

/** Opens the database file; creates it only when create is true. */
Result<std::unique_ptr<Database>> open_sqlite_database(const std::filesystem::path& file, bool create,
                                                       const DatabaseLimits& limits = {});

}  // namespace snapveil::service
