// How long a node's transaction waits for a lock at one go on PostgreSQL, against the server's
// deadlock_timeout and the wait limit of a request.

#include <gtest/gtest.h>

#include "store/postgres/lock_waits.h"

namespace snapveil::service::testing {
namespace {

using namespace std::chrono_literals;

TEST(LockWaits, EachWaitOutlastsTheDeadlockTimeoutWhileAFrozenNodesWaitsStillEndFirst) {
  struct Case {
    std::chrono::milliseconds limit;
    std::chrono::milliseconds deadlock_timeout;
    std::chrono::milliseconds slice;
  };
  const Case cases[] = {
      {5000ms, 1000ms, 1250ms},    // the defaults: the circle is looked for a quarter of a second before the wait ends
      {5000ms, 1500ms, 1750ms},    // longer than a quarter of the limit
      {5000ms, 200ms, 1250ms},     // never shorter than a quarter of the limit
      {5000ms, 3000ms, 1875ms},    // never longer than three eighths: a circle then waits out the limit
      {60000ms, 1000ms, 15000ms},  // the longest limit
      {1ms, 1000ms, 1ms},          // never 0, which would be no limit
  };
  for (const Case& c : cases) {
    const auto slice = lock_wait_slice(c.limit, c.deadlock_timeout);
    EXPECT_EQ(slice, c.slice) << c.limit.count() << " ms limit, " << c.deadlock_timeout.count() << " ms";
    EXPECT_LE(slice, idle_transaction_end(c.limit)) << "the frozen node's waits end before its idle transaction";
  }
}

}  // namespace
}  // namespace snapveil::service::testing
