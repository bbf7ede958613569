/*
 * Checks that iso_time writes signed microsecond counts as UTC text with six fractional digits.
 * Times before the epoch round down to the earlier second, as -1 becomes 23:59:59.999999.
 */
#include <gtest/gtest.h>

#include "common/clock.h"

namespace snapveil::service::testing {
namespace {

TEST(IsoTime, WritesUtcWithMicroseconds) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "1970-01-01T00:00:00.000000Z"},
      {1'700'000'000'123'456, "2023-11-14T22:13:20.123456Z"},
      {-1, "1969-12-31T23:59:59.999999Z"},
      {-1'000'000, "1969-12-31T23:59:59.000000Z"},
  };
  // Streaming micros names the failing case in the message.
  for (const auto& [micros, text] : cases) EXPECT_EQ(iso_time(micros), text) << micros;
}

}  // namespace
}  // namespace snapveil::service::testing
