/*
 * Checks that startup_id_time reads the digits after the last _TIME mark, gives 0 for missing,
 * non-digit or over-32-bit values, and reads back what startup_id_for_time writes.
 */
#include "platform/startup_id.h"

#include <gtest/gtest.h>

namespace snapveil::platform {
namespace {

TEST(StartupId, TheTimeIsTheNumberAfterTheLastTimeMark) {
  const std::vector<std::pair<std::string, uint32_t>> cases{
      {"_TIME12345", 12345},
      {"xterm-1234-host-_TIME_TIME4294967295", 4294967295u},
      {startup_id_for_time(77), 77},
      {"", 0},
      {"launcher-without-time", 0},
      {"_TIME", 0},
      {"_TIME12a", 0},
      {"_TIME-5", 0},
      {"_TIME4294967296", 0},
  };
  for (const auto& [id, time] : cases) EXPECT_EQ(startup_id_time(id), time) << id;
}

}  // namespace
}  // namespace snapveil::platform
