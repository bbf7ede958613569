#pragma once
// What every request handler is given: the database, the settings, the clock and, on a
// serving node, the leases of its password checks, the checks that sign-ins share and the
// addresses it knows accounts signed in from. Nothing here changes between requests, so any
// number of nodes can serve one database.

#include <cstdint>
#include <string>

#include "accounts/check_leases.h"
#include "accounts/known_addresses.h"
#include "accounts/sign_in_throttle.h"
#include "auth/password_hash.h"
#include "auth/shared_password_checks.h"
#include "common/clock.h"
#include "store/database.h"

namespace snapveil::service {

struct ServiceSettings {
  std::string signing_secret;
  PasswordCost password_cost = PasswordCost::interactive();
  std::int64_t access_token_seconds = 900;
  ThrottleLimits throttle;
};

struct ServiceContext {
  Database& database;
  ServiceSettings settings;
  Clock clock;
  /** The node's renewal of its checks in flight; none where nothing renews them (the tests of
   *  the service's logic, whose checks then count for one lease). */
  CheckLeases* check_leases = nullptr;
  /** The node's password checks that identical sign-ins share; none where each checks its own. */
  SharedPasswordChecks* shared_checks = nullptr;
  /** The addresses the node knows accounts signed in from, before it asks the database; none
   *  where a sign-in goes ahead only once the brakes have asked it. */
  KnownAddresses* known_addresses = nullptr;

  std::string now_text() const { return iso_time(clock()); }
  std::int64_t now_seconds() const { return seconds_of(clock()); }
};

/** Where a request came from, for the throttle and the audit log. */
struct RequestOrigin {
  std::string client_address;
  std::string correlation_id;
};

}  // namespace snapveil::service
