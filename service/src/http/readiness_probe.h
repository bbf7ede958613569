#pragma once
// The readiness check: whether the node reaches its database now, for a load balancer that
// takes a node out while it cannot. Checks run one at a time, and an answer less than a
// second old serves every check that arrives meanwhile: a flood of checks costs the
// database one statement a second.

#include <chrono>
#include <optional>

#include "store/database.h"

namespace snapveil::service {

class ReadinessProbe {
 public:
  explicit ReadinessProbe(Database& database) : database_(database) {}

  /** Called by one thread at a time; the check's waits end by the deadline. */
  Done check(Deadline deadline);

 private:
  Database& database_;
  std::optional<std::chrono::steady_clock::time_point> checked_at_;
  Done last_;
};

}  // namespace snapveil::service
