#pragma once
// The shared back end: PostgreSQL through libpq, for several service nodes on one database.

#include <memory>
#include <string>

#include "store/database.h"

namespace snapveil::service {

/** Connects with a libpq connection address (postgresql://...). */
Result<std::unique_ptr<Database>> open_postgres_database(const std::string& address, const DatabaseLimits& limits = {});

}  // namespace snapveil::service
