/*
 * Tests time_between_presses. It measures the gap between two shortcut presses from their
 * millisecond stamps when both have one, and from the steady clock otherwise, and it never goes
 * below zero.
 */
#include "desktop_lifecycle/shortcut_press_interval.h"

#include <gtest/gtest.h>

namespace snapveil::desktop_lifecycle {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

TEST(ShortcutPressInterval, TakesTheStampsWhereBothHaveOneAndTheClockElsewhere) {
  const std::chrono::steady_clock::time_point t0{1000h};
  struct Case {
    const char* what;
    ShortcutPressTime last, press;
    milliseconds expected;
  };
  // Across the wrap, 0xFFFFFF00 to 0x000000C8 is 256 ms up to the wrap plus 200 after, which gives
  // 456 ms. For the last row, half of 2^32 ms is about 24.9 days, and 600 hours is 25 days.
  const Case cases[] = {
      {"both stamped", {t0, 5000}, {t0 + 300ms, 5450}, 450ms},
      {"the last without a stamp", {t0, std::nullopt}, {t0 + 300ms, 5450}, 300ms},
      {"the press without a stamp", {t0, 5000}, {t0 + 300ms, std::nullopt}, 300ms},
      {"a stamp across the wrap", {t0, 0xFFFFFF00u}, {t0 + 300ms, 0x000000C8u}, 456ms},
      {"a stamp before the last", {t0, 5000}, {t0 + 300ms, 4900}, 0ms},
      {"a clock reading before the last", {t0, std::nullopt}, {t0 - 300ms, std::nullopt}, 0ms},
      // Half the stamps' range or more on the clock: the stamps may have wrapped either way.
      {"after 25 days", {t0, 5000}, {t0 + 600h, 4000}, 600h},
  };
  for (const auto& c : cases) EXPECT_EQ(time_between_presses(c.last, c.press), c.expected) << c.what;
}

}  // namespace
}  // namespace snapveil::desktop_lifecycle
